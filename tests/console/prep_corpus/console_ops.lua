-- console operators: the compound forms of the console's own operators
local a, b = 0b1011, 0x0f.8
a \= 2
a &= 0xff
a |= 0x100
a ^^= b
a <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 n &= 3
print(a, n)
