-- string constants, escapes and concatenation
local s = "hello"
local t = 'world'
print(s .. " " .. t)
print("tab\tnew\\line", "quote\"s", 'single\'s')
print("\65\066\x43", "a\z
       b")
local long = [[
first line
second line]]
print(long)
local level = [==[with ]] inside]==]
print(level)
print(#s, #"", #long)
local n = 12
print(s .. n, n .. s, n .. n)
