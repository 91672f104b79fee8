-- if / elseif / else chains and the jumps over them
local function classify(n)
  if n < 0 then
    return "negative"
  elseif n == 0 then
    return "zero"
  elseif n < 10 then
    return "small"
  elseif n < 100 then
    return "medium"
  else
    return "large"
  end
end
for _, n in ipairs({-5, 0, 3, 42, 500}) do print(n, classify(n)) end
local x = 3
if x == 1 then print(1) elseif x == 2 then print(2) elseif x == 3 then print(3) end
if x then end
if x > 1 then else print("never") end
