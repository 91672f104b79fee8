-- memoization with upvalue tables
local function memoize(f)
  local cache = {}
  return function(n)
    local v = cache[n]
    if v == nil then v = f(n); cache[n] = v end
    return v
  end
end
local calls = 0
local slow = function(n) calls = calls + 1; return n * n end
local fast = memoize(slow)
print(fast(4), fast(4), fast(5), calls)
local fib
fib = memoize(function(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end)
print(fib(20))
