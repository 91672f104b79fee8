// The scanner.
//
// State: lx->current is the character after the last one consumed and the
// stream holds the rest. When a token scan starts the buffer is emptied;
// from then on it holds what the scan collected: the text of a name or a
// numeral, or a string with its delimiters and its escapes decoded. Error
// messages quote that text ("near '...'"), also when the scan stops half
// way.
//
// Speed: most characters of a chunk sit in runs (blanks, the body of a
// name, the rest of a comment line, the plain part of a string). Those
// runs are consumed straight from the stream's current block instead of a
// character at a time; a run that reaches the end of the block carries on
// in the next one.
#include "vs_lex.h"

#include <cstddef>
#include <cstring>

#include "vs_do.h"
#include "vs_gc.h"
#include "vs_parser.h"
#include "vs_string.h"
#include "vs_table.h"

const char *const luaX_tokens[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
    "..", "...", "==", ">=", "<=", "~=", "::", "<eof>", "<number>", "<name>", "<string>",
    "<<", ">>", ">>>", "<<>", ">><", "^^", "@@",
};
static_assert(sizeof(luaX_tokens) / sizeof(luaX_tokens[0]) == TK_ATAT - FIRST_RESERVED + 1,
              "one text per token");

namespace {

// ---- character classes ----

enum : lu_byte {
  CH_NAME = 1,    // starts or continues a name: letters, '_', 0x80-0xff, 0x1e, 0x1f
  CH_DIGIT = 2,   // 0-9
  CH_XDIGIT = 4,  // 0-9, a-f, A-F
  CH_BLANK = 8,   // space, tab, vertical tab, form feed (line ends are apart)
};

// Indexed by character + 1, so that the end of input (EOZ, -1) has a row.
struct CharClasses {
  lu_byte of[257];
};

constexpr CharClasses make_classes() {
  CharClasses t{};
  for (int c = 0; c < 256; c++) {
    int bits = 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || c == '_' || c >= 0x80 || c == 0x1e || c == 0x1f) bits |= CH_NAME;
    if (c >= '0' && c <= '9') bits |= CH_DIGIT | CH_XDIGIT;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= CH_XDIGIT;
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') bits |= CH_BLANK;
    t.of[c + 1] = lu_byte(bits);
  }
  return t;
}
constexpr CharClasses kClasses = make_classes();

inline int classes(int c) { return kClasses.of[c + 1]; }
inline bool is_newline(int c) { return c == '\n' || c == '\r'; }

[[noreturn]] void lexerror(LexState *lx, const char *msg, int token);

// ---- input and buffer ----

inline void advance(LexState *lx) { lx->current = zgetc(lx->z); }

// Makes room for `more` bytes in the token buffer, doubling its size.
void grow_buffer(LexState *lx, size_t more) {
  Mbuffer *b = lx->buff;
  size_t size = luaZ_sizebuffer(b) > 0 ? luaZ_sizebuffer(b) : size_t(LUA_MINBUFFER);
  while (size - luaZ_bufflen(b) < more) {
    if (size >= MAX_SIZET / 2) lexerror(lx, "lexical element too long", 0);
    size *= 2;
  }
  luaZ_resizebuffer(lx->L, b, size);
}

inline void save(LexState *lx, int c) {
  Mbuffer *b = lx->buff;
  if (b->n == b->buffsize) grow_buffer(lx, 1);
  b->buffer[b->n++] = char(c);
}

inline void save_span(LexState *lx, const char *p, size_t n) {
  Mbuffer *b = lx->buff;
  if (b->buffsize - b->n < n) grow_buffer(lx, n);
  std::memcpy(b->buffer + b->n, p, n);
  b->n += n;
}

inline void keep(LexState *lx) {
  save(lx, lx->current);
  advance(lx);
}

// The rest of the current block: [z->p, z->p + z->n).
inline const char *block_end(const ZIO *z) { return z->p + z->n; }
inline void skip_in_block(ZIO *z, const char *to) {
  z->n -= size_t(to - z->p);
  z->p = to;
}

