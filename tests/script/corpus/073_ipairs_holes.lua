-- ipairs stops at the first nil
local t = {1, 2, nil, 4}
local n = 0
for _ in ipairs(t) do n = n + 1 end
print(n)
local u = {}
u[1] = "x"; u[2] = "y"; u[4] = "w"
for i, v in ipairs(u) do print(i, v) end
local empty = 0
for _ in ipairs({}) do empty = empty + 1 end
print(empty)
