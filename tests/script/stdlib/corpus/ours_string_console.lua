-- The console's format over 16.16 numbers, its letter bytes, the
-- matcher's limits and the chunk header.
print(string.format("%5.2f|%.16f|%g|%5.1f", 1.5, 0x0.0001, 0x0.1999, 32767.99998))
print(string.format("%e|%d|%i|%x|%X|%o|%u", -2.5, -2.5, 2.9, -1, -2, -1, -1))
print(string.format("%d %d %x", 32767.99998, -32768, 0.5), string.format("%.3f", -0.0001))
print(pcall(function() return string.format("%10.123f", 1) end))
print(pcall(function() return string.format("%------d", 1) end))
print(pcall(function() return string.format("%a", 1) end))
print(pcall(function() return string.format("%A", 1) end))
local bytes = string.char(0x80, 0x81, 0x82, 0x83, 0x84, 0x85)
print(string.match(bytes, "%a+") == bytes, string.match(bytes, "%l+") == bytes, string.match(bytes, "%w+") == bytes)
for _, cl in ipairs({"%A", "%u", "%d", "%c", "%C", "%p", "%s", "%L", "%W", "%x", "%g", "%G", "%S", "%D"}) do
  print(cl, string.find(bytes, cl))
end
print(string.find("\30", "%c"), string.find("\31", "%a"), string.find("\30\31", "%l+"), string.find("\29", "%c"))
print(string.find(bytes, "."), string.match(bytes, "[\128-\255]+") == bytes, string.find(bytes, "[^\128]"))
print(string.find(bytes, "%\128"), string.find("\128", "[%\128]"), string.find(bytes, "\130"))
print(string.find(bytes, "[%a]"), string.find(bytes, "[%A]"), string.find(bytes, "[^%d]"))
print(string.upper(bytes) == bytes, string.lower("\30A\200") == "\30a\200")
print(string.format("%q", "\30\31\128"))
for w in string.gmatch("ab\128cd ef", "%a+") do print(w == "ab\128cd" and "joined" or w) end
-- the limits
print(pcall(string.find, string.rep("a", 250), string.rep("a?", 250)))
print(pcall(string.find, string.rep(string.rep("a", 100), 100), string.rep("a*", 30) .. "b"))
print(pcall(string.gsub, string.rep(string.rep("a", 100), 100), string.rep("a*", 30) .. "b", ""))
print(pcall(function() for w in string.gmatch(string.rep("a", 5000), string.rep("a-", 20) .. "b") do end end))
print(pcall(string.find, "abab", "(a)(b)%3"))
print(pcall(string.gsub, "abc", "(a)", "%2"))
-- the chunk header
print(string.byte(string.dump(function() end), 1, 18))
