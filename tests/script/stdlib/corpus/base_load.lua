-- load with strings, readers, names, modes and environments
print(load("return 1 + 2")())
print(load("return ...")(4, 5, 6))
local parts = {"return ", "1 + ", "2", " + 3"}
local i = 0
print(load(function() i = i + 1 return parts[i] end)())
i = 0
local f = load(function() i = i + 1 if i == 1 then return "return 10" end return nil end, "=mine")
print(f())
print(load("syntax error here"))
print(load("x = ", "=named"))
print(load("x = ", "@file.lua"))
print(type(load("error('in chunk')", "=chunk")))
print(pcall(load("error('in chunk')", "=chunk")))
print(pcall(load("error('in chunk')")))
print(pcall(load("local a = 1\nerror('line two')", "=lines")))
local once = 0
print(load(function() once = once + 1 if once == 1 then return 5 end end))
once = 0
print(pcall(load(function() once = once + 1 if once == 1 then return "return " elseif once == 2 then return 12 end end)))
print(pcall(function() return load(function() return {} end) end))
print(pcall(function() return load(function() error("reader fails") end) end))
print(pcall(function() return load(5) end))
print(pcall(function() return load() end))
print(pcall(function() return load({}) end))
print(load("return 1", "=m", "b"))
print(load("return 1", "=m", "t") ~= nil)
print(load("return 1", "=m", "x"))
local env = {y = 7}
local g = load("y = y + 1 return y", "=env", "t", env)
print(g(), env.y, y)
print(load("return y", "=e", "t", nil) ~= nil)
print(load("return 1", "=e", "t", 5)() )
local function counter()
  local n = 0
  return function() n = n + 1 if n <= 3 then return "x = (x or 0) + 1 " end end
end
x = nil
load(counter())()
print(x)
print(load("return ...", nil)(8))
print(load("\27Lua", "=bin", "t"))
print(type(load("")))
print(load("")())
print(load("--comment only")())
