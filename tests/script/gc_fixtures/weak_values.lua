-- Weak values: a collectable value that nothing else holds goes; strings,
-- numbers, booleans and C functions are values and stay.
collectgarbage("stop")  -- only the explicit collections below run
local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

local keep = {}
local t = setmetatable({}, {__mode = "v"})
local function fill()
  t[1] = {}
  t[2] = keep
  t[3] = "a string"
  t[4] = 42
  t[5] = true
  t[6] = function() return keep end
  t[7] = print
  t.name = {}
  t.other = keep
  t.long = "a string longer than forty characters, never interned"
  t[100] = {{}}
end
fill()
print("before", count(t))
collectgarbage()
print("after", count(t))
print(t[1], t[2] == keep, t[3], t[4], t[5], t[6], t[7] == print)
print(t.name, t.other == keep, t.long, t[100])

-- A value that only another weak value holds goes too.
local chain = setmetatable({}, {__mode = "v"})
local function link()
  local a = {}
  local b = {a}
  chain.a = a
  chain.b = b
end
link()
collectgarbage()
print("chain", chain.a, chain.b)

-- Values that stay reachable through a strong table stay.
local strong = {}
local function keepsome()
  for i = 1, 20 do
    local v = {i}
    t[i + 200] = v
    if i % 4 == 0 then strong[#strong + 1] = v end
  end
end
keepsome()
collectgarbage()
local left = 0
for i = 201, 220 do
  if t[i] then left = left + 1 end
end
print("kept through a strong table", left, #strong)
