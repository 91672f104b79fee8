-- constructor shapes and their size hints
local e = {}
local a = {1, 2, 3}
local r = {x = 1, y = 2}
local m = {1, x = 2, 3, [10] = 4, ["key"] = 5; 6}
local n = {[1] = "one", [2] = "two"}
local nested = {{1, 2}, {3, {4, 5}}, z = {w = 6}}
print(#e, #a, r.x + r.y, #m, m.x, m[10], m.key, n[2])
print(nested[2][2][2], nested.z.w)
local k = "dyn"
local d = {[k] = 1, [k .. "2"] = 2, [#a] = 3}
print(d.dyn, d.dyn2, d[3])
local t = {f = function() return 1 end, g = print}
print(t.f())
local sep = {1; 2; 3,}
print(#sep)
