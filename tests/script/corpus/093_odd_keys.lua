-- string keys with spaces, quotes and bytes that are no names
local t = {["a key"] = 1, ["x.y"] = 2, ["\"q\""] = 3, [ [[long key]] ] = 4, [""] = 5}
print(t["a key"], t["x.y"], t['"q"'], t["long key"], t[""])
t["end"] = "reserved"
t["nil"] = false
print(t["end"], t["nil"])
local k = "dyn" .. "amic"
t[k] = 6
print(t.dynamic)
