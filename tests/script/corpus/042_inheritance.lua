-- classes with inheritance through __index chains
local Base = {}
Base.__index = Base
function Base.new(name) local o = setmetatable({}, Base); o.name = name; return o end
function Base:describe() return "I am " .. self.name end
function Base:kind() return "base" end
local Derived = setmetatable({}, {__index = Base})
Derived.__index = Derived
function Derived.new(name, extra)
  local o = Base.new(name)
  o.extra = extra
  return setmetatable(o, Derived)
end
function Derived:kind() return "derived+" .. Base.kind(self) end
local b, d = Base.new("b"), Derived.new("d", 7)
print(b:describe(), b:kind())
print(d:describe(), d:kind(), d.extra)
