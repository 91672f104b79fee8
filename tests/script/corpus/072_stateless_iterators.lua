-- stateless iterators and counting with pairs
local function evens(max, i)
  i = i + 2
  if i <= max then return i end
end
for i in evens, 10, 0 do print("even", i) end
local function rev(t, i)
  i = i - 1
  if i > 0 then return i, t[i] end
end
local t = {"a", "b", "c"}
for i, v in rev, t, #t + 1 do print(i, v) end
local set = {red = true, green = true, blue = true}
local n = 0
for _ in pairs(set) do n = n + 1 end
print(n)
