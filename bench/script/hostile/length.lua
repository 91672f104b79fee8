-- The length operator on a table of every whole number, all 65,536 in its
-- node part: no border, so each # ends in the linear search.
local t = {}
for i = -32768, 32767 do t[i] = true end
local n = 0
while true do n = #t end
