-- a small frame loop over entities, as a cart would run it
local entities = {}
local function spawn(x, y, dx, dy)
  entities[#entities + 1] = {x = x, y = y, dx = dx, dy = dy, alive = true}
end
local function update()
  for _, e in ipairs(entities) do
    if e.alive then
      e.x, e.y = e.x + e.dx, e.y + e.dy
      if e.x < 0 or e.x > 127 then e.dx = -e.dx end
      if e.y < 0 or e.y > 127 then e.alive = false end
    end
  end
end
local function draw()
  local alive, sx, sy = 0, 0, 0
  for _, e in ipairs(entities) do
    if e.alive then alive = alive + 1; sx = sx + e.x; sy = sy + e.y end
  end
  return alive, sx, sy
end
spawn(10, 10, 3, 2); spawn(120, 60, 4, -5); spawn(64, 64, -2, 7)
for frame = 1, 30 do
  update()
  if frame % 10 == 0 then print(frame, draw()) end
end
