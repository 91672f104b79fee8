-- parenthesised expressions as prefixes and truncated results
local function f() return 1, 2 end
local t = {f = f}
print((f()))
local x = (f())
print(x)
local y = {(f())}
print(#y)
;(t.f)()
print((t).f())
local s = ("abc")
print(s)
local g = (function(a) return a * 2 end)
print(g(21))
