-- runs of nil assignments and declarations without values
local a, b, c
local d
local e, f = nil, nil
local g = nil
print(a, b, c, d, e, f, g)
a, b = nil
c, d, e = 1
print(a, b, c, d, e)
local h, i, j, k = 1, 2
print(h, i, j, k)
local function n() return nil end
local l, m = n()
print(l, m)
