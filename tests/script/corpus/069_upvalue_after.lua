-- upvalues read after the captured local changes
local x = 1
local function get() return x end
x = 2
print(get())
local function set(v) x = v end
set(10)
print(x, get())
local function outer()
  local y = 0
  local function inner() y = y + 1 end
  inner(); inner()
  return y
end
print(outer())
local a, b = 1, 2
local function swap() a, b = b, a end
swap()
print(a, b)
