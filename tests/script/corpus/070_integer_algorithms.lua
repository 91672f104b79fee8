-- integer algorithms: digit sums, powers by repeated multiplication, primes
local function digits(n)
  local s = 0
  while n > 0 do
    local d = n % 10
    s = s + d
    n = (n - d) / 10
  end
  return s
end
print(digits(12345), digits(9999))
local function pow(b, e) local r = 1 for _ = 1, e do r = r * b end return r end
print(pow(2, 10), pow(3, 5), pow(7, 0))
local function isprime(n)
  if n < 2 then return false end
  local d = 2
  while d * d <= n do
    if n % d == 0 then return false end
    d = d + 1
  end
  return true
end
local c = 0
for i = 1, 100 do if isprime(i) then c = c + 1 end end
print(c)
