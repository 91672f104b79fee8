-- vmtool-args: --budget 100 --slices 4 --stats
local a = 0 while true do a = a + 1 end
