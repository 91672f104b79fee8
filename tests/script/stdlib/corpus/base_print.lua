-- print goes through the global tostring
print(1, nil, true)
print()
print("")
print(false, -5, "a\0b")
local obj = setmetatable({}, {__tostring = function() return "OBJ" end})
print(obj, "and", obj)
local saved = tostring
tostring = function(v) return "<" .. saved(v) .. ">" end
print(1, "x", nil)
tostring = function(v) return 12 end
print("numbers count as strings")
local results = {}
local function attempt(f) results[#results + 1] = {pcall(f)} end
tostring = function(v) return {} end
attempt(function() print("x") end)
tostring = function(v) return nil end
attempt(function() print("y") end)
attempt(function() print() end)
tostring = function(v) error("tostring fails") end
attempt(function() print("z") end)
tostring = saved
for i = 1, #results do print(results[i][1], results[i][2]) end
local bad = setmetatable({}, {__tostring = function() return {} end})
print(pcall(function() print(bad) end))
print(select("#", print()))
