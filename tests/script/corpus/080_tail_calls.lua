-- chains of tail calls
local function a(n) if n <= 0 then return "a" end return b_fn(n - 1) end
function b_fn(n) if n <= 0 then return "b" end return a(n - 1) end
print(a(5), a(6))
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 2) end
print(loop(1000, 0))
local obj = {}
function obj:step(n) if n == 0 then return self.tag end return self:step(n - 1) end
obj.tag = "done"
print(obj:step(10))
local function pass(...) return select('#', ...) end
local function tc(...) return pass(...) end
print(tc(1, 2, 3))
