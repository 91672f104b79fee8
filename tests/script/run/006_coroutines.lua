-- coroutines: values both ways, status, nesting, errors, generators
local co = cocreate(function(a, b)
  print('start', a, b)
  local c = yield(a + b)
  print('got', c)
  local d, e = yield(c * 2, 'two')
  print('got', d, e)
  return 'end', d + e
end)
print(costatus(co))
print(coresume(co, 1, 2))
print(costatus(co))
print(coresume(co, 10))
print(coresume(co, 3, 4))
print(costatus(co), coresume(co))
-- a generator in a generic for
local function range(n)
  local g = cocreate(function() for i = 1, n do yield(i) end end)
  return function()
    local ok, v = coresume(g)
    return v
  end
end
local s = 0
for v in range(10) do s = s + v end
print(s)
-- nested coroutines and the normal status
local outer
outer = cocreate(function()
  local inner = cocreate(function()
    print('inner sees outer', costatus(outer))
    yield('from inner')
    return 'inner done'
  end)
  print(coresume(inner))
  yield('outer paused')
  print(coresume(inner))
  print(costatus(inner), coresume(inner))
end)
print(coresume(outer))
print(coresume(outer))
print(costatus(outer))
-- an error inside a coroutine ends it
local bad = cocreate(function(x)
  yield(x)
  local t = nil
  return t.field
end)
print(coresume(bad, 'first'))
print(coresume(bad))
print(costatus(bad), coresume(bad))
-- a coroutine resuming itself
local selfish
selfish = cocreate(function() return coresume(selfish) end)
print(coresume(selfish))
-- yields across nested script calls
local deep = cocreate(function()
  local function level(n) if n == 0 then return yield('bottom') end return level(n - 1) + 1 end
  return level(20)
end)
print(coresume(deep))
print(coresume(deep, 100))
-- yields from inside a metamethod and an iterator
local M = setmetatable({}, {__index = function(t, k) return yield(k) end,
                            __add = function(a, b) return yield('add') + 1 end})
local mm = cocreate(function()
  local v = M.key
  local w = M + 1
  local n = 0
  for i in function(_, i) if i == 3 then return nil end return yield(i or 0) end, nil, nil do n = n + 1 end
  return v, w, n
end)
print(coresume(mm))
print(coresume(mm, 'val'))
print(coresume(mm, 41))
print(coresume(mm, 1))
print(coresume(mm, 2))
print(coresume(mm, 3))
-- many coroutines alive at once
local cos = {}
for i = 1, 20 do cos[i] = cocreate(function(a) local b = yield(a * 2) return a + b end) end
local total = 0
for i = 1, 20 do local _, v = coresume(cos[i], i) total = total + v end
for i = 1, 20 do local _, v = coresume(cos[i], 1) total = total + v end
print(total)
