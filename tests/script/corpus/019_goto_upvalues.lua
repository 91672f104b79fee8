-- gotos that leave the scope of captured locals close them
local fns = {}
local i = 1
::again::
do
  local x = i * 10
  fns[i] = function() return x end
  i = i + 1
  if i <= 3 then goto again end
end
print(fns[1](), fns[2](), fns[3]())
for k = 1, 3 do
  local captured = k
  fns[k] = function() return captured + 100 end
  if k == 2 then goto next end
  captured = captured + 1
  ::next::
end
print(fns[1](), fns[2](), fns[3]())
local function f()
  local n = 0
  ::loop::
  local y = n
  local g = function() return y end
  n = n + 1
  if n < 3 then goto loop end
  return g()
end
print(f())