// Consumes a run of blanks.
void skip_blanks(LexState *lx) {
  ZIO *z = lx->z;
  do {
    const char *q = z->p;
    const char *end = block_end(z);
    while (q < end && (classes(static_cast<unsigned char>(*q)) & CH_BLANK)) q++;
    skip_in_block(z, q);
    advance(lx);
  } while (classes(lx->current) & CH_BLANK);
}

// Collects a name: the current character and the name characters and
// digits after it.
void collect_name(LexState *lx) {
  constexpr int kName = CH_NAME | CH_DIGIT;
  ZIO *z = lx->z;
  Mbuffer *b = lx->buff;
  do {
    const char *from = z->p;
    const char *q = from;
    const char *end = block_end(z);
    while (q < end && (classes(static_cast<unsigned char>(*q)) & kName)) q++;
    size_t run = size_t(q - from);
    if (b->buffsize - b->n <= run) grow_buffer(lx, run + 1);
    char *to = b->buffer + b->n;
    to[0] = char(lx->current);
    for (size_t i = 0; i < run; i++) to[i + 1] = from[i];  // names are short
    b->n += run + 1;
    skip_in_block(z, q);
    advance(lx);
  } while (classes(lx->current) & kName);
}

// Consumes characters up to the end of the line (or of the input).
void skip_to_line_end(LexState *lx) {
  ZIO *z = lx->z;
  while (!is_newline(lx->current) && lx->current != EOZ) {
    const char *q = z->p;
    const char *end = block_end(z);
    while (q < end && *q != '\n' && *q != '\r') q++;
    skip_in_block(z, q);
    advance(lx);
  }
}

// At a line end: consumes it ("\n", "\r", "\n\r" or "\r\n") and counts it.
void inclinenumber(LexState *lx) {
  int other_end = lx->current ^ ('\n' ^ '\r');
  advance(lx);
  if (lx->current == other_end) advance(lx);
  if (++lx->linenumber >= MAX_INT) lexerror(lx, "chunk has too many lines", 0);
}

// ---- messages ----

// The token as a message shows it after "near": the collected text for
// tokens with a value, else the printable form.
const char *near_text(LexState *lx, int token) {
  if (token == TK_NAME || token == TK_STRING || token == TK_NUMBER) {
    save(lx, '\0');
    return luaO_pushfstring(lx->L, "'%s'", luaZ_buffer(lx->buff));
  }
  return luaX_token2str(lx, token);
}

// "chunk:line: msg", then " near TOKEN" unless token is 0; a syntax error.
[[noreturn]] void lexerror(LexState *lx, const char *msg, int token) {
  char chunk[LUA_IDSIZE];
  luaO_chunkid(chunk, getstr(lx->source), LUA_IDSIZE);
  const char *text = luaO_pushfstring(lx->L, "%s:%d: %s", chunk, fx_from_int(lx->linenumber), msg);
  if (token != 0) luaO_pushfstring(lx->L, "%s near %s", text, near_text(lx, token));
  luaD_throw(lx->L, LUA_ERRSYNTAX);
}

// An escape error shows the backslash and the n characters read for it.
[[noreturn]] void escerror(LexState *lx, const int *read, int n, const char *msg) {
  luaZ_resetbuffer(lx->buff);
  save(lx, '\\');
  for (int i = 0; i < n && read[i] != EOZ; i++) save(lx, read[i]);
  lexerror(lx, msg, TK_STRING);
}

// ---- long brackets ----

// At '[' or ']': collects it and the '=' signs after it. The level (the
// count of '=') when the same bracket follows, else -(count + 1), so -1
// means a lone bracket.
int skip_sep(LexState *lx) {
  int bracket = lx->current;
  keep(lx);
  int level = 0;
  while (lx->current == '=') {
    keep(lx);
    level++;
  }
  return lx->current == bracket ? level : -level - 1;
}

