-- methods: definitions with ':' and calls through SELF
local Account = {}
Account.__index = Account
function Account.new(balance)
  return setmetatable({balance = balance}, Account)
end
function Account:deposit(v) self.balance = self.balance + v; return self end
function Account:get() return self.balance end
local acc = Account.new(100)
acc:deposit(50):deposit(25)
print(acc:get())
local obj = {name = "obj", parts = {count = 2}}
function obj.parts:more(n) self.count = self.count + n return self.count end
print(obj.parts:more(3))
local s = {greet = function(self, who) return "hi " .. who .. " from " .. self.name end, name = "s"}
print(s:greet("you"), s:greet"str", s:greet[[long]])
