-- errors raised and caught
local ok, msg = pcall(error, "plain")
print(ok, msg)
local function thrower(x)
  if x > 2 then error({code = x}) end
  return x
end
print(pcall(thrower, 1))
local ok2, e = pcall(thrower, 5)
print(ok2, type(e), e.code)
local ok3 = pcall(function() local t = nil; return t.x end)
print(ok3)
print(select('#', pcall(function() return 1, 2, 3 end)))
local function safe(f, ...) local r = {pcall(f, ...)} return r[1], #r end
print(safe(thrower, 2))
print(pcall(assert, false, "assert msg"))
