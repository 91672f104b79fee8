-- find of a literal in 64 KiB: the needle sits at the end.
local s = string.rep("abcdefgh", 8192) .. "needle"  -- 65,542 bytes
local found = 0
for i = 1, COUNT do
  if string.find(s, "needle", 1, true) then found = found + 1 end
  if string.find(s, "needle") then found = found + 1 end
end
print(found)
