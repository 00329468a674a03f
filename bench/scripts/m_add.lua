-- The bare loop with one sum, wrapped to 32 bits at the end as the script's integers wrap.
function main(n)
  local i, s = 0, 0
  while i < n do
    s = s + i
    i = i + 1
  end
  s = s % 4294967296
  if s >= 2147483648 then s = s - 4294967296 end
  return s
end

print(main(tonumber(arg[1])))
