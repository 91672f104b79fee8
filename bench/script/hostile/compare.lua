-- == and < on two equal strings of 512 KiB (two objects, compared by bytes).
local a = "x" for i = 1, 19 do a = a .. a end
local b = "x" for i = 1, 19 do b = b .. b end
local n = 0
while true do
  if a == b then n = n + 1 end
  if a < b then n = n - 1 end
end
