-- __index and __newindex: tables, functions, chains, raw access
local base = {greet = function(self) return 'hi ' .. self.name end, kind = 'base'}
base.__index = base
local mid = setmetatable({kind = 'mid'}, base)
mid.__index = mid
local obj = setmetatable({name = 'obj'}, mid)
print(obj:greet(), obj.kind, rawget(obj, 'kind'))
-- a function handler sees the table and the key
local log = {}
local lazy = setmetatable({}, {__index = function(t, k) log[#log + 1] = k return k .. '!' end})
print(lazy.a, lazy.b, lazy.a, #log)
-- __newindex as a function and as a table
local store = {}
local proxy = setmetatable({}, {
  __index = store,
  __newindex = function(t, k, v) rawset(store, k, v * 2) end,
})
proxy.x = 5
proxy.y = 6
print(proxy.x, proxy.y, rawget(proxy, 'x'), store.x)
local sink = {}
local fwd = setmetatable({}, {__newindex = sink})
fwd.q = 1
print(rawget(fwd, 'q'), sink.q)
-- an existing key is assigned without the handler
local seen = 0
local counted = setmetatable({k = 1}, {__newindex = function(t, k, v) seen = seen + 1 rawset(t, k, v) end})
counted.k = 2
counted.new = 3
counted.new = 4
print(seen, counted.k, counted.new)
-- rawset and rawget bypass the handlers
local guarded = setmetatable({}, {__index = function() return 'dflt' end, __newindex = function() end})
guarded.a = 1
rawset(guarded, 'b', 2)
print(guarded.a, guarded.b, rawget(guarded, 'a'))
-- a deep chain of table handlers
local top = {deep = 'found'}
local chain = top
for i = 1, 50 do chain = setmetatable({}, {__index = chain}) end
print(chain.deep, chain.missing)
-- inheritance with method overriding
local Animal = {}
Animal.__index = Animal
function Animal.new(name, sound) return setmetatable({name = name, sound = sound}, Animal) end
function Animal:speak() return self.name .. ' says ' .. self.sound end
local Dog = setmetatable({}, {__index = Animal})
Dog.__index = Dog
function Dog.new(name) local d = Animal.new(name, 'woof') return setmetatable(d, Dog) end
function Dog:fetch() return self.name .. ' fetches' end
local d = Dog.new('rex')
print(d:speak(), d:fetch(), getmetatable(d) == Dog)
-- getmetatable honours __metatable
local hidden = setmetatable({}, {__metatable = 'locked'})
print(getmetatable(hidden))
