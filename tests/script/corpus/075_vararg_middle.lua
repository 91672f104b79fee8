-- varargs and calls not in the last position give one value
local function three() return 1, 2, 3 end
local function va(...) return {..., "end"} end
local t = va(7, 8, 9)
print(#t, t[1], t[2])
local u = {three(), three(), "x"}
print(#u, u[1], u[2], u[3])
local function sel(...) return select('#', ..., nil) end
print(sel(1, 2, 3))
print(three(), "|", three())
