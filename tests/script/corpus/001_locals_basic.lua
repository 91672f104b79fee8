-- locals, shadowing and blocks
local a = 1
local b, c = 2, 3
local d, e, f = 4
print(a, b, c, d, e, f)
do
  local a = a + 10
  local b = a * 2
  print(a, b)
  do
    local a, b = b, a
    print(a, b)
  end
  print(a, b)
end
print(a, b)
local x
x = 5
local y = x
print(x, y)
