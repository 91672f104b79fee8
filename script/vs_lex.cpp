// The lexer. One token of look-ahead; names and strings are interned and
// anchored in the constant table of the function being parsed, so that
// they live until it is compiled.
//
// The console's additions: the operators << >> >>> <<> >>< ^^, every byte
// from 0x80 up and the bytes 0x1e and 0x1f as name characters, the string
// escapes \* \# \- \| \+ \^ (the bytes 1-6), numerals read as 16.16 values
// (hexadecimal and binary ones may have fraction digits).
#include "vs_lex.h"

#include <cstring>

#include "vs_do.h"
#include "vs_gc.h"
#include "vs_parser.h"
#include "vs_string.h"
#include "vs_table.h"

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

namespace {

// Name characters: ASCII letters, '_', the glyph bytes 0x80-0xff and the
// bytes 0x1e and 0x1f; digits continue a name.
inline bool lislalpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80 ||
         c == 0x1e || c == 0x1f;
}
inline bool lislalnum(int c) { return lislalpha(c) || vs_isdigit(c); }

inline void next(LexState *ls) { ls->current = zgetc(ls->z); }
inline bool currIsNewline(LexState *ls) { return ls->current == '\n' || ls->current == '\r'; }

[[noreturn]] void lexerror(LexState *ls, const char *msg, int token);

void save(LexState *ls, int c) {
  Mbuffer *b = ls->buff;
  if (luaZ_bufflen(b) + 1 > luaZ_sizebuffer(b)) {
    if (luaZ_sizebuffer(b) >= MAX_SIZET / 2) lexerror(ls, "lexical element too long", 0);
    luaZ_resizebuffer(ls->L, b, luaZ_sizebuffer(b) * 2);
  }
  b->buffer[luaZ_bufflen(b)] = char(c);
  b->n++;
}

inline void save_and_next(LexState *ls) {
  save(ls, ls->current);
  next(ls);
}

// The text of a token for "near": what was collected for names, strings
// and numbers, the printable form for the rest.
const char *txtToken(LexState *ls, int token) {
  switch (token) {
    case TK_NAME:
    case TK_STRING:
    case TK_NUMBER:
      save(ls, '\0');
      return luaO_pushfstring(ls->L, "'%s'", luaZ_buffer(ls->buff));
    default:
      return luaX_token2str(ls, token);
  }
}

void lexerror(LexState *ls, const char *msg, int token) {
  char buff[LUA_IDSIZE];
  luaO_chunkid(buff, getstr(ls->source), LUA_IDSIZE);
  msg = luaO_pushfstring(ls->L, "%s:%d: %s", buff, fx_from_int(ls->linenumber), msg);
  if (token) luaO_pushfstring(ls->L, "%s near %s", msg, txtToken(ls, token));
  luaD_throw(ls->L, LUA_ERRSYNTAX);
}

// Skips "\n", "\r", "\n\r" or "\r\n" and counts the line.
void inclinenumber(LexState *ls) {
  int old = ls->current;
  lua_assert(currIsNewline(ls));
  next(ls);
  if (currIsNewline(ls) && ls->current != old) next(ls);
  if (++ls->linenumber >= MAX_INT) luaX_syntaxerror(ls, "chunk has too many lines");
}

// Saves and skips the current character when it is in set.
bool check_next(LexState *ls, const char *set) {
  if (ls->current == '\0' || ls->current == EOZ || std::strchr(set, ls->current) == nullptr)
    return false;
  save_and_next(ls);
  return true;
}

void read_numeral(LexState *ls, SemInfo *seminfo) {
  const char *expo = "Ee";
  int first = ls->current;
  lua_assert(vs_isdigit(ls->current));
  save_and_next(ls);
  if (first == '0' && check_next(ls, "Xx")) expo = "Pp";
  for (;;) {
    if (check_next(ls, expo)) check_next(ls, "+-");  // exponent and its sign
    if (vs_isxdigit(ls->current) || ls->current == '.')
      save_and_next(ls);
    else
      break;
  }
  save(ls, '\0');
  // The number reader decides what is valid (it takes the 'b' of binary
  // numerals, collected as a hex digit, and refuses hex exponents). The
  // decimal point is always '.': the process never leaves the "C" locale.
  if (!luaO_str2d(luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff) - 1, &seminfo->r))
    lexerror(ls, "malformed number", TK_NUMBER);
}

// Reads "[=*[" or "]=*]" and returns the count of '='; when the second
// bracket is missing, returns -(count) - 1.
int skip_sep(LexState *ls) {
  int count = 0;
  int s = ls->current;
  lua_assert(s == '[' || s == ']');
  save_and_next(ls);
  while (ls->current == '=') {
    save_and_next(ls);
    count++;
  }
  return (ls->current == s) ? count : (-count) - 1;
}

