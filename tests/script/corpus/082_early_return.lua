-- returns in the middle of blocks
local function f(n)
  if n == 1 then return "one" end
  do return "many" end
end
print(f(1), f(2))
local function g(t)
  for i = 1, #t do
    if t[i] < 0 then return i, t[i] end
  end
  return
end
print(g({1, 2, -3, 4}))
print(g({1, 2}))
local function h() return; end
print(h())
