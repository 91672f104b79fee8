-- varargs: select, tables, forwarding, adjusting
local function count(...) return select('#', ...) end
print(count(), count(nil), count(1, nil, 3))
local function pack(...) return {...} end
local t = pack(1, 2, 3)
print(#t, t[1], t[3])
local function first(...) local a = ... return a end
print(first(9, 8, 7))
local function two(...) local a, b = ... return a, b end
print(two(1), two(4, 5, 6))
local function forward(...) return ... end
print(forward(1, 2, 3))
print((forward(1, 2, 3)))
local function mid(...) return 0, ... end
print(mid(1, 2))
local function tail(...) return select(2, ...) end
print(tail("a", "b", "c"))
local function tab(...) return {n = select('#', ...), ...} end
local p = tab(5, 6)
print(p.n, p[1], p[2])
