-- field access and method calls through a chain of "__index" tables
local Base = {}
Base.__index = Base
function Base:get() return self.v end
function Base:add(d) self.v = self.v + d end
local Mid = setmetatable({}, Base)
Mid.__index = Mid
function Mid:twice() return self:get() * 2 end
local Leaf = setmetatable({}, Mid)
Leaf.__index = Leaf
local o = setmetatable({v = 0}, Leaf)
local s = 0
for k = 1, 80 do
  for i = 1, 10000 do
    o:add(1)
    s = s + o:twice() - o:get() - o.v
    o.v = 0
  end
end
print(s)
