-- table construction, length, nested tables, calls of every shape
local t = {1, 2, 3, [10] = 10, k = 'v', [2 + 2] = 4}
print(#t, t[4], t[10], t.k)
local grid = {}
for y = 1, 5 do grid[y] = {} for x = 1, 5 do grid[y][x] = x * y end end
print(grid[3][4], grid[5][5], #grid, #grid[1])
local big = {}
for i = 1, 300 do big[i] = i end
print(#big, big[150], big[300])
local cons = {}
for i = 1, 120 do cons[#cons + 1] = i end
print(#cons)
local function ret(n) if n == 0 then return end return n, ret(n - 1) end
print(ret(5))
local function tail(n, acc) if n == 0 then return acc end return tail(n - 1, acc + n) end
print(tail(100, 0))
local obj = {v = 3}
function obj.get(self) return self.v end
function obj:twice() return self:get() * 2 end
print(obj:get(), obj.get(obj), obj:twice())
local s = {1, 2, 3}
s[#s + 1] = 4
s[#s] = nil
print(#s)
local nest = {a = {b = {c = {d = 'deep'}}}}
print(nest.a.b.c.d)
local fns = {function() return 1 end, function() return 2 end}
print(fns[1]() + fns[2]())
print(({10, 20, 30})[2], (function(...) return select('#', ...) end)(1, 2, 3))
local keys = {[true] = 'T', [false] = 'F', [print] = 'P'}
print(keys[true], keys[false], keys[print])
local neg = {[-1] = 'minus one', [0] = 'zero'}
print(neg[-1], neg[0], neg[1])
