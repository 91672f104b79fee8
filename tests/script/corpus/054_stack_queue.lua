-- a stack and a queue built on tables
local Stack = {}
Stack.__index = Stack
function Stack.new() return setmetatable({n = 0}, Stack) end
function Stack:push(v) self.n = self.n + 1; self[self.n] = v end
function Stack:pop() local v = self[self.n]; self[self.n] = nil; self.n = self.n - 1; return v end
local s = Stack.new()
s:push(1); s:push(2); s:push(3)
print(s:pop(), s:pop(), s.n)
local q = {first = 1, last = 0}
local function enqueue(v) q.last = q.last + 1; q[q.last] = v end
local function dequeue()
  if q.first > q.last then return nil end
  local v = q[q.first]; q[q.first] = nil; q.first = q.first + 1
  return v
end
enqueue("a"); enqueue("b")
print(dequeue(), dequeue(), dequeue())
