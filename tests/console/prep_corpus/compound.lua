-- every compound assignment with a stock operator, on names, fields and indexes
local a, b = 1, 2
a += 1
a -= b
a *= 3
a /= 2
a %= 5
a ^= 2
local s = "x"
s ..= "y" .. a
local t = {1, 2, 3, v = {w = 4}}
t[1] += 10
t[a % 3 + 1] -= 1
t.v.w *= t[2]
t["v"].w /= 2
local p = {x = 0, dx = 1.5}
p.x += p.dx * 2 - 1
p.x+=1 p.x-=1
for i = 1, 3 do a += i end
local function f(n) return n * 2 end
a += f(3) + f(4)
a -= (b + 1) * 2
	a	+=	1
print(a, s, t[1], t.v.w, p.x)
