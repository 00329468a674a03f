-- The bare loop with one assignment of the counter.
function main(n)
  local i, s = 0, 0
  while i < n do
    s = i
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
