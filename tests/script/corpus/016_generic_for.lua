-- generic for over ipairs, pairs (order-free) and own iterators
local t = {10, 20, 30}
for i, v in ipairs(t) do print(i, v) end
local total, count = 0, 0
for k, v in pairs({a = 1, b = 2, c = 3}) do total = total + v; count = count + 1 end
print(total, count)
local function range(n)
  local i = 0
  return function()
    i = i + 1
    if i <= n then return i end
  end
end
for i in range(3) do print("r", i) end
local function iter(s, c)
  if c < s then return c + 1, c * c end
end
for a, b in iter, 4, 0 do print(a, b) end
for k in next, {} do print("never", k) end
