-- stores into upvalues at several depths
local top = 0
local function l1()
  local mid = 0
  local function l2()
    top = top + 1
    mid = mid + 10
    local function l3() top = top + 100; mid = mid + 1000 end
    l3()
    return mid
  end
  return l2
end
local f = l1()
print(f(), top)
print(f(), top)
local t = {}
local function settab() t.v = (t.v or 0) + 1; t = t end
settab(); settab()
print(t.v)
