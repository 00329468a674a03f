-- Non-recursive calls: one two-argument function called once per iteration.
function add(a, b)
  return a + b
end

function main(n)
  local i, s = 0, 0
  while i < n do
    s = add(s, i) % 1000003
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
