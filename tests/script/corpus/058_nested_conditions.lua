-- nested ifs inside loops with and/or/not
local out = {}
for i = 1, 12 do
  if i % 2 == 0 and not (i % 3 == 0) then
    out[#out + 1] = "e" .. i
  elseif i % 3 == 0 or i == 1 then
    if i > 6 then out[#out + 1] = "T" .. i else out[#out + 1] = "t" .. i end
  else
    out[#out + 1] = i
  end
end
print(table.concat(out, " "))
local a, b, c = 1, 2, 3
if (a < b) == (b < c) then print("same") end
if (a > b) ~= (b > c) then print("differ") else print("equal") end
