-- sums and products that stay within the number range
local s = 0
for i = 1, 200 do s = s + i end
print(s)
local p = 1
for i = 1, 7 do p = p * i end
print(p)
local squares = 0
for i = 1, 30 do squares = squares + i * i end
print(squares)
local alt = 0
for i = 1, 100 do if i % 2 == 0 then alt = alt + i else alt = alt - i end end
print(alt)
local down = 0
for i = 100, 1, -7 do down = down + 1 end
print(down)
