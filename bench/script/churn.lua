-- table churn: many small tables made and dropped
local keep = {}
local s = 0
for k = 1, 100 do
  for i = 1, 10000 do
    local p = {x = i, y = i + 1, i}
    s = s + p.y - p.x
    keep[i % 100 + 1] = p
  end
  s = s % 1000
end
print(s)
