-- Subjects past 32,767 bytes: lengths, positions and counts wrap as
-- integers do; bytes past 32,767 are reached from the end.
local long = string.rep(string.rep("a", 200), 200)
print(string.len(long), #long, string.byte(long, -1), string.byte(long, 32767))
print(string.sub(long, 32767, 32768) == "", string.len(string.sub(long, -7233)), string.len(string.sub(long, 32767, -1)))
local count = 0
for w in string.gmatch(long .. "END", "END") do count = count + 1 end
print(count)
count = 0
for w in string.gmatch(long, "a") do count = count + 1 end
print(count)
local changed, subs = string.gsub(long, "a", "b")
print(string.len(changed), string.sub(changed, -3), subs, string.find(changed, "a"))
print(string.find(long .. "x", "x"), string.find(long, "ab"), string.len(string.gsub(long, "aa", "a")))
print(string.find(long .. "xy", "x(y)"))
print(string.len(string.rep("ab", 20000)), string.len(string.rep("ab", 16384, ",")))
print(string.len(string.format("%s", long)), string.len(string.reverse(long)), string.len(string.upper(long)))
local pos = {}
for p in string.gmatch(long .. "b", "()b") do pos[#pos + 1] = p end
print(#pos, pos[1])
