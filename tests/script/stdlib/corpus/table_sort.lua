-- table.sort: the order of comparisons shows in equal elements and errors
local function show(t) print(table.concat(t, " ")) end
local t = {3, 1, 2} table.sort(t) show(t)
t = {"pear", "apple", "fig", "kiwi", "banana"} table.sort(t) show(t)
t = {5, 4, 3, 2, 1, 0, -1, -2} table.sort(t) show(t)
t = {} table.sort(t) show(t)
t = {1} table.sort(t) show(t)
t = {2, 1} table.sort(t) show(t)
t = {3, 2, 1} table.sort(t, function(a, b) return a > b end) show(t)
-- a pseudo-random permutation, descending and ascending
local x = 7
t = {}
for i = 1, 200 do x = (x * 13 + 11) % 1009 t[i] = x end
table.sort(t) 
local ok = true
for i = 2, #t do if t[i - 1] > t[i] then ok = false end end
print(ok, t[1], t[100], t[200])
table.sort(t, function(a, b) return a > b end)
print(t[1], t[100], t[200])
-- equal keys: which record ends where depends on the exact algorithm
local recs = {}
for i = 1, 40 do recs[i] = {key = (i * 7) % 5, id = i} end
table.sort(recs, function(a, b) return a.key < b.key end)
local ids = {}
for i = 1, #recs do ids[i] = recs[i].id end
show(ids)
-- count the comparisons made
local n = 0
t = {}
for i = 1, 100 do t[i] = (i * 37) % 101 end
table.sort(t, function(a, b) n = n + 1 return a < b end)
print("comparisons", n)
-- inconsistent order functions
local function try(f) print(pcall(f)) end
local big = {}
for i = 1, 100 do big[i] = i end
try(function() table.sort(big, function() return true end) end)
show({big[1], big[2], big[3], big[50], big[99], big[100]})
local seq = 0
local odd = {}
for i = 1, 50 do odd[i] = i % 7 end
try(function() table.sort(odd, function(a, b) seq = seq + 1 return seq % 3 == 0 end) end)
show(odd)
try(function() table.sort({1, "x", 2}) end)
try(function() table.sort({1, 2, nil, 4}) end)
try(function() table.sort({3, 2, 1}, 5) end)
try(function() table.sort("abc") end)
try(function() table.sort({{}, {}}) end)
-- __lt on tables
local mt = {__lt = function(a, b) return a.v < b.v end}
local objs = {}
for i = 1, 10 do objs[i] = setmetatable({v = (i * 3) % 10}, mt) end
table.sort(objs)
local vs = {}
for i = 1, 10 do vs[i] = objs[i].v end
show(vs)
-- the order function sees the values, raises through sort
try(function() table.sort({3, 1, 2}, function(a, b) error("cmp " .. a .. " " .. b) end) end)
print(select("#", pcall(table.sort, {3, 1, 2}, function(a, b) error({}) end)))
print(type(select(2, pcall(table.sort, {3, 1, 2}, function(a, b) error({}) end))))
