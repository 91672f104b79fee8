-- Every call passes on all it got and one value more.
local function relay(...) return relay(1, ...) end
relay()
