-- globals and the environment upvalue
count = 0
function bump(n)
  count = count + n
  return count
end
print(bump(3), bump(4), count)
total = nil
print(total)
local env = _ENV
env.answer = 42
print(answer, _ENV.answer)
_ENV.count = -1
print(count)
