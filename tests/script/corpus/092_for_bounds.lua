-- for loops whose bounds and steps come from expressions and calls
local function lo() return 2 end
local function hi() return 6, 99 end
local t = {}
for i = lo(), hi() do t[#t + 1] = i end
print(table.concat(t, ","))
local step = -2
local u = {}
for i = #t * 2, lo(), step do u[#u + 1] = i end
print(table.concat(u, ","))
local n = 0
for i = 1, #t do for j = i, #t, i do n = n + 1 end end
print(n)
