-- pairs, ipairs, next, __pairs and __ipairs (sums, so that order does not matter)
local t = {10, 20, 30, nil, 50, x = 1, y = 2}
local n, sum = 0, 0
for k, v in pairs(t) do n = n + 1 sum = sum + v end
print(n, sum)
local parts = ''
for i, v in ipairs(t) do parts = parts .. i .. '=' .. v .. ' ' end
print(parts)
print(next({}), next({5}))
local k1, v1 = next({7})
print(k1, v1)
local count = 0
for k in next, {a = 1, b = 2, c = 3} do count = count + 1 end
print(count)
-- __pairs and __ipairs replace the traversal
local P = setmetatable({}, {__pairs = function(self)
  return function(_, i) i = i + 1 if i <= 3 then return i, i * i end end, self, 0
end})
local pp = ''
for k, v in pairs(P) do pp = pp .. k .. ':' .. v .. ' ' end
print(pp)
local I = setmetatable({}, {__ipairs = function(self) return function(_, i) if i < 2 then return i + 1, 'v' end end, self, 0 end})
for i, v in ipairs(I) do print(i, v) end
-- removing entries while traversing
local r = {a = 1, b = 2, c = 3, d = 4}
for k in pairs(r) do r[k] = nil end
print(next(r))
-- a stateful iterator closure
local function chars(s)
  local i = 0
  return function() i = i + 1 if i <= #s then return i end end
end
local cs = 0
for i in chars('hello') do cs = cs + i end
print(cs)
-- nested loops over the same table
local m = {1, 2, 3}
local prod = 0
for _, a in ipairs(m) do for _, b in ipairs(m) do prod = prod + a * b end end
print(prod)
