-- concatenation chains become one CONCAT over consecutive registers
local a, b, c, d = "a", "b", "c", "d"
print(a .. b .. c .. d)
print((a .. b) .. (c .. d))
local x = a .. (b .. c) .. d
print(x)
local t = { name = "box", size = 3 }
print("[" .. t.name .. ":" .. t.size .. "]")
local function f() return "f" end
print(f() .. f() .. a)
