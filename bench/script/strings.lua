-- building strings with ".."
local n = 0
for r = 1, 1800 do
  local s = ''
  for i = 1, 300 do s = s .. 'ab' .. i end
  n = n + #s
end
print(n)
