-- The letters of "__mode", both weak, and objects with "__gc": a weak
-- value that refers to one goes at once, a weak key only when the object
-- itself is collected. (The "__gc" handlers here do nothing.)
collectgarbage("stop")  -- only the explicit collections below run
local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

local keepkey, keepvalue = {}, {}
local function try(mode)
  local w = setmetatable({}, {__mode = mode})
  local function fill()
    w[{}] = keepvalue          -- loose key, kept value
    w[keepkey] = {}            -- kept key, loose value
    w[{}] = {}                 -- both loose
    w.s = {}                   -- string key, loose value
  end
  fill()
  collectgarbage()
  return count(w), w[keepkey] ~= nil, w.s ~= nil
end
for _, mode in ipairs({"k", "v", "kv", "vk", "K", "V", "", "x", "\0kv", "weak values"}) do
  print(mode == "\0kv" and "zero" or mode, try(mode))
end
local nonstring = setmetatable({}, {__mode = 1})
nonstring[{}] = {}
collectgarbage()
print("mode 1", count(nonstring))

-- Objects with "__gc".
local wv = setmetatable({}, {__mode = "v"})
local wk = setmetatable({}, {__mode = "k"})
local wkv = setmetatable({}, {__mode = "kv"})
local function make()
  local x = setmetatable({}, {__gc = function() end})
  wv[1] = x
  wk[x] = true
  wkv[x] = x
  local y = {}
  x.y = y
  wk[y] = "reached from x"
end
make()
collectgarbage()
print("after one cycle", count(wv), count(wk), count(wkv))
collectgarbage()
print("after two cycles", count(wv), count(wk), count(wkv))

-- "__gc" added after the metatable was set: not finalizable.
local mt = {}
local function late()
  local z = setmetatable({}, mt)
  mt.__gc = function() end
  wk[z] = true
end
late()
collectgarbage()
print("late __gc", count(wk))
