-- dispatch tables of functions
local ops = {
  add = function(a, b) return a + b end,
  sub = function(a, b) return a - b end,
  mul = function(a, b) return a * b end,
  neg = function(a) return -a end,
}
print(ops.add(2, 3), ops["sub"](9, 4), ops.mul(6, 7), ops.neg(5))
local order = {"add", "sub", "mul"}
for _, name in ipairs(order) do print(name, ops[name](12, 3)) end
local handlers = {}
handlers[1] = function() return "one" end
handlers[2] = function() return "two" end
for i = 1, 3 do
  local h = handlers[i]
  print(h and h() or "none")
end
