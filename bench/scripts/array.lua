-- Array fill and sum: n elements written by index, then read back and added up.
function main(n)
  local a = {}
  local i = 0
  while i < n do
    a[i + 1] = i % 1000
    i = i + 1
  end
  local s = 0
  i = 0
  while i < n do
    s = s + a[i + 1]
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
