-- conditions on constants: nothing or an unconditional jump is emitted
local n = 0
if true then n = n + 1 end
if false then n = n + 100 end
if nil then n = n + 1000 end
if 1 then n = n + 10 end
if "s" then n = n + 20 end
print(n)
while true do n = n + 1; if n > 40 then break end end
print(n)
repeat n = n - 1 until true
print(n)
local c = 0
repeat c = c + 1; if c > 3 then break end until nil
print(c)
while nil do print("never") end
if not true then print("never") elseif not nil then print("not nil") end
