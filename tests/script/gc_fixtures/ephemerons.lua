-- Weak keys are ephemerons: a value lives as long as its key does, and a
-- value that refers to its own key keeps nothing alive.
collectgarbage("stop")  -- only the explicit collections below run
local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

local e = setmetatable({}, {__mode = "k"})
local e2 = setmetatable({}, {__mode = "k"})
local k1 = {}
local c1 = {}
local function fill()
  e[k1] = {}                   -- kept through its key
  local k = {}
  e[k] = {k}                   -- the value holds its own key: goes
  local c2, c3, c4 = {}, {}, {}
  e2[c1] = c2                  -- a chain across both tables from c1
  e[c2] = c3
  e2[c3] = c4
  local d1, d2, d3 = {}, {}, {}
  e2[d1] = d2                  -- the same chain with no anchor
  e[d2] = d3
  e.str = {}                   -- strings are never collected keys
  e[7] = {}                    -- nor numbers
  e[true] = {}
end
fill()
print("before", count(e), count(e2))
collectgarbage()
print("after", count(e), count(e2))
print(type(e[k1]), type(e2[c1]), type(e[e2[c1]]), type(e2[e[e2[c1]]]))
print(type(e.str), type(e[7]), type(e[true]))

-- A long chain that needs many passes: each key is reached only through
-- the value of the entry before it, alternating between the tables.
local first = {}
local function chain(n)
  local key = first
  for i = 1, n do
    local nextkey = {}
    if i % 2 == 0 then e[key] = nextkey else e2[key] = nextkey end
    key = nextkey
  end
  return n
end
local before1, before2 = count(e), count(e2)
chain(40)
collectgarbage()
print("chain kept", count(e) - before1 + count(e2) - before2)
first = nil
collectgarbage()
print("chain gone", count(e) - before1 + count(e2) - before2)

-- A weak-keyed table held only by one of its own values.
local function selfheld()
  local s = setmetatable({}, {__mode = "k"})
  local key = {}
  s[key] = s
  e[key] = true
  return key
end
local key = selfheld()
collectgarbage()
print("self held", e[key])
key = nil
collectgarbage()
print("entries left", count(e), count(e2))
