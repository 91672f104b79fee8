-- dump, the library table and the strings' metatable
local f = function(a, b) return a * b + 1 end
local d = string.dump(f)
print(string.byte(d, 1, 10))
print(string.byte(d, 13, 18))
print(load(d)(6, 7), load(d, "dumped", "b")(2, 3))
print(load(d, "dumped", "t"))
print(pcall(string.dump, print))
print(pcall(function() return string.dump(string.dump) end))
print(pcall(function() return string.dump() end))
print(pcall(function() return string.dump(1) end))
local g = load(string.dump(function(...) return select("#", ...), ... end))
print(g(1, nil, 3))
local mt = getmetatable("")
print(type(mt), mt.__index == string, getmetatable("abc") == mt)
local names = {}
for k in pairs(string) do names[#names + 1] = k end
table.sort(names)
print(#names, table.concat(names, " "))
-- a loaded chunk with exactly one upvalue gets the globals there, others none
local a, b = 1, 2
local one = function() return a end
local two = function() return a, b end
print(load(string.dump(one))() == _G, load(string.dump(two))())
local none = function() return 3 end
print(load(string.dump(none))())
