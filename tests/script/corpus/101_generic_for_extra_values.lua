-- a generic for with more than three expressions: the extra values keep
-- their registers while the loop runs
local t = {only = "one"}
for k, v in next, t, nil, "extra", "more" do print(k, v) end
local function iter(s, c) if c < s then return c + 1 end end
for i in iter, 3, 0, print, type, next do print("i", i) end
