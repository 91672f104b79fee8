-- nested numeric loops with multiplication and division
local s = 0
for k = 1, 100 do
  for i = 1, 300 do
    for j = 1, 300 do
      s = s + (i * 3) / (j + 1) - (j * 2) / (i + 7)
    end
  end
end
print(s > 0)
