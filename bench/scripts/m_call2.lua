-- The bare loop with a call of a two-argument function whose result is kept.
function first(a, b)
  return a
end

function main(n)
  local i, s = 0, 0
  while i < n do
    s = first(i, s)
    i = i + 1
  end
  return s
end

print(main(tonumber(arg[1])))
