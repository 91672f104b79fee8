-- multiple assignment: swaps, calls, extra and missing values
local a, b, c = 1, 2, 3
a, b = b, a
print(a, b)
a, b, c = c, a, b
print(a, b, c)
local function two() return 10, 20 end
a, b, c = two()
print(a, b, c)
a, b, c = 0, two()
print(a, b, c)
a, b = 1, 2, 3
print(a, b)
a, b, c = (two())
print(a, b, c)
local t = {}
t.x, t.y = 5, 6
print(t.x, t.y)
