-- an event system: handlers kept in lists and called with varargs
local handlers = {}
local function on(name, fn)
  local list = handlers[name]
  if not list then list = {}; handlers[name] = list end
  list[#list + 1] = fn
end
local function emit(name, ...)
  local list = handlers[name]
  if not list then return 0 end
  local n = 0
  for _, fn in ipairs(list) do
    if fn(...) then n = n + 1 end
  end
  return n
end
local log = {}
on("hit", function(who, dmg) log[#log + 1] = who .. ":" .. dmg; return dmg > 5 end)
on("hit", function(who) return who == "boss" end)
on("die", function() log[#log + 1] = "dead" return true end)
print(emit("hit", "imp", 3), emit("hit", "boss", 9), emit("die"), emit("none"))
print(table.concat(log, " "))
