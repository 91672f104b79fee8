-- every stock escape and decimal / hex byte escapes
local s = "\a\b\f\n\r\t\v\\\"\'"
print(#s)
local bytes = "\0\1\127\255\x00\x7f\xff\xAB"
print(#bytes)
local dec = "\65\066\0677"
print(dec)
local z = "one\z
           two\z   three"
print(z)
local nl = "line1\
line2"
print(nl)
print('mixed "quotes"', "mixed 'quotes'")
