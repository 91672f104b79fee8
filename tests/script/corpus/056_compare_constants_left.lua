-- comparisons with the constant on either side, and against nil/booleans
local x, y = 4, nil
print(3 < x, x < 3, 3 <= x, x >= 5, 5 > x, 4 == x, x ~= 4)
print(y == nil, nil == y, y ~= nil, x == true, false == false)
if 0 < x and x < 10 then print("in range") end
if nil == y then print("y is nil") end
local s = "b"
print("a" < s, s <= "b", "c" > s)
local t = {x < 5, x > 5, x == 4}
print(t[1], t[2], t[3])
