-- and/or chains in conditions
local function check(a, b, c)
  if a and b then print("a and b") end
  if a or b then print("a or b") end
  if a and b or c then print("a and b or c") end
  if a and (b or c) then print("a and (b or c)") end
  if not a and not b then print("neither") end
  if (a or b) and not c then print("one and not c") end
  while a and not b do a = false; print("loop once") end
end
check(true, false, true)
check(false, false, false)
check(1, 2, nil)
