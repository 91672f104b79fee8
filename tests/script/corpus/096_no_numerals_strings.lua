-- no numerals: strings, booleans and nil only
local greeting = "hello"
local target = "world"
local function join(a, b, sep) return a .. (sep or " ") .. b end
print(join(greeting, target), join(greeting, target, ", "))
local flags = {on = true, off = false}
print(flags.on, flags.off, flags.missing)
local parts = {"a", "b", "c"}
print(table.concat(parts, "-"), #parts == #"abc")
