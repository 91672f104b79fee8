-- goto continue in nested loops with locals after the label's block
local out = {}
for i = 1, 4 do
  for j = 1, 4 do
    if (i + j) % 2 == 1 then goto continue end
    local prod = i * j
    out[#out + 1] = prod
    ::continue::
  end
end
print(table.concat(out, " "))
local k = 0
while k < 6 do
  k = k + 1
  if k == 2 or k == 4 then goto skip end
  do
    local msg = "k=" .. k
    print(msg)
  end
  ::skip::
end
