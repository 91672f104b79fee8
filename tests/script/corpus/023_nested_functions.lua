-- upvalues through several levels of functions
local a = 1
local function level1()
  local b = 2
  local function level2()
    local c = 3
    local function level3()
      a = a + 1
      return a + b + c
    end
    return level3
  end
  return level2()
end
local f = level1()
print(f(), f(), a)
local function outer()
  local x = 0
  local function mid() return function() x = x + 10; return x end end
  return mid(), function() return x end
end
local bump, peek = outer()
bump(); bump()
print(peek())
