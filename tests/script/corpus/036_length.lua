-- the length operator on tables and strings
local t = {1, 2, 3, 4}
local s = "hello"
print(#t, #s, #"", #{}, #{n = 1})
local n = #t + #s
print(n, -#t, #t * 2)
local u = {t, s}
print(#u[1], #u[2])
if #t > 3 then print("long") end
t[#t + 1] = 5
print(#t)
