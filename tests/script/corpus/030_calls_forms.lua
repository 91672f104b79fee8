-- call forms: string and table arguments, chained calls, calls in fields
local function id(x) return x end
local function mk() return {f = function(t) return t end} end
print(id"text", id[[long]], id{1}[1])
print(mk().f(7))
local t = {fn = id}
print(t.fn(3), t["fn"](4))
local function curry(a) return function(b) return function(c) return a + b + c end end end
print(curry(1)(2)(3))
print(type(print), type(nil), type({}))
local r = {id(1), id(2), id(3)}
print(#r)
