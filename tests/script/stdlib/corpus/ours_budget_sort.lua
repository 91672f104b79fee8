-- vmtool-args: --budget 1000
-- sort calls its order function without a continuation: the budget's
-- forced yield cannot happen there. In a coroutine that is a yield across
-- a C-call boundary; in the main thread one from outside a coroutine.
local function slow_order(a, b)
  local n = 0
  for i = 1, 100 do
    for j = 1, 1000 do n = n + 1 end
    n = n - 1000
  end
  return a < b
end
local co = coroutine.create(function() table.sort({3, 1, 2}, slow_order) end)
print(coroutine.resume(co))
-- A budget suspension outside the order function is no error.
co = coroutine.create(function()
  for i = 1, 100 do for j = 1, 1000 do end end
  table.sort({3, 1, 2})
  return "sorted"
end)
local ok, v = coroutine.resume(co)
while coroutine.status(co) ~= "dead" do ok, v = coroutine.resume(co) end
print(ok, v)
table.sort({3, 1, 2}, slow_order)
print("not reached")
