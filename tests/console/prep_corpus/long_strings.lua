-- strings that span lines, holding the shorthand
local s = [[line one
a += 1 and b != 2
?not a print]]
local t = "one\
two"
local u = 'quoted += "!=" ' .. "and ' inside"
local n = #s + #t
n += #u
print(n, s:sub(1, 4))
