-- varargs with nils in them; select with negative indices
local function n(...) return select('#', ...) end
print(n(nil, nil), n(nil, 1, nil))
local function last(...) return (select(-1, ...)) end
print(last(1, 2, 3))
local function all(...)
  local t = {...}
  local out = {}
  for i = 1, select('#', ...) do out[i] = tostring(t[i]) end
  return table.concat(out, ",")
end
print(all(1, nil, 3, nil))
local function shift(first, ...) return ... end
print(shift(1, 2, 3))
print(n(shift(1)))
