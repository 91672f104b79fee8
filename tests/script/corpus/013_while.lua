-- while loops with conditions of several kinds
local i = 0
while i < 5 do i = i + 1 end
print(i)
local n, steps = 27, 0
while n ~= 1 do
  if n % 2 == 0 then n = n / 2 else n = 3 * n + 1 end
  steps = steps + 1
end
print(steps)
local t = {1, 2, 3}
while #t > 0 do print(table.remove(t)) end
local a, b = 10, 0
while a > b and a - b > 2 do a = a - 1; b = b + 1 end
print(a, b)
while false do print("never") end