void read_long_string(LexState *ls, SemInfo *seminfo, int sep) {
  save_and_next(ls);  // the second '['
  if (currIsNewline(ls)) inclinenumber(ls);  // a first newline is dropped
  for (;;) {
    switch (ls->current) {
      case EOZ:
        lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case ']':
        if (skip_sep(ls) == sep) {
          save_and_next(ls);  // the second ']'
          goto endloop;
        }
        break;
      case '\n':
      case '\r':
        save(ls, '\n');
        inclinenumber(ls);
        if (!seminfo) luaZ_resetbuffer(ls->buff);  // comments keep nothing
        break;
      default:
        if (seminfo)
          save_and_next(ls);
        else
          next(ls);
    }
  }
endloop:
  if (seminfo)
    seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + (2 + sep),
                                 luaZ_bufflen(ls->buff) - 2 * (2 + sep));
}

// An escape error shows the backslash and the characters read for it.
[[noreturn]] void escerror(LexState *ls, const int *c, int n, const char *msg) {
  luaZ_resetbuffer(ls->buff);
  save(ls, '\\');
  for (int i = 0; i < n && c[i] != EOZ; i++) save(ls, c[i]);
  lexerror(ls, msg, TK_STRING);
}

int readhexaesc(LexState *ls) {
  int c[3];
  int r = 0;
  c[0] = 'x';
  for (int i = 1; i < 3; i++) {  // exactly two hex digits
    next(ls);
    c[i] = ls->current;
    if (!vs_isxdigit(c[i])) escerror(ls, c, i + 1, "hexadecimal digit expected");
    r = (r << 4) + luaO_hexavalue(c[i]);
  }
  return r;
}

int readdecesc(LexState *ls) {
  int c[3];
  int r = 0;
  int i;
  for (i = 0; i < 3 && vs_isdigit(ls->current); i++) {  // up to three digits
    c[i] = ls->current;
    r = 10 * r + c[i] - '0';
    next(ls);
  }
  if (r > 255) escerror(ls, c, i, "decimal escape too large");
  return r;
}

void read_string(LexState *ls, int del, SemInfo *seminfo) {
  save_and_next(ls);  // the delimiter stays for error messages
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
        lexerror(ls, "unfinished string", TK_EOS);
      case '\n':
      case '\r':
        lexerror(ls, "unfinished string", TK_STRING);
      case '\\': {
        int c;
        next(ls);  // the backslash is not kept
        switch (ls->current) {
          case 'a': c = '\a'; goto read_save;
          case 'b': c = '\b'; goto read_save;
          case 'f': c = '\f'; goto read_save;
          case 'n': c = '\n'; goto read_save;
          case 'r': c = '\r'; goto read_save;
          case 't': c = '\t'; goto read_save;
          case 'v': c = '\v'; goto read_save;
          // the console's one-character escapes for the bytes 1-6
          case '*': c = 1; goto read_save;
          case '#': c = 2; goto read_save;
          case '-': c = 3; goto read_save;
          case '|': c = 4; goto read_save;
          case '+': c = 5; goto read_save;
          case '^': c = 6; goto read_save;
          case 'x': c = readhexaesc(ls); goto read_save;
          case '\n':
          case '\r':
            inclinenumber(ls);
            c = '\n';
            goto only_save;
          case '\\':
          case '"':
          case '\'':
            c = ls->current;
            goto read_save;
          case EOZ: goto no_save;  // "unfinished string" on the next round
          case 'z': {  // skip the white space that follows
            next(ls);
            while (vs_isspace(ls->current)) {
              if (currIsNewline(ls))
                inclinenumber(ls);
              else
                next(ls);
            }
            goto no_save;
          }
          default: {
            if (!vs_isdigit(ls->current)) escerror(ls, &ls->current, 1, "invalid escape sequence");
            c = readdecesc(ls);
            goto only_save;
          }
        }
      read_save:
        next(ls);
      only_save:
        save(ls, c);
      no_save:
        break;
      }
      default:
        save_and_next(ls);
    }
  }
  save_and_next(ls);  // the closing delimiter
  seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + 1, luaZ_bufflen(ls->buff) - 2);
}

