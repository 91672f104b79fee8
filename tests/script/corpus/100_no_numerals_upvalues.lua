-- no numerals: upvalues in loops and nested closures
local fns = {}
for _, name in ipairs({"ann", "bob"}) do
  table.insert(fns, function(greet) return greet .. " " .. name end)
end
print(fns[#fns]("bye"), fns[#fns - #fns + #"x"]("hi"))
local state = "idle"
local function set(s) state = s end
local function get() return state end
set("busy")
print(get())
local function chain() local a = "a" return function() local b = a .. "b" return function() return b .. "c" end end end
print(chain()()())
