-- function statements with dotted names and methods
local a = {b = {c = {}}}
function a.f() return "a.f" end
function a.b.g() return "a.b.g" end
function a.b.c.h(x) return x * 2 end
function a.b.c:m(x) return self == a.b.c, x end
print(a.f(), a.b.g(), a.b.c.h(21), a.b.c:m(5))
mod = {}
function mod.run(...) return select('#', ...) end
function mod:me() return self == mod end
print(mod.run(1, 2), mod:me())
