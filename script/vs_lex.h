// The lexer's reserved words and token codes (module luaX_).
#pragma once
#include "vs_object.h"

enum { FIRST_RESERVED = 257 };

enum RESERVED {
  // reserved words, in this order
  TK_AND = FIRST_RESERVED, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE,
  TK_FOR, TK_FUNCTION, TK_GOTO, TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR,
  TK_REPEAT, TK_RETURN, TK_THEN, TK_TRUE, TK_UNTIL, TK_WHILE,
  // other multi-character tokens
  TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_DBCOLON, TK_EOS,
  TK_NUMBER, TK_NAME, TK_STRING,
  TK_SHL, TK_SHR, TK_LSHR, TK_ROTL, TK_ROTR, TK_XOR, TK_ATAT,
};
enum { NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1 };
static_assert(NUM_RESERVED == 22 && TK_EOS == 286 && TK_ATAT == 296, "token codes");

// Printable forms of the tokens from FIRST_RESERVED on.
extern const char *const luaX_tokens[];
// Interns the reserved words (fixed, each with its index + 1 in extra).
void luaX_init(lua_State *L);
