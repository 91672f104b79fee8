-- vmtool-args: --budget 1000
-- The budget suspends the program many times inside pcall, which goes on
-- through its continuation.
local n = 0
local ok, v = pcall(function()
  for i = 1, 100 do
    for j = 1, 1000 do n = n + 1 end
    n = n - 1000
  end
  return "loop done"
end)
print(ok, v, n)
print(xpcall(function()
  local s = 0
  for i = 1, 100 do for j = 1, 1000 do end s = s + 1 end
  error("after " .. s, 0)
end, function(m) return "handled " .. m end))
print(select("#", pcall(function() for i = 1, 3000 do end return 1, 2, 3 end)))
