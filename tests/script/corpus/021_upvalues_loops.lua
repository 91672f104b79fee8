-- closures made in loops capture a fresh local each round
local fns = {}
for i = 1, 3 do fns[i] = function() return i end end
print(fns[1](), fns[2](), fns[3]())
local gs = {}
for _, v in ipairs({"a", "b", "c"}) do gs[#gs + 1] = function() return v end end
print(gs[1](), gs[2](), gs[3]())
local hs = {}
local n = 0
while n < 3 do
  n = n + 1
  local m = n * n
  hs[n] = function() m = m + 1; return m end
end
print(hs[1](), hs[1](), hs[2](), hs[3]())
local shared = 0
local incs = {}
for i = 1, 3 do incs[i] = function() shared = shared + i; return shared end end
print(incs[1](), incs[2](), incs[3](), shared)
