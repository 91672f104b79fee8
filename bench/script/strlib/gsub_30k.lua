-- gsub over a 30 KiB subject: every word wrapped, every number doubled.
local s = string.rep("hello world 42 ", 2048)  -- 30,720 bytes
local n = 0
for i = 1, COUNT do
  local r, k = string.gsub(s, "%a+", "<%0>")
  n = n + k - 4096
end
print(n)
