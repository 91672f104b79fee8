-- closures: counters, shared upvalues, the closure cache
local function counter(start)
  local n = start
  return function(step) n = n + (step or 1) return n end, function() return n end
end
local inc, get = counter(10)
inc() inc(5)
print(get(), inc(-3), get())
local a, b = counter(0), counter(0)
print(a == b, a(), a(), b())
-- closures made in a loop without upvalues that change are reused
local fs = {}
for i = 1, 4 do fs[i] = function() return 7 end end
print(fs[1] == fs[4], fs[2]())
-- with a fresh loop variable each turn they are not
local gs = {}
for i = 1, 4 do gs[i] = function() return i * 10 end end
print(gs[1] == gs[2], gs[1](), gs[4]())
-- the same upvalue shared by two closures
local function pair()
  local v = 0
  return function() v = v + 1 end, function() return v end
end
local up, read = pair()
up() up() up()
print(read())
-- an upvalue closed when its block ends
local saved = {}
do
  local x = 1
  saved[1] = function() return x end
  x = 2
end
print(saved[1]())
-- nested closures three levels deep
local function outer(p)
  return function(q)
    return function(r) return p * 100 + q * 10 + r end
  end
end
print(outer(1)(2)(3), outer(4)(5)(6))
-- recursion through an upvalue
local fib
fib = function(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(15))
-- a closure that captures the loop control of a while loop
local list = {}
local j = 0
while j < 3 do
  j = j + 1
  local k = j
  list[j] = function() return k end
end
print(list[1](), list[2](), list[3]())
