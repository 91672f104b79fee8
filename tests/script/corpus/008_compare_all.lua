-- every comparison, on locals and constants, in values and conditions
local a, b = 3, 5
print(a == b, a ~= b, a < b, a <= b, a > b, a >= b)
print(a == 3, 3 == a, a ~= 3, 5 > a, a < 5, b >= 5, 5 <= b)
print(1 < 2, 2 > 1, 1 == 1, "x" == "x", "a" < "b")
if a < b then print("lt") end
if a > b then print("gt") else print("not gt") end
if a <= 3 then print("le") end
if b >= 6 then print("ge") else print("not ge") end
if a ~= b then print("ne") end
if not (a == b) then print("not eq") end
local s1, s2 = "abc", "abd"
print(s1 < s2, s1 > s2, s1 <= s1, s2 >= s1)
