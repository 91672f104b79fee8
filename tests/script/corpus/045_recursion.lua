-- recursive local and global functions
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(10), fib(15))
function gcd(a, b) if b == 0 then return a end return gcd(b, a % b) end
print(gcd(48, 18), gcd(17, 5))
local function depth(t) if type(t) ~= "table" then return 0 end return 1 + depth(t[1]) end
print(depth({{{{}}}}))
local even, odd
function even(n) if n == 0 then return true end return odd(n - 1) end
function odd(n) if n == 0 then return false end return even(n - 1) end
print(even(10), odd(7), even(3))
local function hanoi(n, a, b, c, moves)
  if n == 0 then return moves end
  moves = hanoi(n - 1, a, c, b, moves)
  moves = moves + 1
  return hanoi(n - 1, c, b, a, moves)
end
print(hanoi(6, "a", "b", "c", 0))
