-- several rules on one line, and lines that end in comments of each kind
local t, i, n = {}, 0, 0
while (i < 4) t[i + 1] = i i += 1
if (i != 0) ?"i is " .. i
for k = 1, #t do n += t[k] * 2 // doubled
end
local msg = "sum" msg ..= ": " .. n --[[ a comment
that ends the line ]] local done = true
if (done) n -= 1 -- and a line comment
local s = [[
if (x) y += 1
]] n *= #s
print(msg, n, done)
