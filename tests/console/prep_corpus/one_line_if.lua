-- one-line if and while, and the forms that stay as they are
local a, b, i = 1, 2, 0
if (a < b) a = b
if(a == b) print("same")
if (a > 0) a += 1
if (a > 0) ?"positive"
if (b < a) print(1) else print(2)
while (i < 5) i += 1
while(i > 0) i -= 1
if (a > 0) then print("kept") end
if (a > 0)
then print("two lines") end
if (a > 0) and (b > 0) then print("and") end
if (a > 0)
and (b > 0) then print("a condition over two lines") end
local function elseifs(n)
  if n == 1 then return "one"
  elseif(n == 2) then return "two"
  end
  return "many"
end
print(elseifs(2), a, i)
