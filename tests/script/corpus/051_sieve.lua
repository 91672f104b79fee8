-- sieve of Eratosthenes
local n = 200
local composite = {}
local primes = {}
for i = 2, n do
  if not composite[i] then
    primes[#primes + 1] = i
    for j = i * i, n, i do composite[j] = true end
  end
end
print(#primes, primes[1], primes[#primes])
print(table.concat(primes, " ", 1, 10))
