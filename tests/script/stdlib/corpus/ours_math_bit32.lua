-- math and bit32 results that show the 16.16 form (ours)
print(math.pi, math.huge, math.sqrt(2), math.exp(1), math.log(2))
print(math.atan2(1, 1), math.cos(1), math.deg(math.pi), math.sin(math.pi / 2))
print(math.exp(20), math.log(0), math.fmod(1, 0), math.abs(-32768))
print(bit32.bnot(0), bit32.band(), bit32.lshift(1, 15), bit32.lshift(1, 16))
print(bit32.rshift(-1, 28), bit32.arshift(-16, 2), bit32.extract(0xF0, 4, 4))
print(bit32.replace(0, 3, 2, 2), bit32.band(1.75, 3), bit32.btest(), bit32.bnot(-1))
print(bit32.arshift(-1, 40), bit32.band(-0.5, 0xFFFF))
print(pcall(bit32.extract, 1, 31, 2))
local names = {}
for k in pairs(math) do names[#names + 1] = k end
table.sort(names)
print(#names, table.concat(names, " "))
names = {}
for k in pairs(bit32) do names[#names + 1] = k end
table.sort(names)
print(#names, table.concat(names, " "))
