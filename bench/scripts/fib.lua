-- Recursive Fibonacci: call overhead and integer arithmetic.
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function main(n)
  return fib(n)
end

print(main(tonumber(arg[1])))
