-- repeat loops: the condition sees the body's locals
local i = 0
repeat i = i + 1 until i >= 4
print(i)
local n = 0
repeat
  local done = n > 3
  n = n + 1
until done
print(n)
local fns = {}
local k = 0
repeat
  local j = k
  fns[#fns + 1] = function() return j end
  k = k + 1
until j >= 2
print(fns[1](), fns[2](), fns[3]())
repeat local x = 1 until true