// At the second '[' of an opening bracket of `level`. A long string
// (seminfo set) keeps its text; a long comment only counts its lines.
void read_long_string(LexState *lx, SemInfo *seminfo, int level) {
  keep(lx);
  if (is_newline(lx->current)) inclinenumber(lx);  // a first line end is not part of it
  ZIO *z = lx->z;
  for (;;) {
    switch (lx->current) {
      case EOZ:
        lexerror(lx, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case ']':
        if (skip_sep(lx) == level) {
          keep(lx);
          if (seminfo) {
            size_t bracket = size_t(2 + level);
            seminfo->ts = luaX_newstring(lx, luaZ_buffer(lx->buff) + bracket,
                                         luaZ_bufflen(lx->buff) - 2 * bracket);
          }
          return;
        }
        break;
      case '\n':
      case '\r':
        save(lx, '\n');
        inclinenumber(lx);
        if (!seminfo) luaZ_resetbuffer(lx->buff);  // a comment needs no text
        break;
      default: {
        // a run of plain characters
        if (seminfo) save(lx, lx->current);
        const char *q = z->p;
        const char *end = block_end(z);
        while (q < end && *q != ']' && *q != '\n' && *q != '\r') q++;
        if (seminfo) save_span(lx, z->p, size_t(q - z->p));
        skip_in_block(z, q);
        advance(lx);
      }
    }
  }
}

// ---- short strings ----

// The byte of a one-character escape, or -1.
int simple_escape(int c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\\': case '"': case '\'': return c;
    // the console's escapes for the bytes 1-6
    case '*': return 1;
    case '#': return 2;
    case '-': return 3;
    case '|': return 4;
    case '+': return 5;
    case '^': return 6;
    default: return -1;
  }
}

// \xXX: exactly two hex digits; leaves the second one current.
int hex_escape(LexState *lx) {
  int read[3] = {'x', 0, 0};
  int value = 0;
  for (int i = 1; i <= 2; i++) {
    advance(lx);
    read[i] = lx->current;
    if (!(classes(read[i]) & CH_XDIGIT)) escerror(lx, read, i + 1, "hexadecimal digit expected");
    value = value * 16 + luaO_hexavalue(read[i]);
  }
  return value;
}

// \ddd: one to three decimal digits, at most 255; leaves the character
// after them current.
int decimal_escape(LexState *lx) {
  int read[3];
  int n = 0;
  int value = 0;
  while (n < 3 && (classes(lx->current) & CH_DIGIT)) {
    read[n++] = lx->current;
    value = value * 10 + (lx->current - '0');
    advance(lx);
  }
  if (value > 255) escerror(lx, read, n, "decimal escape too large");
  return value;
}

// At a backslash inside a short string: decodes the escape into the buffer.
void read_escape(LexState *lx) {
  advance(lx);  // the backslash itself is not kept
  int c = lx->current;
  if (c == EOZ) return;  // the string loop reports the end of input
  if (is_newline(c)) {
    inclinenumber(lx);
    save(lx, '\n');
    return;
  }
  if (c == 'z') {  // skips the white space that follows, line ends included
    advance(lx);
    while (vs_isspace(lx->current)) {
      if (is_newline(lx->current)) inclinenumber(lx);
      else advance(lx);
    }
    return;
  }
  if (classes(c) & CH_DIGIT) {
    save(lx, decimal_escape(lx));
    return;
  }
  int byte = c == 'x' ? hex_escape(lx) : simple_escape(c);
  if (byte < 0) escerror(lx, &c, 1, "invalid escape sequence");
  advance(lx);
  save(lx, byte);
}

