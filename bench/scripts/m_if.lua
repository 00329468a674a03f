-- The bare loop with an if that is never taken.
function main(n)
  local i, s = 0, 0
  while i < n do
    if i < 0 then
      s = 1
    end
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
