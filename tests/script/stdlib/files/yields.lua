-- Run by dofile inside a coroutine: yields across dofile.
local got = coroutine.yield("from file")
return got .. "!"
