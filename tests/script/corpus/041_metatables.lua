-- metatables: __index, __newindex, __add, __eq, __lt, __call, __len, __concat
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__call = function(self, n) return self.x * n end
V.__concat = function(a, b) return "V" .. a.x .. "V" .. b.x end
V.__len = function(a) return a.x end
local function new(x) return setmetatable({x = x}, V) end
local a, b = new(2), new(5)
print((a + b).x, a == b, a < b, a <= b, b > a, a(10), a .. b, #b)
local log = {}
local proxy = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k; rawset(t, k, v) end,
                                 __index = function(t, k) return "missing " .. k end})
proxy.one = 1
print(proxy.one, proxy.two, log[1], #log)
print(getmetatable(a) == V, rawequal(a, a), rawget(proxy, "two"))
