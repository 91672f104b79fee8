-- operator precedence of the stock operators
local a, b, c = 2, 3, 4
print(a + b * c, (a + b) * c, a * b + c, a - b - c, a - (b - c))
print(-a + b, -(a + b), not a == b, not (a == b))
print(a .. b .. c, a + b .. c, a .. b + c)
print(a < b and b < c, a < b == true, a + 1 == b)
print(a or b and c, (a or b) and c, nil and a or b)
print(#"abc" + 1, -#"ab", not nil == true)
print(1 .. 2 == "12", "x" .. "y" < "xz")
