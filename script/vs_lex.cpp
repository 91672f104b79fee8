// The lexer's reserved words and token names.
#include "vs_lex.h"

#include "vs_gc.h"
#include "vs_string.h"

const char *const luaX_tokens[] = {
    "and",  "break", "do",     "else",   "elseif", "end",    "false",     "for",
    "function", "goto", "if",  "in",     "local",  "nil",    "not",       "or",
    "repeat", "return", "then", "true",  "until",  "while",  "..",        "...",
    "==",   ">=",    "<=",     "~=",     "::",     "<eof>",  "<number>",  "<name>",
    "<string>", "<<", ">>",    ">>>",    "<<>",    ">><",    "^^",        "@@",
};
static_assert(sizeof(luaX_tokens) / sizeof(luaX_tokens[0]) == TK_ATAT - FIRST_RESERVED + 1,
              "a name for every token");

void luaX_init(lua_State *L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString *ts = luaS_new(L, luaX_tokens[i]);
    luaS_fix(ts);  // reserved words are never collected
    ts->extra = cast_byte(i + 1);
  }
}
