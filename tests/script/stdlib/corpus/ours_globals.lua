-- The globals of a state with the libraries open, and each library's entries.
local names = {}
for k in pairs(_G) do names[#names + 1] = k end
table.sort(names)
print(#names)
print(table.concat(names, " "))
print(_VERSION, _G._G == _G)
local function entries(t)
  local list = {}
  for k, v in pairs(t) do list[#list + 1] = k .. ":" .. type(v) end
  table.sort(list)
  return #list .. " " .. table.concat(list, " ")
end
print(entries(package))
print(entries(coroutine))
print(entries(table))
print(loadstring, unpack, module, io)
