-- not on constants folds; not on values emits NOT, and in tests a TEST
local a = not nil
local b = not 1
local c = not "x"
local d = not not true
print(a, b, c, d)
local v = 5
local e = not v
local f = not not v
print(e, f)
if not v then print("no") else print("yes") end
if not (v == 5) then print("no") else print("yes") end
local g = not (v > 3)
print(g)
