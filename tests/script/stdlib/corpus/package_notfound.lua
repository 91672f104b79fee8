-- run-in: none
-- require of modules no searcher finds, and searchpath
print(pcall(require, "m"))
print(pcall(require, "a.b"))
print(pcall(require, "a.b.c"))
print(pcall(require, "x-y"))
print(package.searchpath("m", "./?.lua;./?.luac"))
print(package.searchpath("a.b", "./?.lua"))
print(package.searchpath("a.b", "./?.lua", ""))
print(package.searchpath("a_b", "./?.lua", "_", "+"))
print(package.searchpath("a.b", ";;./?/x/?;;", ".", "::"))
print(package.searchpath("q", ""))
print(package.searchpath("q", ";;;"))
print(package.path, package.cpath)
print(package.config == "/\n;\n?\n!\n-\n")
print(package.loaded._G == _G, package.loaded.package == package, package.loaded.table == table)
print(package.loaded.coroutine == coroutine, package.preload ~= nil, #package.searchers)
for i = 1, #package.searchers do print(type(package.searchers[i])) end
print(package.searchers[1]("m"))
print(package.searchers[2]("m"))
print(package.searchers[3]("m"))
print(package.searchers[4]("m"))
print(package.searchers[4]("m.sub"))
local function try(f) print(pcall(f)) end
try(function() return require() end)
try(function() return require({}) end)
try(function() return package.searchpath("a") end)
try(function() return package.loadlib("a") end)
local saved = package.path
package.path = 5
try(function() return require("m") end)
package.path = {}
try(function() return require("m") end)
package.path = saved
local searchers = package.searchers
package.searchers = nil
try(function() return require("m") end)
package.searchers = searchers
