-- A bare loop: the condition and the counter alone, the base the other micro programs add to.
function main(n)
  local i = 0
  while i < n do
    i = i + 1
  end
  return i
end

print(main(tonumber(arg[1])))
