-- An arithmetic loop: operators, assignments and a loop condition per iteration.
function main(n)
  local i, s = 0, 0
  while i < n do
    s = (s + i * 7 % 13 + ((i >> 3) & 15)) % 100003
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
