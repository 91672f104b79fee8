-- comparisons and logic as returned values
local function lt(a, b) return a < b end
local function between(x, lo, hi) return lo <= x and x <= hi end
local function either(a, b) return a or b end
local function nand(a, b) return not (a and b) end
print(lt(1, 2), lt(2, 1), between(5, 1, 10), between(0, 1, 10))
print(either(nil, 3), either(false, nil), nand(true, true), nand(true, false))
local function cmp(a, b) return a == b, a ~= b, a > b end
print(cmp(3, 3))
