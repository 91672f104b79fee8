-- assignments where a target indexes a variable assigned in the same statement
local t = {1, 2, 3}
local i = 1
i, t[i] = i + 1, 20
print(i, t[1], t[2])
local a = {}
local b = {}
a, a.x = b, 1
print(a == b, b.x, a.x)
local k = "x"
local m = {x = 1, y = 2}
k, m[k] = "y", 99
print(k, m.x, m.y)
local up = {}
local function f()
  up, up.v = {}, 5
  return up
end
local before = up
print(f().v, before.v)