void read_quoted(LexState *lx, int quote, SemInfo *seminfo) {
  keep(lx);  // the opening quote stays in the buffer, for messages
  ZIO *z = lx->z;
  for (;;) {
    int c = lx->current;
    if (c == quote) break;
    switch (c) {
      case EOZ:
        lexerror(lx, "unfinished string", TK_EOS);
      case '\n':
      case '\r':
        lexerror(lx, "unfinished string", TK_STRING);
      case '\\':
        read_escape(lx);
        break;
      default: {
        save(lx, c);
        const char *q = z->p;
        const char *end = block_end(z);
        while (q < end && *q != quote && *q != '\\' && *q != '\n' && *q != '\r') q++;
        save_span(lx, z->p, size_t(q - z->p));
        skip_in_block(z, q);
        advance(lx);
      }
    }
  }
  keep(lx);
  seminfo->ts = luaX_newstring(lx, luaZ_buffer(lx->buff) + 1, luaZ_bufflen(lx->buff) - 2);
}

// ---- numerals ----

// The value of a numeral's text (NUL-terminated at len). Whole decimal
// numbers of up to nine digits and hexadecimal integers are read here, with
// exactly the result of luaO_str2d; everything else goes to luaO_str2d.
bool numeral_value(const char *s, size_t len, lua_Number *out) {
  size_t i = 0;
  uint32_t v = 0;
  if (len >= 3 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    for (i = 2; i < len && (classes(static_cast<unsigned char>(s[i])) & CH_XDIGIT); i++)
      v = v * 16 + uint32_t(luaO_hexavalue(static_cast<unsigned char>(s[i])));
  } else if (len <= 9) {
    for (; i < len && (classes(static_cast<unsigned char>(s[i])) & CH_DIGIT); i++)
      v = v * 10 + uint32_t(s[i] - '0');
  }
  if (i == len && len > 0) {
    *out = fx_from_int(v);
    return true;
  }
  return luaO_str2d(s, len, out) != 0;
}

// At a digit (the buffer may hold a leading '.'): collects digits, hex
// letters, points and the exponent with its sign, then converts the lot;
// whether that is a valid numeral is the converter's call.
int read_number(LexState *lx, SemInfo *seminfo) {
  int exponent = 'e';
  if (lx->current == '0') {
    keep(lx);
    if ((lx->current | 0x20) == 'x') {
      keep(lx);
      exponent = 'p';
    }
  }
  for (;;) {
    int c = lx->current;
    if ((c | 0x20) == exponent) {
      keep(lx);
      if (lx->current == '+' || lx->current == '-') keep(lx);
    } else if ((classes(c) & CH_XDIGIT) || c == '.') {
      keep(lx);
    } else {
      break;
    }
  }
  size_t len = luaZ_bufflen(lx->buff);
  save(lx, '\0');
  if (!numeral_value(luaZ_buffer(lx->buff), len, &seminfo->r))
    lexerror(lx, "malformed number", TK_NUMBER);
  return TK_NUMBER;
}

// ---- names and operators ----

// Anchors s in the constant table of the function being parsed (as a key
// whose value is true, until the constant takes the entry over) and returns
// the anchored string: s itself, or for a long string an earlier object of
// the same text that the table already holds.
TString *anchor_string(LexState *lx, TString *s) {
  lua_State *L = lx->L;
  Table *anchors = lx->fs->h;
  TValue key;
  setsvalue(L, &key, s);
  const TValue *slot = s->tt == LUA_TSHRSTR ? luaH_getstr(anchors, s) : luaH_get(anchors, &key);
  if (!ttisnil(slot)) {
    if (s->tt == LUA_TSHRSTR) return s;
    const Node *n = reinterpret_cast<const Node *>(reinterpret_cast<const char *>(slot) -
                                                   offsetof(Node, i_val));
    return rawtsvalue(&n->i_key);
  }
  // A new key: the string sits on the stack while the table may grow.
  setsvalue2s(L, L->top, s);
  incr_top(L);
  setbvalue(luaH_set(L, anchors, L->top - 1), 1);
  L->top--;
  luaC_checkGC(L);
  return s;
}

// The reserved words sharing a first letter are neighbours in the
// alphabetical order: for each letter, the range of their indexes.
struct WordRanges {
  lu_byte first[26], last[26];  // last is one past the range
};

