// The lexer (module luaX_): turns the text of a chunk into tokens.
//
// A token is a code (an int) and, for numbers, names and strings, a value.
// Codes below 256 are single characters; from FIRST_RESERVED on come the
// reserved words (in alphabetical order), the multi-character operators,
// the end of input and the three kinds with values, then the console's
// shift, rotate and exclusive-or operators.
//
// The parser reads one current token and may look one token ahead (table
// constructors, to tell "name = value" from a list item). Strings met while
// scanning are interned and anchored in the constant table of the function
// being parsed, so the collector keeps them until that function is done.
#pragma once
#include "vs_object.h"
#include "vs_stream.h"

enum { FIRST_RESERVED = 257 };

enum RESERVED {
  // reserved words, alphabetical; each interned word keeps its index + 1
  // in the string's extra byte
  TK_AND = FIRST_RESERVED, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE,
  TK_FOR, TK_FUNCTION, TK_GOTO, TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR,
  TK_REPEAT, TK_RETURN, TK_THEN, TK_TRUE, TK_UNTIL, TK_WHILE,
  // .. ... == >= <= ~= ::
  TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_DBCOLON,
  // end of input, then the tokens that carry a value
  TK_EOS, TK_NUMBER, TK_NAME, TK_STRING,
  // << >> >>> <<> >>< ^^, and @@, which is only a printable form
  TK_SHL, TK_SHR, TK_LSHR, TK_ROTL, TK_ROTR, TK_XOR, TK_ATAT,
};
enum { NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1 };
static_assert(NUM_RESERVED == 22 && TK_EOS == 286 && TK_STRING == 289 && TK_ATAT == 296,
              "token codes");

// Texts of the codes from FIRST_RESERVED to TK_ATAT.
extern const char *const luaX_tokens[];

struct FuncState;
struct Dyndata;

union SemInfo {
  lua_Number r;  // TK_NUMBER: the raw 16.16 value
  TString *ts;   // TK_NAME, TK_STRING
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct LexState {
  int current;      // the character under the scanner (EOZ at the end)
  int linenumber;   // line of that character
  int lastline;     // line where the last consumed token ended
  Token t;          // the current token
  Token lookahead;  // the token after it, once scanned (else TK_EOS)
  FuncState *fs;    // the function being parsed (owns the anchoring table)
  lua_State *L;
  ZIO *z;           // the input
  Mbuffer *buff;    // the characters of the token being scanned
  Dyndata *dyd;     // the parser's shared lists
  TString *source;  // chunk name, for messages
  TString *envn;    // the name "_ENV"
  char decpoint;    // the decimal point: always '.'
  // Names scanned lately, by a hash of their text. Each is anchored in the
  // constant table of an open function, so a name found here skips the
  // string table and its anchoring; luaX_unanchor empties it when a
  // function's table goes.
  TString *recent[128];
};

// Interns the reserved words and fixes them (never collected).
void luaX_init(lua_State *L);
// Starts scanning z: line 1, nothing looked ahead, a token buffer of 32
// bytes. firstchar is the first character of the input, already read.
void luaX_setinput(lua_State *L, LexState *lx, ZIO *z, TString *source, int firstchar);
// The interned string of str[0..l), anchored in lx->fs's constant table.
TString *luaX_newstring(LexState *lx, const char *str, size_t l);
// The constant table of the function being parsed is about to go: names
// anchored only there must be anchored anew when they come again.
void luaX_unanchor(LexState *lx);
// Consumes the current token: the look-ahead one becomes current, or the
// next one is scanned.
void luaX_next(LexState *lx);
// Scans the token after the current one (once) and returns its code.
int luaX_lookahead(LexState *lx);
// Raises msg as a syntax error "near" the current token.
[[noreturn]] void luaX_syntaxerror(LexState *lx, const char *msg);
// The printable form of a token code (pushed on the stack when it is built).
const char *luaX_token2str(LexState *lx, int token);
