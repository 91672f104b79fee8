-- nil stores next to each other merge; a jump target stops the merge
local a
local b
local c, d
print(a, b, c, d)
local x = 1
local e
::here::
local f
local g = nil
print(e, f, g, x)
local function h()
  local p, q
  local r
  return p, q, r
end
print(h())
if x then local m; local n end
local y, z = 1
print(y, z)
