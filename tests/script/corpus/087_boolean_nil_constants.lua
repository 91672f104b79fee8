-- true, false and nil as operands: constants in RK operands
local t = {}
t[true] = "yes"
t[false] = "no"
t.flag = false
t.none = nil
print(t[true], t[false], t.flag, t.none)
local x = nil
print(x == nil, x ~= false, true == t.flag)
local function f(a) return a == true, a == false, a == nil end
print(f(true), f(false), f())
local u = {true, false, nil, true}
print(u[1], u[2], u[3], u[4])
