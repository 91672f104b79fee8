-- error, pcall and xpcall
local function f() error("x", 2) end
local function g() f() end
print(pcall(g))
print(pcall(function() error("level1") end))
print(pcall(function() error("level0", 0) end))
print(pcall(function() error("level3", 3) end))
print(pcall(function() error() end))
print(pcall(function() error(nil) end))
print(pcall(function() error(42) end))
print(pcall(function() error(42, 0) end))
local e = {}
local ok, got = pcall(error, e)
print(ok, got == e)
ok, got = pcall(function() error(e, 2) end)
print(ok, got == e)
print(pcall(function() error("lv", "2") end))
print(pcall(function() error(true) end))
print(pcall(function() return pcall() end))
print(pcall(function(...) return ... end, 1, 2, 3))
print(pcall(pcall, error, "inner"))
print(pcall(error))
print(select("#", pcall(function() end)))
-- xpcall
print(xpcall(function() error("boom") end, function(m) return "handled: " .. m end))
print(xpcall(function() return 1, 2 end, print))
print(xpcall(function(a, b) return a + b end, print, 3, 4))
print(xpcall(function() error({}) end, function(m) return type(m) end))
print(pcall(function() return xpcall(print) end))
print(pcall(function() return xpcall() end))
print(xpcall(function() error("a") end, function(m) error("b") end))
print(xpcall(error, function(m) return m end, "direct"))
-- nested pcalls, errors in handlers of handlers
print(pcall(function()
  local ok, msg = pcall(error, "deep")
  error(msg .. " again", 0)
end))
local depth = 0
local function recurse() depth = depth + 1 return recurse() + 1 end
local ok2, msg2 = pcall(recurse)
print(ok2, depth > 100)
-- error objects with __tostring go through untouched
local obj = setmetatable({}, {__tostring = function() return "OBJ" end})
ok, got = pcall(error, obj)
print(ok, got == obj, tostring(got))
