-- break and goto out of blocks with captured locals
local fns = {}
for i = 1, 10 do
  local x = i
  fns[#fns + 1] = function() return x end
  if i == 3 then break end
end
print(#fns, fns[1](), fns[3]())
local gs = {}
local k = 0
while true do
  k = k + 1
  local y = k * 100
  gs[k] = function() return y end
  if k >= 2 then break end
end
print(gs[1](), gs[2]())
for i = 1, 3 do
  local z = i
  local h = function() return z end
  if i == 2 then goto done end
  print("h", h())
end
::done::
print("out")
