-- local function sees itself; local f = function does not
local function count_down(n) if n == 0 then return "lift off" end return count_down(n - 1) end
print(count_down(5))
local g = function(n) return n end
local g = function(n) if n == 0 then return 0 end return 1 + g(n - 1) end
print(g(4))
local self_ref
self_ref = function(n) if n <= 1 then return 1 end return n * self_ref(n - 1) end
print(self_ref(6))
