-- "!=" outside strings, kept inside them
local a, b = 1, 2
if a != b then print("a != b") end
if a != 1 and b != 2 then print('never') end
local same = a!=b
local text = "x != y" .. ' != ' .. [[ != ]]
while a != 3 do a += 1 end
print(same, text, a ~= b)
