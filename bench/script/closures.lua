-- making closures (each captures a fresh loop variable)
local s = 0
for k = 1, 180 do
  for i = 1, 10000 do
    local f = function() return i end
    s = s + f() % 7
  end
  s = s % 1000
end
print(s)
