-- goto forward, backward and as continue
local i = 1
::top::
if i <= 3 then
  print("pass", i)
  i = i + 1
  goto top
end
for j = 1, 5 do
  if j % 2 == 0 then goto continue end
  print("odd", j)
  ::continue::
end
goto skip
print("never")
::skip::
do
  goto inner
  print("never")
  ::inner::
end
print("done")
