-- debug: levels, functions, locals and upvalues, judged by lua5.2
local function f(a, b, ...)
  local c = a + b
  return debug.getinfo(1, "l").currentline, c
end
print(f(1, 2))
print(debug.getinfo(100), debug.getinfo(-1))
print(debug.getinfo(print).what, debug.getinfo(print).short_src, debug.getinfo(print).currentline)
local info = debug.getinfo(f)
print(info.linedefined, info.lastlinedefined, info.nparams, info.isvararg, info.nups, info.what)
print(info.short_src, info.source, info.func == f, info.currentline, info.name, info.namewhat)
local main = debug.getinfo(1, "Sl")
print(main.what, main.currentline, main.linedefined, main.func)
local function caller() return debug.getinfo(2, "n"), debug.getinfo(1, "n") end
local outer, own = caller()
print(outer.name, outer.namewhat, own.name, own.namewhat)
local lines = debug.getinfo(f, "L").activelines
local seen = {}
for line in pairs(lines) do seen[#seen + 1] = line end
table.sort(seen)
print(table.concat(seen, " "))
print(debug.getinfo(f, "t").istailcall, debug.getinfo(1, "t").istailcall)
local function g(p)
  local x, y = 10, 20
  print(debug.getlocal(1, 1), debug.getlocal(1, 2), debug.getlocal(1, 3))
  print(debug.setlocal(1, 3, 99), y)
  print(debug.getlocal(1, 3))
  print(debug.getlocal(1, 20), debug.setlocal(1, 20, 1))
end
g("arg")
local function v(...) return debug.getlocal(1, -1), debug.getlocal(1, -3) end
print(v("va1", "va2"))
print(debug.getlocal(f, 1), debug.getlocal(f, 2), debug.getlocal(f, 3))
print(debug.getlocal(print, 1))
print(pcall(debug.getlocal, 50, 1))
print(pcall(debug.setlocal, 50, 1, 1))
print(pcall(debug.setlocal, 1, 1))
print(pcall(debug.getinfo, "x"))
print(pcall(debug.getinfo, 1, "q"))
print(pcall(debug.getinfo))
local up1, up2 = 1, 2
local function h() return up1 + up2 end
print(debug.getupvalue(h, 1), debug.getupvalue(h, 2), debug.getupvalue(h, 3))
print(debug.setupvalue(h, 1, 10), h(), up1)
print(select("#", debug.getupvalue(print, 1)), select("#", debug.getupvalue(h, 0)))
local co = coroutine.wrap(function() end)
print((debug.getupvalue(co, 1)), select("#", debug.getupvalue(co, 2)))
print(pcall(debug.setupvalue, h, 1))
print(pcall(debug.getupvalue, 5, 1))
print(debug.upvalueid(h, 1) == debug.upvalueid(h, 1), debug.upvalueid(h, 1) ~= debug.upvalueid(h, 2))
print(type(debug.upvalueid(co, 1)))
local function k() return up1 end
debug.upvaluejoin(k, 1, h, 2)
print(k(), debug.upvalueid(k, 1) == debug.upvalueid(h, 2))
print(pcall(debug.upvaluejoin, k, 1, print, 1))
print(pcall(debug.upvaluejoin, k, 1, co, 1))
print(pcall(debug.upvaluejoin, co, 1, k, 1))
print(pcall(debug.upvaluejoin, k, 5, h, 1))
print(pcall(debug.upvalueid, h, 0))
print(debug.getmetatable("x").__index == string, debug.getmetatable(1))
local t = setmetatable({}, {__metatable = "locked"})
print(getmetatable(t), type(debug.getmetatable(t)))
print(debug.setmetatable(t, nil) == t, getmetatable(t))
print(pcall(debug.setmetatable, t, 5))
print(pcall(debug.setmetatable, t))
print(pcall(debug.getmetatable))
print(debug.getuservalue(1), debug.getuservalue({}), debug.getuservalue())
print(pcall(debug.setuservalue, {}, {}))
print(type(debug.getregistry()), debug.getregistry() == debug.getregistry())
print(debug.gethook())
local co2 = coroutine.create(function(x) local inco = x; coroutine.yield() end)
coroutine.resume(co2, 7)
print(debug.getinfo(co2, 1, "S").what, debug.getlocal(co2, 1, 1), debug.getlocal(co2, 1, 2))
print(debug.setlocal(co2, 1, 2, 8), debug.getlocal(co2, 1, 2))
print(debug.getinfo(co2, 5), pcall(debug.getlocal, co2, 5, 1))
print(debug.getinfo(co2, h, "S").what, debug.gethook(co2))
print(type(debug.traceback()), debug.traceback(t) == t)
local names = {}
for name in pairs(debug) do names[#names + 1] = name end
table.sort(names)
print(#names, table.concat(names, " "))