int llex(LexState *ls, SemInfo *seminfo) {
  luaZ_resetbuffer(ls->buff);
  for (;;) {
    switch (ls->current) {
      case '\n':
      case '\r':
        inclinenumber(ls);
        break;
      case ' ':
      case '\f':
      case '\t':
      case '\v':
        next(ls);
        break;
      case '-': {
        next(ls);
        if (ls->current != '-') return '-';
        next(ls);  // a comment
        if (ls->current == '[') {
          int sep = skip_sep(ls);
          luaZ_resetbuffer(ls->buff);
          if (sep >= 0) {  // a long comment
            read_long_string(ls, nullptr, sep);
            luaZ_resetbuffer(ls->buff);
            break;
          }
        }
        while (!currIsNewline(ls) && ls->current != EOZ) next(ls);  // to the end of the line
        break;
      }
      case '[': {
        int sep = skip_sep(ls);
        if (sep >= 0) {
          read_long_string(ls, seminfo, sep);
          return TK_STRING;
        }
        if (sep == -1) return '[';
        lexerror(ls, "invalid long string delimiter", TK_STRING);
      }
      case '=':
        next(ls);
        if (ls->current != '=') return '=';
        next(ls);
        return TK_EQ;
      case '<':
        next(ls);
        if (ls->current == '<') {
          next(ls);
          if (ls->current != '>') return TK_SHL;
          next(ls);
          return TK_ROTL;
        }
        if (ls->current != '=') return '<';
        next(ls);
        return TK_LE;
      case '>':
        next(ls);
        if (ls->current == '>') {
          next(ls);
          if (ls->current == '<') {
            next(ls);
            return TK_ROTR;
          }
          if (ls->current == '>') {
            next(ls);
            return TK_LSHR;
          }
          return TK_SHR;
        }
        if (ls->current != '=') return '>';
        next(ls);
        return TK_GE;
      case '^':
        next(ls);
        if (ls->current != '^') return '^';
        next(ls);
        return TK_XOR;
      case '~':
        next(ls);
        if (ls->current != '=') return '~';
        next(ls);
        return TK_NE;
      case ':':
        next(ls);
        if (ls->current != ':') return ':';
        next(ls);
        return TK_DBCOLON;
      case '"':
      case '\'':
        read_string(ls, ls->current, seminfo);
        return TK_STRING;
      case '.':
        save_and_next(ls);
        if (check_next(ls, ".")) {
          if (check_next(ls, ".")) return TK_DOTS;
          return TK_CONCAT;
        }
        if (!vs_isdigit(ls->current)) return '.';
        read_numeral(ls, seminfo);
        return TK_NUMBER;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        read_numeral(ls, seminfo);
        return TK_NUMBER;
      case EOZ:
        return TK_EOS;
      default: {
        if (lislalpha(ls->current)) {  // a name or a reserved word
          do {
            save_and_next(ls);
          } while (lislalnum(ls->current));
          TString *ts = luaX_newstring(ls, luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff));
          seminfo->ts = ts;
          if (isreserved(ts)) return ts->extra - 1 + FIRST_RESERVED;
          return TK_NAME;
        }
        int c = ls->current;  // a single-character token ('@' among them)
        next(ls);
        return c;
      }
    }
  }
}

}  // namespace

const char *luaX_token2str(LexState *ls, int token) {
  if (token < FIRST_RESERVED) {
    // Every single character is shown quoted, control characters too.
    lua_assert(token == int(static_cast<unsigned char>(token)));
    return luaO_pushfstring(ls->L, "'%c'", token);
  }
  const char *s = luaX_tokens[token - FIRST_RESERVED];
  if (token < TK_EOS || token >= TK_SHL) return luaO_pushfstring(ls->L, "'%s'", s);
  return s;  // <eof>, <number>, <name>, <string>
}

void luaX_syntaxerror(LexState *ls, const char *msg) { lexerror(ls, msg, ls->t.token); }

TString *luaX_newstring(LexState *ls, const char *str, size_t l) {
  lua_State *L = ls->L;
  TString *ts = luaS_newlstr(L, str, l);
  setsvalue2s(L, L->top++, ts);  // anchored while the table may grow
  TValue *o = luaH_set(L, ls->fs->h, L->top - 1);
  if (ttisnil(o)) {  // not in the table yet: t[string] = true
    setbvalue(o, 1);
    luaC_checkGC(L);
  } else {  // the string is there: use the key object (one per long text)
    ts = rawtsvalue(&reinterpret_cast<Node *>(o)->i_key);
  }
  L->top--;
  return ts;
}

void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source, int firstchar) {
  ls->decpoint = '.';
  ls->L = L;
  ls->current = firstchar;
  ls->lookahead.token = TK_EOS;  // no look-ahead token
  ls->z = z;
  ls->fs = nullptr;
  ls->linenumber = 1;
  ls->lastline = 1;
  ls->source = source;
  ls->envn = luaS_new(L, "_ENV");
  luaS_fix(ls->envn);  // never collected
  luaZ_resizebuffer(ls->L, ls->buff, LUA_MINBUFFER);
}

void luaX_next(LexState *ls) {
  ls->lastline = ls->linenumber;
  if (ls->lookahead.token != TK_EOS) {  // a look-ahead token is waiting
    ls->t = ls->lookahead;
    ls->lookahead.token = TK_EOS;
  } else {
    ls->t.token = llex(ls, &ls->t.seminfo);
  }
}

int luaX_lookahead(LexState *ls) {
  lua_assert(ls->lookahead.token == TK_EOS);
  ls->lookahead.token = llex(ls, &ls->lookahead.seminfo);
  return ls->lookahead.token;
}
