-- no numerals: logic, comparisons of strings, closures
local function both(a, b) return a and b end
local function either(a, b) return a or b end
print(both(true, false), either(nil, "x"), not both(true, true))
local words = {"pear", "apple", "fig"}
table.sort(words)
print(table.concat(words, " "))
local function make(tag) return function(s) return tag .. s .. tag end end
local star = make("*")
print(star("x"), make("_")("y"))
if "a" < "b" and not ("b" < "a") then print("ordered") end
