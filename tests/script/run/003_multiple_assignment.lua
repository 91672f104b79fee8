-- multiple assignment: evaluation before assignment, swaps, adjustments
local a, b, c = 1, 2
print(a, b, c)
a, b = b, a
print(a, b)
local t = {1, 2, 3}
local i = 1
i, t[i] = i + 1, 20
print(i, t[1], t[2])
t[1], t[2], t[3] = t[3], t[1], t[2]
print(t[1], t[2], t[3])
local function two() return 'x', 'y' end
local p, q, r = two()
print(p, q, r)
p, q, r = 0, two()
print(p, q, r)
p, q, r = two(), 0
print(p, q, r)
local x, y = 1
x, y = y, x
print(x, y)
local u = {}
u.a, u.b, u.c = 1, 2, 3, 4
print(u.a, u.b, u.c, u.d)
local k = 'a'
u[k], k = 10, 'b'
print(u.a, u.b, k)
local m, n = 5
m, n = n, m
print(m, n)
local g1, g2
g1, g2 = 3, g1
print(g1, g2)
