-- table functions: insert, remove, concat, sort, unpack
local t = {}
for i = 1, 5 do table.insert(t, i * 3) end
table.insert(t, 1, 0)
print(table.concat(t, ","))
print(table.remove(t, 1), table.remove(t), #t)
local words = {"pear", "apple", "fig", "kiwi"}
table.sort(words)
print(table.concat(words, " "))
local nums = {5, 2, 8, 1, 9}
table.sort(nums, function(a, b) return a > b end)
print(table.concat(nums, " "))
print(table.unpack({1, 2, 3}))
local p = table.pack(4, nil, 6)
print(p.n, p[1], p[3])