constexpr WordRanges make_word_ranges() {
  WordRanges r{};
  const char initials[NUM_RESERVED + 1] = "abdeeefffgiilnnorrttuw";
  for (int i = NUM_RESERVED - 1; i >= 0; i--) {
    int letter = initials[i] - 'a';
    r.first[letter] = lu_byte(i);
    if (r.last[letter] == 0) r.last[letter] = lu_byte(i + 1);
  }
  return r;
}
constexpr WordRanges kWordRanges = make_word_ranges();

// The token of the reserved word s[0..n), or 0. Checked before interning,
// so a reserved word costs no trip to the string table.
int reserved_token(const char *s, size_t n) {
  int letter = s[0] - 'a';
  if (n < 2 || n > 8 || letter < 0 || letter >= 26) return 0;
  for (int i = kWordRanges.first[letter]; i < kWordRanges.last[letter]; i++) {
    const char *word = luaX_tokens[i];
    size_t k = 1;  // the first letters match
    while (k < n && word[k] == s[k]) k++;
    if (k == n && word[n] == '\0') return FIRST_RESERVED + i;
  }
  return 0;
}

inline unsigned recent_slot(const char *text, size_t len) {
  unsigned h = unsigned(len) * 31u + static_cast<unsigned char>(text[0]) * 7u +
               static_cast<unsigned char>(text[len >> 1]) * 3u +
               static_cast<unsigned char>(text[len - 1]);
  return h & 127u;
}

int read_name(LexState *lx, SemInfo *seminfo) {
  collect_name(lx);
  const char *text = luaZ_buffer(lx->buff);
  size_t len = luaZ_bufflen(lx->buff);
  TString *&recent = lx->recent[recent_slot(text, len)];
  if (recent != nullptr && recent->len == len) {
    const char *known = getstr(recent);
    size_t i = 0;
    while (i < len && known[i] == text[i]) i++;
    if (i == len) {
      seminfo->ts = recent;
      return TK_NAME;
    }
  }
  int word = reserved_token(text, len);  // never kept in recent
  if (word != 0) return word;
  TString *name = anchor_string(lx, luaS_newlstr(lx->L, text, len));
  recent = name;
  seminfo->ts = name;
  return TK_NAME;
}

// The current character alone, or `pair` when `second` follows it.
int single_or_pair(LexState *lx, int second, int pair) {
  int first = lx->current;
  advance(lx);
  if (lx->current != second) return first;
  advance(lx);
  return pair;
}

// < << <<> <=
int read_less(LexState *lx) {
  advance(lx);
  switch (lx->current) {
    case '<':
      advance(lx);
      if (lx->current != '>') return TK_SHL;
      advance(lx);
      return TK_ROTL;
    case '=':
      advance(lx);
      return TK_LE;
    default:
      return '<';
  }
}

// > >> >>< >>> >=
int read_greater(LexState *lx) {
  advance(lx);
  switch (lx->current) {
    case '>':
      advance(lx);
      if (lx->current == '<') {
        advance(lx);
        return TK_ROTR;
      }
      if (lx->current == '>') {
        advance(lx);
        return TK_LSHR;
      }
      return TK_SHR;
    case '=':
      advance(lx);
      return TK_GE;
    default:
      return '>';
  }
}

// . .. ... or a numeral such as .5 (the points are collected).
int read_dots(LexState *lx, SemInfo *seminfo) {
  keep(lx);
  if (lx->current == '.') {
    keep(lx);
    if (lx->current != '.') return TK_CONCAT;
    keep(lx);
    return TK_DOTS;
  }
  if (classes(lx->current) & CH_DIGIT) return read_number(lx, seminfo);
  return '.';
}

// After "--": a long comment at a valid long bracket, else a line comment.
void skip_comment(LexState *lx) {
  if (lx->current == '[') {
    int level = skip_sep(lx);
    luaZ_resetbuffer(lx->buff);
    if (level >= 0) {
      read_long_string(lx, nullptr, level);
      luaZ_resetbuffer(lx->buff);
      return;
    }
  }
  skip_to_line_end(lx);
}

