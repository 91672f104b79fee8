-- numbers, strings and booleans as the VM sees them (whole numbers only)
print(1 + 2, 7 - 10, 6 * 7, 17 % 5, -17 % 5, 2 ^ 10, 7 / 7)
print(32767, -32768, 100 - 200)
print('10' + 5, '3' * '4', 10 .. 20, 1 .. '')
print(1 == 1, 1 == '1', 'a' < 'b', 'abc' < 'abd', 'Z' < 'a', '' < 'a')
print(not nil, not 0, not '', nil == false, 1 and 2, nil or 'x', false and 1)
print(#'', #'four', #{1, 2, 3}, #{n = 1})
print(type(1), type('s'), type({}), type(print), type(nil), type(true), type(cocreate(print)))
print(tostring(12), tostring(true), tostring(nil), tostring('s'))
print(rawequal('a', 'a'), rawequal({}, {}), rawlen({1, 2}), rawlen('abc'))
local big = 30000
print(big + 2767, big - 30000 - 2768)
local s = ''
for i = 1, 10 do s = s .. i end
print(s, #s)
