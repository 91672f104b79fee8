-- Churn: tables with array and hash parts, strings built by concatenation
-- and closures with an upvalue, over 100 MiB in all, while a window of 512
-- of them stays alive. With churn_frame set, the program ends a frame
-- (yields, as flip does) after that many of them; else only the CPU
-- budget ends its slices.
local frame = churn_frame or 0
local keep = {}
local slot, made = 0, 0
for round = 1, 2800 do
  for i = 1, 100 do
    local t = {i, i, i, i, i, i, i, i}
    t.name = "item " .. i .. " of round " .. round
    t.get = function() return t end
    slot = slot % 512 + 1
    keep[slot] = t
    if frame > 0 then
      made = made + 1
      if made == frame then
        made = 0
        yield()
      end
    end
  end
end
local alive = 0
for _, t in pairs(keep) do
  if t.get() == t then alive = alive + 1 end
end
print("alive", alive)
