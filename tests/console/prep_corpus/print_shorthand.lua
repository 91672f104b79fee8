-- "?" prints the rest of its line
?"hello"
? 1 + 2
local x = 3
?x, x * 2
  ?"indented"
if x > 2 then
  ?"big"
end
