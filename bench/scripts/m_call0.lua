-- The bare loop with a call of an empty function.
function empty()
end

function main(n)
  local i = 0
  while i < n do
    empty()
    i = i + 1
  end
  return i
end

print(main(tonumber(arg[1])))
