// The console tokenizer (see vorn5_tokenizer.h for its invariants).
//
// One token is scanned by scan_token in a fixed order of tests: whitespace,
// the end of the text, comments, names, numbers, newlines, quoted strings,
// "...", "::" and long strings, operators (longest match), include lines,
// and any other single character. Every look at a character past the
// current one is made only after the characters before it were found to be
// something other than the terminating zero, so no scan reads past a text.
#include "vorn5_tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "wexo_core.h"

int32_t tok = 0;
int32_t last_tok = 0;
char ident[VORN5_IDENT_SIZE];

keyword_hash_slot keyword_hash_table[VORN5_KEYWORD_SLOTS];
int init_keyword_hash_table_inited = 0;

char api_function_name[VORN5_API_NAMES_MAX][VORN5_API_NAME_SIZE];
int api_function_names = 0;

namespace {

// The start value the table was built with; names are looked up with it.
int keyword_hash_start = keyword_hash_start_index;

inline uint8_t byte_at(const char *p) { return static_cast<uint8_t>(*p); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

inline int hash_step(int h, char c) {
  int32_t product = int32_t(static_cast<signed char>(c)) * h;  // |product| < 2^21: no overflow
  return int((uint32_t(product) & 0x1fffu) ^ 0x1c62u);
}

// The previous token lets a "-" or "~" in front of a digit join the number:
// after these a sign cannot be a binary operator.
bool sign_may_join_number(int32_t prev) {
  switch (prev) {
    case VTOK_RETURN: case VTOK_UNTIL: case VTOK_ELSEIF: case VTOK_WHILE: case VTOK_IF:
    case VTOK_NOT: case VTOK_AND: case VTOK_OR:
    case '=': case '<': case '>': case '|': case '\\': case '%': case '&': case '^': case '-':
    case '+': case '/': case '*': case '~': case '?': case '(': case ',': case '[': case '{':
    case VTOK_SHL: case VTOK_SHR: case VTOK_LSHR: case VTOK_ROTL: case VTOK_ROTR: case VTOK_XOR:
    case VTOK_LE: case VTOK_GE: case VTOK_NE: case VTOK_EQ: case VTOK_COMPOUND:
      return true;
    default:
      return false;
  }
}

// Copies a token's text into ident, cut to its room.
void keep_ident(const char *from, const char *to) {
  size_t n = size_t(to - from);
  if (n > size_t(VORN5_IDENT_SIZE - 1)) n = VORN5_IDENT_SIZE - 1;
  std::memcpy(ident, from, n);
  ident[n] = '\0';
}

// The position of the newline or zero byte that ends the line at p.
const char *line_end(const char *p) {
  while (*p != '\0' && *p != '\n') p++;
  return p;
}

const char *scan_name(const char *p) {
  const char *start = p;
  int h = keyword_hash_start;
  while (is_alphanum_dat[byte_at(p)]) {
    h = hash_step(h, *p);
    p++;
  }
  keep_ident(start, p);
  tok = VTOK_NAME;
  size_t len = size_t(p - start);
  if (last_tok != '.' && last_tok != ':' && len <= size_t(VORN5_KEYWORD_NAME_MAX)) {
    const keyword_hash_slot &slot = keyword_hash_table[h];
    if (std::strncmp(slot.name, start, len) == 0 && slot.name[len] == '\0') tok = slot.code;
  }
  return p;
}

// Where a number starts at p, the position after its optional sign;
// null when no number starts there.
const char *number_start(const char *p) {
  if (is_digit(p[0])) return p;
  if (p[0] == '.' && is_digit(p[1])) return p;
  if ((p[0] == '-' || p[0] == '~') && sign_may_join_number(last_tok)) {
    if (is_digit(p[1]) || (p[1] == '.' && is_digit(p[2]))) return p + 1;
  }
  return nullptr;
}

const char *scan_number(const char *start, const char *p) {
  if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
    p += 2;
    while (*p == '0' || *p == '1' || *p == '.') p++;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    while (is_hex_digit(*p) || *p == '.') p++;
  } else {
    while (is_digit(*p) || *p == '.') p++;
  }
  keep_ident(start, p);
  tok = VTOK_NUMBER;
  return p;
}

const char *scan_quoted(const char *p) {
  const char *start = p;
  char quote = *p++;
  while (*p != '\0' && *p != quote && *p != '\n') {
    if (*p == '\\' && p[1] != '\0')
      p += 2;
    else
      p++;
  }
  if (*p == quote) p++;
  keep_ident(start, p);
  tok = VTOK_STRING;
  return p;
}

// Operators of two to four characters, longest match; null when the
// character at p starts none (it is then a one-character token).
const char *scan_operator(const char *p) {
  switch (p[0]) {
    case '!':
    case '~':
      if (p[1] == '=') return tok = VTOK_NE, p + 2;
      return nullptr;
    case '%': case '&': case '*': case '+': case '-': case '\\': case '|':
      if (p[1] == '=') return tok = VTOK_COMPOUND, p + 2;
      return nullptr;
    case '/':
      if (p[1] == '=') return tok = VTOK_COMPOUND, p + 2;
      if (p[1] == '/') return tok = VTOK_COMMENT, line_end(p + 2);
      return nullptr;
    case '^':
      if (p[1] == '^') {
        if (p[2] == '=') return tok = VTOK_COMPOUND, p + 3;
        return tok = VTOK_XOR, p + 2;
      }
      if (p[1] == '=') return tok = VTOK_COMPOUND, p + 2;
      return nullptr;
    case '<':
      if (p[1] == '<') {
        if (p[2] == '>') {
          if (p[3] == '=') return tok = VTOK_COMPOUND, p + 4;
          return tok = VTOK_ROTL, p + 3;
        }
        if (p[2] == '=') return tok = VTOK_COMPOUND, p + 3;
        return tok = VTOK_SHL, p + 2;
      }
      if (p[1] == '=') return tok = VTOK_LE, p + 2;
      return nullptr;
    case '>':
      if (p[1] == '>') {
        if (p[2] == '<') {
          if (p[3] == '=') return tok = VTOK_COMPOUND, p + 4;
          return tok = VTOK_ROTR, p + 3;
        }
        if (p[2] == '>') {
          if (p[3] == '=') return tok = VTOK_COMPOUND, p + 4;
          return tok = VTOK_LSHR, p + 3;
        }
        if (p[2] == '=') return tok = VTOK_COMPOUND, p + 3;
        return tok = VTOK_SHR, p + 2;
      }
      if (p[1] == '=') return tok = VTOK_GE, p + 2;
      return nullptr;
    case '=':
      if (p[1] == '=') return tok = VTOK_EQ, p + 2;
      return nullptr;
    case '.':
      if (p[1] == '.') {
        if (p[2] == '=') return tok = VTOK_COMPOUND, p + 3;
        return tok = VTOK_CONCAT, p + 2;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// What a tokenization learned of its text's long brackets. The search
// for the "]]" of a "[[" reads on to the text's end when there is none,
// and a "--[[" comment without one is a line comment, after which the
// tokenization goes on: a text of many such comments would be read to
// its end again for each. The first failed search walks the rest of the
// text once more and keeps, at every position where its walk stepped, the
// nesting depth there and the lowest depth from there on: a later search
// that starts at such a position fails too exactly when the depth never
// falls below its starting depth after it, which is answered at once.
struct bracket_memo {
  const char *from = nullptr;  // the walk's start; null: nothing learned
  const char *end = nullptr;   // the text's end (its zero byte)
  std::vector<int32_t> depth;  // per position from `from`: depth, or kNoStep inside a "[[" or "]]"
  std::vector<int32_t> lowest; // lowest depth at a step from there to the end
};
constexpr int32_t kNoStep = INT32_MIN;
bracket_memo current_memo, kept_memo;
bool last_read_to_end = false;

void learn_brackets(const char *from) {
  bracket_memo &m = current_memo;
  const char *p = from;
  m.depth.clear();
  int32_t d = 0;
  for (;;) {
    m.depth.push_back(d);
    if (*p == '\0') break;
    if ((p[0] == '[' && p[1] == '[') || (p[0] == ']' && p[1] == ']')) {
      d += p[0] == '[' ? 1 : -1;
      m.depth.push_back(kNoStep);
      p += 2;
    } else {
      p++;
    }
  }
  m.lowest.assign(m.depth.size(), 0);
  int32_t low = m.depth.back();
  for (size_t i = m.depth.size(); i-- > 0;) {
    if (m.depth[i] != kNoStep && m.depth[i] < low) low = m.depth[i];
    m.lowest[i] = low;
  }
  m.from = from;
  m.end = p;
}

// find_multiline_end, with what the tokenization learned.
const char *long_bracket_end(const char *position) {
  const bracket_memo &m = current_memo;
  if (m.from != nullptr && position >= m.from && position <= m.end) {
    const size_t at = size_t(position - m.from);
    if (m.depth[at] != kNoStep && m.lowest[at] >= m.depth[at]) return nullptr;
  }
  const char *e = find_multiline_end(position);
  if (e == nullptr && (m.from == nullptr || position < m.from)) learn_brackets(position);
  return e;
}

// Scans one token from p; returns its end.
const char *scan_token(const char *p) {
  if (tok != VTOK_COMMENT && tok != VTOK_NEWLINE) last_tok = tok;
  ident[0] = '\0';
  tok = 0;
  last_read_to_end = false;
  while (*p == 0x08 || *p == '\t' || *p == '\r' || *p == ' ') p++;
  const char c = *p;
  if (c == '\0') {
    tok = VTOK_END_OF_TEXT;
    return p;
  }
  if (c == '-' && p[1] == '-') {
    tok = VTOK_COMMENT;
    if (p[2] == '[' && p[3] == '[') {
      if (const char *e = long_bracket_end(p + 4)) return e;
      last_read_to_end = true;
    }
    return line_end(p + 2);
  }
  if (is_alpha_dat[byte_at(p)]) return scan_name(p);
  if (const char *digits = number_start(p)) return scan_number(p, digits);
  if (c == '\n') {
    tok = VTOK_NEWLINE;
    return p + 1;
  }
  if (c == '"' || c == '\'') return scan_quoted(p);
  if (c == '.' && p[1] == '.' && p[2] == '.') {
    tok = VTOK_DOTS;
    return p + 3;
  }
  if (c == ':' && p[1] == ':') {
    tok = VTOK_DBCOLON;
    return p + 2;
  }
  if (c == '[' && p[1] == '[') {
    const char *e = long_bracket_end(p + 2);
    if (e == nullptr) e = p + std::strlen(p);
    keep_ident(p, e);
    tok = VTOK_STRING;
    return e;
  }
  if (const char *e = scan_operator(p)) return e;
  if (c == '#' && std::strncmp(p, "#include ", 9) == 0) {
    tok = VTOK_INCLUDE;
    return line_end(p);
  }
  tok = byte_at(p);
  return p + 1;
}

}  // namespace

const uint8_t is_alpha_dat[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  // 0x10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,  // 0x50
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,  // 0x70
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xa0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xb0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xc0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xd0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xe0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xf0
};

const uint8_t is_alphanum_dat[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  // 0x10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,  // 0x30
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,  // 0x50
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,  // 0x70
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xa0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xb0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xc0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xd0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xe0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xf0
};

int is_identifier_char(int c) { return c >= 0 && c <= 255 ? is_alpha_dat[c] : 0; }
int is_alphanum(int c) { return c >= 0 && c <= 255 ? is_alphanum_dat[c] : 0; }

int keyword_hash(const char *name, int start) {
  int h = start & 0x1fff;
  for (const char *p = name; *p != '\0'; p++) h = hash_step(h, *p);
  return h;
}

void add_to_keyword_hash_table(const char *name, int32_t code) {
  if (std::strlen(name) > size_t(VORN5_KEYWORD_NAME_MAX)) return;
  keyword_hash_slot &slot = keyword_hash_table[keyword_hash(name, keyword_hash_start)];
  if (slot.name[0] != '\0' || slot.code != 0) {
    // A clash of the fixed name set: the tokenizer would misread one of
    // the two names. This is a build fault, reported as a failure.
    std::printf("keyword hash collision: %s %s\n", slot.name, name);
    std::fflush(stdout);
    wexo_debugf("keyword hash collision: %s %s\n", slot.name, name);
    std::exit(1);
  }
  std::strcpy(slot.name, name);
  slot.code = code;
}

void init_keyword_hash_table(int start) {
  std::memset(keyword_hash_table, 0, sizeof keyword_hash_table);
  keyword_hash_start = start & 0x1fff;
  static const struct {
    const char *name;
    int32_t code;
  } fixed[] = {
      {"function", VTOK_FUNCTION}, {"end", VTOK_END},       {"for", VTOK_FOR},         {"if", VTOK_IF},
      {"then", VTOK_THEN},         {"else", VTOK_ELSE},     {"elseif", VTOK_ELSEIF},   {"while", VTOK_WHILE},
      {"not", VTOK_NOT},           {"and", VTOK_AND},       {"or", VTOK_OR},           {"do", VTOK_DO},
      {"local", VTOK_LOCAL},       {"return", VTOK_RETURN}, {"repeat", VTOK_REPEAT},   {"until", VTOK_UNTIL},
      {"goto", VTOK_GOTO},         {"break", VTOK_BREAK},   {"true", VTOK_CONSTANT},   {"false", VTOK_CONSTANT},
      {"nil", VTOK_CONSTANT},      {"in", VTOK_IN},         {"foreach", VTOK_API_WORD}, {"all", VTOK_API_WORD},
      {"menuitem", VTOK_API_WORD}, {"pairs", VTOK_API_WORD}, {"ipairs", VTOK_API_WORD},
  };
  for (const auto &k : fixed) add_to_keyword_hash_table(k.name, k.code);
  for (int i = 0; i < api_function_names; i++) add_to_keyword_hash_table(api_function_name[i], VTOK_API_WORD);
  init_keyword_hash_table_inited = 1;
}

void init_api_function_names() { api_function_names = 0; }

void add_api_function_name(const char *name) {
  if (name == nullptr || api_function_names >= VORN5_API_NAMES_MAX) return;
  char *slot = api_function_name[api_function_names++];
  std::strncpy(slot, name, VORN5_API_NAME_SIZE - 1);
  slot[VORN5_API_NAME_SIZE - 1] = '\0';
}

const char *get_first_token(const char *text) {
  if (!init_keyword_hash_table_inited) init_keyword_hash_table(keyword_hash_start_index);
  vorn5_tokenizer_text_changed();
  tok = 0;
  last_tok = 0;
  if (text == nullptr) return nullptr;
  return get_next_token(text);
}

const char *get_next_token(const char *position) {
  const char *e = scan_token(position);
  if (e == position && *position != '\0') e = position + 1;
  return e;
}

void vorn5_tokenizer_text_changed() { current_memo.from = nullptr; }

void vorn5_tokenizer_keep() {
  std::swap(current_memo, kept_memo);
  current_memo.from = nullptr;
}

void vorn5_tokenizer_resume() { std::swap(current_memo, kept_memo); }

int token_read_to_end() { return last_read_to_end ? 1 : 0; }

int32_t get_token() { return tok; }
int32_t get_last_token() { return last_tok; }
const char *get_token_ident() { return ident; }

const char *find_multiline_end(const char *position) {
  int level = 1;
  const char *p = position;
  while (*p != '\0') {
    if (p[0] == '[' && p[1] == '[') {
      level++;
      p += 2;
    } else if (p[0] == ']' && p[1] == ']') {
      p += 2;
      if (--level == 0) return p;
    } else {
      p++;
    }
  }
  return nullptr;
}

int is_free_token(int32_t code) {
  switch (code) {
    case VTOK_END_OF_TEXT: case VTOK_NEWLINE: case VTOK_COMMENT: case VTOK_END: case VTOK_LOCAL:
    case VTOK_INCLUDE: case VTOK_DBCOLON:
    case ')': case ',': case '.': case ':': case ';': case ']': case '}':
      return 1;
    default:
      return 0;
  }
}

int count_tokens(const char *text) {
  int n = 0;
  for (const char *p = get_first_token(text); p != nullptr; p = get_next_token(p)) {
    if (tok == VTOK_END_OF_TEXT) break;
    if (!is_free_token(tok)) n++;
  }
  return n;
}

int get_token_color() {
  if (tok == VTOK_INCLUDE) return 9;
  if (tok == VTOK_API_WORD) return 11;
  if (tok == VTOK_STRING) return 12;
  if (tok == VTOK_COMMENT) return 13;
  if ((tok >= -994 && tok <= -976) || tok == VTOK_NOT || tok == VTOK_AND || tok == VTOK_OR) return 14;
  if (tok == VTOK_NUMBER || tok == VTOK_CONSTANT) return 12;
  if (tok < -975) return 6;
  return 7;
}
