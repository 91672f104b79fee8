--[[ a long comment
spanning lines ]]
--[==[ another
]] still inside
]==]
local a = 1 -- a short comment
--[[]] local b = 2
print(a, b)
local s = [[
]]
print(#s)
local t = [=[
x]]y]=]
print(t)
--[ not a long comment
print("after") --[[ trailing ]] print("same line")
-- a comment at the end
