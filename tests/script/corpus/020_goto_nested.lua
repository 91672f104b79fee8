-- labels in nested blocks and loops; a label at the end of a block
for i = 1, 3 do
  for j = 1, 3 do
    if j == 2 then goto next_i end
    print(i, j)
  end
  ::next_i::
end
local n = 0
while n < 10 do
  n = n + 1
  if n < 8 then goto cont end
  print("n", n)
  ::cont::
end
do
  local a = 1
  if a then goto out end
  print("never")
  ::out::
end
local k = 0
repeat
  k = k + 1
  if k == 2 then goto skip end
  print("k", k)
  ::skip::
until k >= 3
