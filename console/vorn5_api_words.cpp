/*
 * Keeps the script API names in one constant table and feeds them, in table order, to the
 * tokenizer's name list.
 */
#include "vorn5_api_words.h"

#include "vorn5_tokenizer.h"

// The bound must change together with the entries: one name too many fails to compile, but one too
// few leaves a null pointer at the end, which the loop below would pass on as a name.
const char *const vorn5_api_words[VORN5_API_WORD_COUNT] = {
    "deli", "add", "del", "count", "flip", "reset", "camera", "clip", "cls", "ls", "pset", "pget", "color",
    "print", "printh", "tostr", "cursor", "tonum", "spr", "sspr", "rect", "rectfill", "circ", "circfill",
    "oval", "ovalfill", "line", "tline", "pal", "palt", "fillp", "mapdraw", "map", "mget", "mset", "fget",
    "fset", "sget", "sset", "music", "sfx", "serial", "memcpy", "memset", "reload", "cstore", "rnd", "srand",
    "ceil", "sgn", "abs", "mid", "cos", "sin", "sqrt", "atan2", "bnot", "flr", "band", "bor", "bxor", "shl",
    "shr", "lshr", "rotl", "rotr", "min", "max", "peek", "peek2", "peek4", "poke", "poke2", "poke4", "load",
    "run", "stop", "time", "login", "logout", "forumreq", "scoresub", "extcmd", "set_draw_slice", "btn",
    "btnp", "cartdata", "dget", "dset", "stat", "sub", "chr", "ord", "split", "type", "next", "inext",
    "setmetatable", "getmetatable", "rawequal", "rawlen", "rawget", "rawset", "assert", "cocreate",
    "coresume", "yield", "costatus", "unpack", "pack", "select",
};

void vorn5_add_all_api_words() {
  // Has to run before the loop, since emptying the list afterwards would discard the names just
  // added.
  init_api_function_names();
  for (const char *word : vorn5_api_words) add_api_function_name(word);
}
