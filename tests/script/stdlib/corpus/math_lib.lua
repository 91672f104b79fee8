-- math: whole-number results, judged by lua5.2
print(math.floor(-2.5), math.ceil(-2.5), math.floor(7), math.ceil(7))
print(math.modf(-2.5))
print(math.modf(3))
print(math.frexp(8))
print(math.frexp(0))
print(math.ldexp(0.5, 4), math.ldexp(3, 2.5))
print(math.max(1, 3, 2), math.min(4, -2, 7), math.min(5), math.max(-1))
print(math.random(5, 5), math.abs(-3), math.abs(2), math.pow(2, 10), math.fmod(7, 3), math.fmod(-7, 3))
print(math.sqrt(16), math.exp(0), math.log(1), math.log(100, 10), math.log(8, 2))
print(pcall(math.random, 0))
print(pcall(math.random, 3, 1))
print(pcall(math.random, 1, 2, 3))
print(pcall(math.max))
print(pcall(math.floor, "x"))
print(math.floor("3.5"), math.ceil("-1.25"))
math.randomseed(42)
local t = {}
for i = 1, 10 do t[i] = math.random(1, 6) end
print(table.concat(t, " "))
math.randomseed(42)
local u = {}
for i = 1, 10 do u[i] = math.random(6) end
print(table.concat(u, " "))
local r = math.random()
print(r >= 0 and r < 1)
