-- repeat loops whose body locals are captured: the exit closes them
local fns = {}
local i = 0
repeat
  i = i + 1
  local v = i * 2
  fns[i] = function() v = v + 1; return v end
until v >= 6
print(#fns, fns[1](), fns[1](), fns[3]())
local acc = {}
local n = 0
repeat
  local a = n
  local b = a + 1
  acc[#acc + 1] = function() return a + b end
  n = n + 1
until a > 1
print(acc[1](), acc[2](), acc[3]())
