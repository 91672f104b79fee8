#!/usr/bin/env lua first line skipped
local a, b = ...
chunk_runs = (chunk_runs or 0) + 1
return "chunk", a, b, 3
