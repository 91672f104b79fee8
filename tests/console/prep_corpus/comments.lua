-- line comments, "//" comments and long comments over several lines
local a = 1 // a comment after code
// a whole line of comment
local b = 2 -- the other kind
--[[ a long comment
over three
lines ]] local c = 3
--[[ nested [[ brackets ]] in a comment
still the comment ]] c += 1
local d = 4 --[[ short ]] + 1
-- a += 1 and a != 2 inside comments are not rewritten
// neither is ?a here
print(a, b, c, d)
