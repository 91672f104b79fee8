-- varargs: counting, selecting, passing on, packing, trailing nils
local function count(...) return select('#', ...) end
print(count(), count(nil), count(1, nil), count(nil, nil, nil))
local function pass(...) return ... end
print(pass(1, 2, 3))
print((pass(1, 2, 3)))
local function first_last(...)
  local n = select('#', ...)
  return (select(1, ...)), (select(n, ...))
end
print(first_last(4, 5, 6, 7))
print(select(-1, 1, 2, 3), select(-2, 1, 2, 3))
print(select(2, 'a', 'b', 'c'))
local function pack(...) return {n = select('#', ...), ...} end
local p = pack(1, nil, 3, nil)
print(p.n, p[1], p[2], p[3], p[4])
local function sum(...)
  local s = 0
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    s = s + (v or 0)
  end
  return s
end
print(sum(1, 2, 3, nil, 5))
local function middle(a, ...) return a, count(...), ... end
print(middle(1, 2, 3))
print(middle())
local function tail(...) return sum(...) end
print(tail(10, 20, 30))
local t = {pass(1, 2), pass(3, 4)}
print(#t, t[1], t[2], t[3])
local function adjust(a, b, c) return a, b, c end
print(adjust(pass(9)))
print(adjust(pass(1, 2, 3, 4, 5)))
local function vf(...)
  local a, b = ...
  local c = ...
  return a, b, c
end
print(vf(7, 8, 9))
