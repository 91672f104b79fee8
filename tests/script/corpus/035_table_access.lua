-- indexing with constants, locals and expressions; nested stores
local t = {a = {b = {c = 1}}}
print(t.a.b.c, t["a"]["b"]["c"])
t.a.b.c = 2
t.a.b.d = t.a.b.c + 1
print(t.a.b.c, t.a.b.d)
local k1, k2 = "a", "b"
print(t[k1][k2].d)
local arr = {}
for i = 1, 5 do arr[i] = i * i end
for i = 1, 5 do arr[i] = arr[i] + arr[6 - i] end
print(arr[1], arr[3], arr[5])
arr[#arr + 1] = 99
print(#arr, arr[#arr])
local g = {}
g[1], g[2], g[3] = 3, 2, 1
print(g[g[g[1]]])
