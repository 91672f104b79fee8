-- vorn-5
-- the head cart's place holder
-- (the game of this container comes later)
function _draw()
 cls(1)
 print("vorn-5", 52, 50, 7)
 print("no game in this player yet", 12, 62, 6)
end
