-- Runs a program under the stock Lua 5.2 as vmtool run does: the same
-- globals (the stock library is taken away, strings lose their
-- metatable), print to standard output, a failure as "error: 2 MESSAGE",
-- and the count of executed VM instructions on standard error (a count
-- hook of 1 on the main thread and on every coroutine the program makes).
local file = arg[1]
local f = assert(loadfile(file))
local sethook, getinfo, create = debug.sethook, debug.getinfo, coroutine.create
local pcall, tostring, pairs, ipairs, print = pcall, tostring, pairs, ipairs, print
local G, setmeta, stderr = _G, debug.setmetatable, io.stderr
local n = 0
local wrapper
local function hook()
  -- The wrapper below is not part of the program: its own instructions
  -- are not counted.
  if getinfo(2, "f").func ~= wrapper then n = n + 1 end
end
wrapper = function(fn)
  local co = create(fn)
  sethook(co, hook, "", 1)
  return co
end
local keep = {
  getmetatable = getmetatable, setmetatable = setmetatable, rawequal = rawequal,
  rawlen = rawlen, rawget = rawget, rawset = rawset, __type = type, type = type,
  next = next, __pairs__ = pairs, __ipairs__ = ipairs, pairs = pairs, ipairs = ipairs,
  inext = ipairs({}), select = select, __select = select, tostring = tostring,
  __tostring__ = tostring, print = print, cocreate = wrapper,
  coresume = coroutine.resume, __coresume = coroutine.resume,
  costatus = coroutine.status, yield = coroutine.yield, collectgarbage = collectgarbage,
  assert = assert, pack = table.pack, unpack = table.unpack,
}
local names = {}
for k in pairs(G) do names[#names + 1] = k end
for _, k in ipairs(names) do G[k] = nil end
for k, v in pairs(keep) do G[k] = v end
setmeta("", nil)
sethook(hook, "", 1)
local ok, err = pcall(f)
sethook()
if not ok then print("error: 2 " .. tostring(err)) end
stderr:write(n, "\n")
