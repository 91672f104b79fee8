-- arithmetic on locals and constants (kept small, no constant division)
local a, b = 7, 3
print(a + b, a - b, a * b, -a, - -a)
print(a + 1, 1 + a, 2 * b - 1, b * b * b)
local c = a * (b + 2) - (a - b) * 4
print(c)
print(10 + 20 * 3, (10 + 20) * 3, 100 - 50 - 25)
local d = -b + a
print(d, -(a + b))
local neg = -12
print(neg, -neg, neg + 12)
