-- numeric for with default and explicit steps
local sum = 0
for i = 1, 10 do sum = sum + i end
print(sum)
for i = 10, 1, -3 do print(i) end
for i = 0, 0 do print("once", i) end
for i = 1, 0 do print("never") end
local a, b, c = 2, 8, 2
for i = a, b, c do print(i) end
for i = -3, 3 do sum = sum - i end
print(sum)
for i = 1, 3 do
  for j = i, 3 do
    print(i, j)
  end
end
