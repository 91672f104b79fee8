-- particles with gravity, drawn as circles
parts = {}
gravity = 0.1

function spawn(x, y)
  for i = 1, 8 do
    local p = {x = x, y = y, dx = rnd(2) - 1, dy = -rnd(2), life = 30}
    add(parts, p)
  end
end

function _update()
  if (#parts < 40) spawn(64, 64)
  for p in all(parts) do
    p.dy += gravity
    p.x += p.dx p.y += p.dy
    p.life -= 1
    if (p.life <= 0) del(parts, p)
  end
end

function _draw()
  cls(1)
  for p in all(parts) do
    local r = p.life / 10
    circfill(p.x, p.y, r, 8 + p.life % 4)
  end
  ?#parts
end
