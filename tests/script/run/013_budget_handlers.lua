-- vmtool-args: --budget 40
-- A small budget suspends the program inside handlers and iterators many
-- times; the results are those of an unlimited run.
local mt = {}
mt.__add = function(p, q) local s = 0 for i = 1, 20 do s = s + i end return s + q end
mt.__index = function(t, k) local s = '' for i = 1, 5 do s = s .. k end return s end
mt.__concat = function(p, q) for i = 1, 10 do end return 'C' end
mt.__lt = function(p, q) for i = 1, 10 do end return true end
mt.__le = function(p, q) for i = 1, 10 do end return false end
mt.__call = function(self, x) for i = 1, 10 do end return x * 2 end
mt.__eq = function() for i = 1, 10 do end return true end
local t = setmetatable({}, mt)
local u = setmetatable({}, mt)
print(t + 5, t.ab, 'x' .. t .. 'y', t < u, t <= u, t(21), t == u, 1 >= t)
local function iter(_, i) for j = 1, 10 do end if i < 5 then return i + 1 end end
local sum = 0
for i in iter, nil, 0 do sum = sum + i end
print(sum)
-- a coroutine suspended by the budget returns to its resumer with no
-- values; resuming it again until it is dead gives its real result
local co = cocreate(function(x) local s = 0 for i = 1, x do s = s + i end return s end)
local ok, v = coresume(co, 100)
local resumes = 1
while costatus(co) == 'suspended' do ok, v = coresume(co) resumes = resumes + 1 end
print(ok, v, resumes > 3)
