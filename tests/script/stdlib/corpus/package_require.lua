-- require: found modules, the loaded table, preloads and custom searchers
print(require("m"), require("m"), m_runs)
print(package.loaded.m)
local ab = require("a.b")
print(ab.name, ab.file, require("a.b") == ab)
print(require("nothing"), nothing_ran, package.loaded.nothing)
print(pcall(require, "failing"))
print(package.loaded.failing)
local ok, msg = pcall(require, "broken")
print(ok, msg)
-- preload loaders get the name and nil
package.preload.pre = function(...) print("loader args", select("#", ...), ...) return "preloaded" end
print(require("pre"), package.loaded.pre)
package.preload.none = function() end
print(require("none"))
package.preload.falsy = function() return false end
print(require("falsy"), package.loaded.falsy)
-- a loader that stores its own value in package.loaded
package.preload.self = function(name) package.loaded[name] = "stored by loader" end
print(require("self"))
-- a value already in package.loaded is returned as it is
package.loaded.there = "already"
print(require("there"))
package.loaded.gone = false
package.preload.gone = function() return "reloaded" end
print(require("gone"))
-- searchers: strings are collected, other results skipped
table.insert = nil
local searchers = package.searchers
package.searchers = {
  function(name) return "\n\tfirst says no to " .. name end,
  function(name) return 17 end,
  function(name) return nil end,
  function(name) return {} end,
}
print(pcall(require, "zz"))
package.searchers = {function(name) return function(n, extra) return n .. "|" .. tostring(extra) end, "extra" end}
print(require("yy"))
package.searchers = {function() error("searcher fails") end}
print(pcall(require, "ww"))
package.searchers = searchers
-- errors from a loader propagate and store nothing
package.preload.bad = function() error("loader fails") end
print(pcall(require, "bad"))
print(package.loaded.bad)
