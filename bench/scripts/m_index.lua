-- The bare loop writing and reading one element of an array at one index.
function main(n)
  local a = {}
  a[1] = 0
  local i, s = 0, 0
  while i < n do
    a[1] = i
    s = a[1]
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
