-- no numerals: records, methods and generic for
local Box = {}
Box.__index = Box
function Box.new(label) return setmetatable({label = label, items = {}}, Box) end
function Box:add(item) table.insert(self.items, item); return self end
function Box:list() return table.concat(self.items, ",") end
local b = Box.new("tools"):add("hammer"):add("saw")
print(b.label, b:list())
for i, v in ipairs(b.items) do print(i, v) end
local seen = {}
for _, w in ipairs({"x", "y", "x"}) do seen[w] = true end
print(seen.x, seen.y, seen.z)
