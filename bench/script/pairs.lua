-- traversing tables with pairs
local t = {}
for i = 1, 500 do t[i] = i end
for i = 1, 500 do t['k' .. i] = i end
local s = 0
for r = 1, 7200 do
  for k, v in pairs(t) do s = s + v end
  s = s % 1000
end
print(s)
