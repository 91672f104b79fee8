-- closures capturing several generic-for variables
local fns = {}
for i, v in ipairs({"x", "y", "z"}) do
  fns[i] = function() return v .. i end
end
print(fns[1](), fns[2](), fns[3]())
local sums = {}
for k, v in ipairs({10, 20}) do
  local acc = 0
  sums[k] = function(n) acc = acc + v + n; return acc end
end
print(sums[1](1), sums[1](1), sums[2](2))
