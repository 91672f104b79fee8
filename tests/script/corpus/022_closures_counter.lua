-- counters and shared upvalues
local function counter(start)
  local n = start
  return function() n = n + 1; return n end, function() return n end
end
local inc, get = counter(5)
inc(); inc()
print(get())
local inc2, get2 = counter(100)
print(inc2(), get(), get2())
local function adder(x) return function(y) return x + y end end
local add3 = adder(3)
print(add3(4), adder(10)(20))
