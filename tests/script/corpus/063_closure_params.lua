-- closures over parameters and loop variables together
local function make(a, b)
  return function(c)
    return a * 100 + b * 10 + c
  end
end
print(make(1, 2)(3), make(4, 5)(6))
local function bank(balance)
  local function deposit(v) balance = balance + v end
  local function show() return balance end
  return deposit, show
end
local d, s = bank(10)
d(5); d(7)
print(s())
local list = {}
for i = 1, 3 do
  for j = 1, 2 do
    list[#list + 1] = function() return i * 10 + j end
  end
end
print(list[1](), list[4](), list[6]())
