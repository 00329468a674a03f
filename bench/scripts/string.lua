-- String building: a number and a comma appended to one growing string per iteration.
function main(n)
  local i, s = 0, ""
  while i < n do
    s = s .. i .. ","
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
