-- coroutine.running, wrap and yield
print(select(2, coroutine.running()))
local co = coroutine.wrap(function(a)
  local b = coroutine.yield(a + 1)
  local c, d = coroutine.yield(b * 2)
  return c + d, "done"
end)
print(co(1))
print(co(10))
print(co(3, 4))
local inner
local w = coroutine.wrap(function()
  local th, main = coroutine.running()
  inner = th
  print(type(th), main, coroutine.status(th))
  coroutine.yield()
end)
w()
print(coroutine.status(inner))
local failing = coroutine.wrap(function() error("inside") end)
print(pcall(failing))
local failing2 = coroutine.wrap(function() error({}) end)
print(type(select(2, pcall(failing2))))
local failing3 = coroutine.wrap(function() error("nopos", 0) end)
print(pcall(failing3))
local failing4 = coroutine.wrap(function() error(7, 0) end)
print(pcall(failing4))
print(pcall(function() return coroutine.wrap(5) end))
print(pcall(function() return coroutine.wrap() end))
-- generators
local function gen(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i) end end)
end
local sum = 0
for v in gen(10) do sum = sum + v end
print(sum)
-- yields pass many values both ways
local echo = coroutine.wrap(function(...)
  local args = {...}
  while true do args = {coroutine.yield(#args, table.unpack(args))} end
end)
print(echo(1, 2, 3))
print(echo())
print(echo(nil, nil))
-- nested wraps
local outer = coroutine.wrap(function()
  local inner2 = coroutine.wrap(function() coroutine.yield("a") coroutine.yield("b") end)
  coroutine.yield(inner2() .. inner2())
  return "end"
end)
print(outer(), outer())
-- create, resume, status, yield of the library table
local c = coroutine.create(function(x) return coroutine.yield(x) end)
print(coroutine.status(c), coroutine.resume(c, 5))
print(coroutine.status(c), coroutine.resume(c, 6))
print(coroutine.status(c))
local n = 0
for k in pairs(coroutine) do n = n + 1 end
print(n)
