-- varargs as the last argument, in the middle, and in constructors
local function sum(...)
  local s = 0
  for _, v in ipairs({...}) do s = s + v end
  return s
end
local function nums() return 1, 2, 3 end
print(sum(nums()), sum(nums(), 10), sum(10, nums()))
print(sum((nums())))
local t = {nums(), nums()}
print(#t)
local u = {nums(), 5}
print(#u)
local function wrap(...) return sum(...) end
print(wrap(4, 5, 6))
local function v(...) local x, y, z = ..., 9 return x, y, z end
print(v(1, 2, 3))
