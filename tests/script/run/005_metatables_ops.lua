-- operator metamethods: __call, __concat, __eq, __lt, __le, __len, arithmetic
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
V.__mul = function(a, b)
  if type(a) == 'number' then return vec(a * b.x, a * b.y) end
  if type(b) == 'number' then return vec(a.x * b, a.y * b) end
  return a.x * b.x + a.y * b.y
end
V.__unm = function(a) return vec(-a.x, -a.y) end
V.__mod = function(a, b) return vec(a.x % b, a.y % b) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y end
V.__le = function(a, b) return not (b < a) end
V.__len = function(a) return a.x + a.y end
V.__concat = function(a, b)
  local function s(v) if type(v) == 'table' then return '(' .. v.x .. ',' .. v.y .. ')' end return v end
  return s(a) .. s(b)
end
V.__call = function(self, k) return self[k] end
local a, b = vec(1, 2), vec(3, 4)
local c = a + b
print(c.x, c.y, (b - a).x, (a * 2).y, 3 * b == vec(9, 12), a * b)
print((-a).x, (b % 2).x, #c, a('y'))
print(a == vec(1, 2), a ~= b, a < b, b <= a, a <= vec(2, 1), a > b)
print('v=' .. a, a .. '!', a .. b, 1 .. a)
-- __eq only for two tables with the same handler
local E1 = {__eq = function() return true end}
local E2 = {__eq = function() return true end}
local x1, x2, x3 = setmetatable({}, E1), setmetatable({}, E1), setmetatable({}, E2)
print(x1 == x2, x1 == x3, x1 == 1)
-- __le falls back to not __lt with swapped operands
local L = {__lt = function(p, q) return p.v < q.v end}
local l1, l2 = setmetatable({v = 1}, L), setmetatable({v = 2}, L)
print(l1 <= l2, l2 <= l1, l1 >= l2)
-- __call with many arguments and results
local caller = setmetatable({}, {__call = function(self, ...) return select('#', ...), ... end})
print(caller(), caller(1, nil, 3))
-- __concat in a chain of several values
local C = setmetatable({}, {__concat = function(p, q)
  if type(p) == 'table' then p = 'C' end
  if type(q) == 'table' then q = 'C' end
  return p .. q
end})
print('a' .. C .. 'b' .. C .. C, C .. 1 .. 2)
-- __len on a table with elements
local counted = setmetatable({1, 2, 3}, {__len = function() return 42 end})
print(#counted, rawlen(counted))
-- __index on a function result used by an arithmetic handler
local N = {}
N.__add = function(p, q) return (type(p) == 'table' and p.n or p) + (type(q) == 'table' and q.n or q) end
local n5 = setmetatable({n = 5}, N)
print(n5 + 1, 1 + n5, n5 + n5, '2' + n5)
