-- A pattern that backtracks without end: the matcher's step budget stops it.
local s = string.rep(string.rep("a", 100), 100)  -- 10,000 bytes
for i = 1, COUNT do
  local ok, msg = pcall(string.find, s, string.rep("a*", 30) .. "b")
  assert(not ok and msg == "pattern too complex")
end
