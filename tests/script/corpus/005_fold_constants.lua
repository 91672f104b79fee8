-- constant expressions that fold at compile time
local a = 2 + 3
local b = 10 - 4 * 2
local c = (1 + 2) * (3 + 4)
local d = -(-5)
local e = - 7 + 2
print(a, b, c, d, e)
local t = { 1 + 1, 2 * 3, 9 - 10 }
print(t[1], t[2], t[3])
print(100 * 3 - 299, 50 - -50)
