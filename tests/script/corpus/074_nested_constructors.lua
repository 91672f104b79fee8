-- constructors holding functions, tables and calls
local function make(n) return {n = n, double = function() return n * 2 end} end
local registry = {
  make(1), make(2),
  named = make(3),
  list = {make(4), make(5)},
  [10] = {inner = {deep = "yes"}},
}
print(registry[1].double(), registry[2].n, registry.named.double())
print(registry.list[2].double(), registry[10].inner.deep)
local grid = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}
print(grid[2][2], grid[3][1] + grid[1][3])
