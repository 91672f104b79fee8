-- no numerals: goto, varargs and multiple results
local function pairsof(...) return select('#', ...), ... end
print(pairsof("a", "b"))
local function firsttwo(a, b) return b, a end
local x, y = firsttwo("one", "two")
print(x, y)
local done = false
::again::
if not done then
  done = true
  print("first pass")
  goto again
end
print("second pass")
for _, v in ipairs({"p", "q"}) do
  if v == "p" then goto next end
  print(v)
  ::next::
end
