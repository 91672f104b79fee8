-- returns: none, one, several, calls as the last value, tail calls
local function none() end
local function one() return 1 end
local function many() return 1, 2, 3 end
local function passthru() return many() end
local function adjust() return (many()) end
local function mixed() return 0, many() end
print(none())
print(one(), many())
print(passthru())
print(adjust())
print(mixed())
local function fact(n, acc)
  if n <= 1 then return acc end
  return fact(n - 1, acc * n)
end
print(fact(7, 1))
local x, y = many(), 10
print(x, y)
