-- and/or around calls, in arguments, returns and table fields
local function t() return true end
local function f() return false end
local function v(x) return x end
print(t() and f(), t() or f(), f() or v(3), v(nil) or v(4))
local function pick(c, a, b) return c and a or b end
print(pick(true, 1, 2), pick(false, 1, 2), pick(nil, "a", "b"))
local r = {a = t() and 1, b = f() or 2, c = v(3) and v(nil) or 5}
print(r.a, r.b, r.c)
local function first(...) return (... or "none") end
print(first(), first(1))
print(v(1) and v(2) and v(3), v(false) or v(false) or v(9))
