-- multiple assignment to fields from calls and methods
local obj = {}
function obj:pair() return 1, 2 end
local t = {}
t.a, t.b = obj:pair()
print(t.a, t.b)
t.a, t.b, t.c = 0, obj:pair()
print(t.a, t.b, t.c)
local u = {{}, {}}
u[1].x, u[2].x = 10, 20
print(u[1].x, u[2].x)
local k = 1
u[k].y, k = 5, 2
print(u[1].y, k)
