-- recursive calls: fib(23), a hundred times
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local r
for i = 1, 100 do r = fib(23) end
print(r)