// Scans one token.
int llex(LexState *lx, SemInfo *seminfo) {
  luaZ_resetbuffer(lx->buff);
  for (;;) {
    int c = lx->current;
    switch (c) {
      case '\n':
      case '\r':
        inclinenumber(lx);
        continue;
      case ' ':
      case '\t':
      case '\v':
      case '\f':
        skip_blanks(lx);
        continue;
      case '-':
        advance(lx);
        if (lx->current != '-') return '-';
        advance(lx);
        skip_comment(lx);
        continue;
      case '[': {
        int level = skip_sep(lx);
        if (level >= 0) {
          read_long_string(lx, seminfo, level);
          return TK_STRING;
        }
        if (level != -1) lexerror(lx, "invalid long string delimiter", TK_STRING);
        return '[';
      }
      case '=': return single_or_pair(lx, '=', TK_EQ);
      case '~': return single_or_pair(lx, '=', TK_NE);
      case ':': return single_or_pair(lx, ':', TK_DBCOLON);
      case '^': return single_or_pair(lx, '^', TK_XOR);
      case '<': return read_less(lx);
      case '>': return read_greater(lx);
      case '"':
      case '\'':
        read_quoted(lx, c, seminfo);
        return TK_STRING;
      case '.': return read_dots(lx, seminfo);
      case EOZ: return TK_EOS;
      default:
        if (classes(c) & CH_DIGIT) return read_number(lx, seminfo);
        if (classes(c) & CH_NAME) return read_name(lx, seminfo);
        advance(lx);  // any other character is a token of its own
        return c;
    }
  }
}

}  // namespace

// ---- interface ----

void luaX_init(lua_State *L) {
  for (int word = 0; word < NUM_RESERVED; word++) {
    TString *s = luaS_new(L, luaX_tokens[word]);
    luaS_fix(s);
    s->extra = lu_byte(word + 1);
    lua_assert(reserved_token(luaX_tokens[word], std::strlen(luaX_tokens[word])) ==
               FIRST_RESERVED + word);
  }
}

void luaX_setinput(lua_State *L, LexState *lx, ZIO *z, TString *source, int firstchar) {
  lx->L = L;
  lx->z = z;
  lx->current = firstchar;
  lx->linenumber = 1;
  lx->lastline = 1;
  lx->lookahead.token = TK_EOS;
  lx->t.token = 0;
  lx->fs = nullptr;
  lx->source = source;
  lx->decpoint = '.';
  lx->envn = luaS_newliteral(L, "_ENV");
  luaS_fix(lx->envn);
  luaZ_resizebuffer(L, lx->buff, LUA_MINBUFFER);
  luaX_unanchor(lx);
}

void luaX_unanchor(LexState *lx) {
  for (TString *&name : lx->recent) name = nullptr;
}

TString *luaX_newstring(LexState *lx, const char *str, size_t l) {
  return anchor_string(lx, luaS_newlstr(lx->L, str, l));
}

void luaX_next(LexState *lx) {
  lx->lastline = lx->linenumber;
  Token &ahead = lx->lookahead;
  if (ahead.token == TK_EOS) {
    lx->t.token = llex(lx, &lx->t.seminfo);
    return;
  }
  lx->t = ahead;
  ahead.token = TK_EOS;
}

int luaX_lookahead(LexState *lx) {
  lua_assert(lx->lookahead.token == TK_EOS);
  int code = llex(lx, &lx->lookahead.seminfo);
  lx->lookahead.token = code;
  return code;
}

void luaX_syntaxerror(LexState *lx, const char *msg) { lexerror(lx, msg, lx->t.token); }

const char *luaX_token2str(LexState *lx, int token) {
  if (token < FIRST_RESERVED) return luaO_pushfstring(lx->L, "'%c'", token);
  const char *text = luaX_tokens[token - FIRST_RESERVED];
  // the end of input and the kinds with values print bare
  if (token >= TK_EOS && token <= TK_STRING) return text;
  return luaO_pushfstring(lx->L, "'%s'", text);
}
