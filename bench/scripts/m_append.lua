-- The bare loop appending one element to an array at each turn.
function main(n)
  local a = {}
  local i = 0
  while i < n do
    a[i + 1] = i
    i = i + 1
  end
  return a[n]
end

print(main(tonumber(arg[1])))
