-- loops that leave through break, goto and return
local function find(t, x)
  for i, v in ipairs(t) do
    if v == x then return i end
  end
  return nil
end
print(find({5, 6, 7}, 6), find({5, 6, 7}, 9))
local function scan(n)
  local i = 0
  while true do
    i = i + 1
    if i > n then goto finished end
    if i == 4 then break end
  end
  do return "broke at " .. i end
  ::finished::
  return "finished at " .. i
end
print(scan(10), scan(2))
