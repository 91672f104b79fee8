-- the console's own operators and rules (no stock Lua to judge them)
local a, b, z = 7, 2, 0
print(a \ b, -a \ b, a \ z, -a \ z, 7.5 \ 2)
print(32767 + 1, -(-32768), 0x7fff.ffff, -32768 - 1)
print(12 & 10, 12 | 10, 12 ^^ 10, ~0 == -0x0.0001, 1 << 15, -1 >> 1, -1 >>> 16, 3 <<> 16, 3 >>< 1)
print('0x10' & 1, '8' | 1, 0b101 + 0x0.8)
print(@0, %0, $0)
local s = 'hello'
print(s[1], s[5], s[-1], s[-5], s[0] == '', s[6] == '', s['2'], s[2.9], s[-0.5])
print(#s, #'', ('abc')[2])
for i = 32766, 32767 do print('top', i) end
for i = -32767, -32768, -1 do print('bottom', i) end
local n = 0
for i = 0, 32767 do n = n + 1 end
print(n)
for i = 1, 3, 0 do print('never') end
print(1 < -1, -32768 < 32767, 0x8000 == -32768)
