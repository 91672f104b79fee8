-- filling an array and summing it
local t = {}
local s = 0
for r = 1, 800 do
  for i = 1, 10000 do t[i] = i end
  for i = 1, #t do s = s + t[i] end
  s = s % 1000
end
print(s)
