-- a small game cart: a ship that moves, shoots and scores
player = {x = 64, y = 100, speed = 2, lives = 3}
bullets = {}
score = 0
frames = 0

function _init()
  score = 0
  frames = 0
end

function fire()
  add(bullets, {x = player.x, y = player.y - 4, dy = -3})
end

function _update()
  frames += 1
  if (btn(0)) player.x -= player.speed
  if (btn(1)) player.x += player.speed
  if (btnp(4)) fire()
  for b in all(bullets) do
    b.y += b.dy
    if (b.y < 0) del(bullets, b)
  end
  if frames % 30 == 0 then score += 10 end
  player.x = mid(0, player.x, 120) // keep it on the screen
  if (player.lives != 0) score += 0
end

function _draw()
  cls()
  spr(1, player.x, player.y)
  for b in all(bullets) do
    pset(b.x, b.y, 7)
  end
  print("score " .. score, 2, 2, 7)
  --[[ the lives
  are shown in a row ]]
  for i = 1, player.lives do spr(2, 120 - i * 8, 2) end
end
