-- coroutine ping-pong: 2,000,000 resume and yield pairs
local co = cocreate(function() while true do yield() end end)
for k = 1, 200 do
  for i = 1, 10000 do coresume(co) end
end
print(costatus(co))
