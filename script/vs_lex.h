// The lexer (module luaX_): token codes, reserved words and the scanner
// that turns chunk text into tokens for the parser.
#pragma once
#include "vs_object.h"
#include "vs_stream.h"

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

struct FuncState;
struct Dyndata;

// The semantic value of a token.
union SemInfo {
  lua_Number r;  // numbers
  TString *ts;   // names and strings
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct LexState {
  int current;          // current character (EOZ at the end)
  int linenumber;       // line of the current character
  int lastline;         // line of the last token consumed
  Token t;              // current token
  Token lookahead;      // look-ahead token (TK_EOS when there is none)
  FuncState *fs;        // the function being parsed
  lua_State *L;
  ZIO *z;               // input stream
  Mbuffer *buff;        // token buffer
  Dyndata *dyd;         // the parser's lists
  TString *source;      // chunk name
  TString *envn;        // "_ENV"
  char decpoint;        // decimal point ('.')
};

// Interns the reserved words (fixed, each with its index + 1 in extra).
void luaX_init(lua_State *L);
void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source, int firstchar);
// Interns a string and anchors it in the constant table of ls->fs.
TString *luaX_newstring(LexState *ls, const char *str, size_t l);
void luaX_next(LexState *ls);
int luaX_lookahead(LexState *ls);
// Raises msg as a syntax error near the current token.
[[noreturn]] void luaX_syntaxerror(LexState *ls, const char *msg);
// The printable form of a token (pushed on the stack).
const char *luaX_token2str(LexState *ls, int token);
