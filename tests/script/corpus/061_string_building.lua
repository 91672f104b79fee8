-- strings built piece by piece and joined
local parts = {}
for i = 1, 10 do parts[#parts + 1] = "<" .. i .. ">" end
print(table.concat(parts))
local s = ""
for i = 1, 5 do s = s .. i .. (i < 5 and "," or "") end
print(s)
local function rep(str, n) local r = "" for _ = 1, n do r = r .. str end return r end
print(rep("ab", 4), #rep("xyz", 10))
local line = "a" .. "b" .. 1 .. 2 .. "c"
print(line)
