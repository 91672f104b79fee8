-- and/or as values: TESTSET and the LOADBOOL pairs
local a, b, c = 1, nil, false
print(a and b, a or b, b or a, b and a)
print(a and c or 7, c or b or a, a and a and a)
local x = a and 10 or 20
local y = b and 10 or 20
print(x, y)
local z = (a or b) and (c or 3)
print(z)
local v = a < 2 and "small" or "large"
print(v)
local w = not a or b
print(w)
print(nil or false, false or nil, nil and 1, false and 1)
