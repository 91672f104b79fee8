// The source preprocessor (see vorn5_preprocess.h for what it keeps).
//
// The source is read as one token stream (vorn5_tokenizer.h). Each line is
// gathered from it, rewritten until a pass changes nothing, given a
// one-line if or while when it has one, and emitted with its newlines:
//
//  gather   tokens up to a newline or the end: comments, newlines and the
//           end become one space each (their newlines are counted), "?"
//           becomes " print(", a number is followed by a space; the string
//           mask marks the characters of string tokens (and the whitespace
//           in front of them), which no search below may match.
//  rewrite  a pass replaces the first "!=" by "~=" and makes one compound
//           assignment plain: that of the first operator of kPatterns (in
//           that order) that occurs, unless that occurrence starts the
//           line. After a change the mask is that of the line tokenized
//           anew.
//  one-line the first "if"/"while" candidate gets " then "/" do " after its
//           bracketed condition and " end " at the end of the line.
//
// A line with k compound assignments would be tokenized and searched
// k + 1 times; instead, after the first rewrite, each rewrite tokenizes
// and searches only the part it changed and moves the rest (prep_line
// says how), so a long line of rewrites costs little more than its copies.
// The results are those of tokenizing and searching the whole line; test
// builds check that (vorn5_prep_selfcheck).
//
// The line, its mask, the rewrite buffer and the token records are
// allocated once per call. A rewrite is built into the rewrite buffer and
// the two are swapped. Every append checks its room.
//
// The scans of a line tokenize it again; the stream's own state (tok and
// last_tok, which the next line's first token depends on) is saved before
// a line is processed and put back afterwards.
#include "vorn5_preprocess.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vorn5_tokenizer.h"

int vorn5_prep_selfcheck = 0;

namespace {

// A text that grows inside a fixed buffer; an append that does not fit
// sets `full` and writes nothing.
struct text_builder {
  char *buf;
  size_t room;  // the terminating zero included
  size_t len = 0;
  bool full = false;

  text_builder(char *b, size_t r) : buf(b), room(r) {
    if (room > 0) buf[0] = '\0';
  }
  // Room for n more characters at the end, or null (and `full`).
  char *grow(size_t n) {
    if (full || n >= room - len) {
      full = true;
      return nullptr;
    }
    char *at = buf + len;
    len += n;
    buf[len] = '\0';
    return at;
  }
  void add(const char *s, size_t n) {
    if (char *at = grow(n)) std::memcpy(at, s, n);
  }
  void add(const char *s) { add(s, std::strlen(s)); }
  void add_char(char c, size_t count) {
    if (char *at = grow(count)) std::memset(at, c, count);
  }
};

// The patterns a pass searches: "!=" (step 1), then the compound
// operators in the order step 2 tries them. All end in "=".
constexpr int kNotEqual = 0;
constexpr int kPatternCount = 17;
constexpr const char *kPatterns[kPatternCount] = {"!=",  "+=",   "-=",   "*=",  "/=",   "%=",  "\\=", "&=", "|=",
                                                  "^^=", "<<>=", ">><=", "<<=", ">>>=", ">>=", "^=",  "..="};
constexpr size_t kMaxPattern = 4;

// For each byte, the patterns whose character before the "=" it is.
struct pattern_index {
  uint32_t by_char[256];
  uint8_t len[kPatternCount];
};
constexpr pattern_index make_pattern_index() {
  pattern_index ix{};
  for (int p = 0; p < kPatternCount; p++) {
    size_t n = 0;
    while (kPatterns[p][n] != '\0') n++;
    ix.len[p] = uint8_t(n);
    ix.by_char[static_cast<uint8_t>(kPatterns[p][n - 2])] |= 1u << p;
  }
  return ix;
}
constexpr pattern_index kIndex = make_pattern_index();
constexpr uint32_t kAllPatterns = (1u << kPatternCount) - 1;

struct tokenizer_state {
  int32_t tok, last_tok;
};
tokenizer_state save_tokenizer() { return {tok, last_tok}; }
void restore_tokenizer(tokenizer_state s) {
  tok = s.tok;
  last_tok = s.last_tok;
}

inline uint8_t u8(char c) { return static_cast<uint8_t>(c); }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A token of the line's own tokenization: its end and the tokenizer's
// state after it.
struct token_record {
  uint32_t end;
  int32_t tok, last_tok;
};

// One line being processed.
//
// After its first rewrite a line is tokenized whole once; from then on its
// token records, its mask and the first occurrence of every pattern are
// kept up to date by looking only at what a rewrite changed:
//  - the text before the target's end (`e`) stays, and so do its mask and
//    every token that ends more than kLookahead characters before it (a
//    scan reads at most that far past a token's end);
//  - the rest after the right-hand side (the tail) moves by `delta`; once
//    a token of the new text ends where an old tail token ended (moved)
//    with the same tokenizer state, every later token, mask byte and
//    pattern occurrence is the old one moved;
//  - only the part in between is tokenized and searched again.
// Test builds can check each update against a whole recomputation
// (vorn5_prep_selfcheck).
struct prep_line {
  char *text;   // VORN5_PREP_LINE_SIZE bytes, NUL-terminated
  size_t len;
  char *mask;   // one byte per character and one for the zero: 1 inside a string token
  char *spare;  // the rewrite buffer, swapped with text after a rewrite
  token_record *records;  // the tokens of text, end of text left out
  token_record *spare_records;
  size_t record_count;
  bool tokenized;  // records hold text's tokens
  long first[kPatternCount];  // first unmasked occurrence of each pattern, -1 none
  bool searched;   // first[] is up to date
  bool then_seen, do_seen, print_seen;
  int newlines;
};

constexpr size_t kLookahead = 16;

// Tokenizes the line whole: the records and the mask of string tokens
// (with the whitespace in front of each).
void tokenize_line(const char *text, size_t len, char *mask, token_record *records, size_t *count) {
  std::memset(mask, 0, len + 1);
  size_t n = 0;
  const char *prev = text;
  for (const char *p = get_first_token(text);; prev = p, p = get_next_token(p)) {
    if (tok == VTOK_END_OF_TEXT) break;
    if (tok == VTOK_STRING) std::memset(mask + (prev - text), 1, size_t(p - prev));
    records[n++] = {uint32_t(p - text), tok, last_tok};
  }
  *count = n;
}

bool clear_at(const char *mask, size_t at, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (mask[at + i]) return false;
  return true;
}

// Finds, for the patterns of `wanted` whose slot is -1, the first unmasked
// occurrence whose "=" lies in [lo, hi); stops when all are found.
void search_patterns(const char *t, const char *mask, size_t lo, size_t hi, uint32_t wanted, long *first) {
  for (int p = 0; p < kPatternCount; p++)
    if (first[p] >= 0) wanted &= ~(1u << p);
  if (lo == 0) lo = 1;  // no pattern ends at 0
  const char *q = t + lo;
  while (wanted != 0 && q < t + hi) {
    q = static_cast<const char *>(std::memchr(q, '=', size_t(t + hi - q)));
    if (q == nullptr) break;
    size_t j = size_t(q - t);
    q++;
    uint32_t cand = kIndex.by_char[u8(t[j - 1])] & wanted;
    if (cand == 0 || mask[j]) continue;
    for (int p = 0; cand != 0; p++, cand >>= 1) {
      if ((cand & 1) == 0) continue;
      size_t n = kIndex.len[p];
      if (j + 1 < n) continue;
      size_t at = j + 1 - n;
      if (std::memcmp(t + at, kPatterns[p], n - 1) == 0 && clear_at(mask, at, n - 1)) {
        first[p] = long(at);
        wanted &= ~(1u << p);
      }
    }
  }
}

void search_whole_line(const prep_line &l, long *first) {
  for (int p = 0; p < kPatternCount; p++) first[p] = -1;
  search_patterns(l.text, l.mask, 0, l.len, kAllPatterns, first);
}

[[noreturn]] void selfcheck_failed(const char *what, const prep_line &l) {
  std::fprintf(stderr, "vorn5_preprocess self-check: %s differs after a rewrite of:\n%s\n", what, l.text);
  std::abort();
}

// The whole recomputation that every incremental update must equal.
void selfcheck(const prep_line &l) {
  std::unique_ptr<char[]> mask(new char[l.len + 1]);
  std::unique_ptr<token_record[]> records(new token_record[l.len + 1]);
  size_t count = 0;
  tokenize_line(l.text, l.len, mask.get(), records.get(), &count);
  if (std::memcmp(mask.get(), l.mask, l.len + 1) != 0) selfcheck_failed("the string mask", l);
  if (l.tokenized) {
    if (count != l.record_count) selfcheck_failed("the token count", l);
    for (size_t i = 0; i < count; i++) {
      const token_record &a = records[i], &b = l.records[i];
      if (a.end != b.end || a.tok != b.tok || a.last_tok != b.last_tok) selfcheck_failed("a token", l);
    }
  }
  long first[kPatternCount];
  search_whole_line(l, first);
  if (l.searched && std::memcmp(first, l.first, sizeof first) != 0) selfcheck_failed("a pattern occurrence", l);
}

// What a compound rewrite changed: text before e stayed; the old tail
// [old_tail, old_len) now starts at new_tail.
struct rewrite_span {
  size_t e, old_tail, old_len, new_tail;
  long delta() const { return long(new_tail) - long(old_tail); }
};

// Brings records and mask up to date with the rewritten text. Returns
// where the new text met the old again: from there on tokens and mask are
// the old ones moved (the line's length when it never met them, and 0
// after a whole tokenization).
size_t retokenize_after(prep_line &l, const rewrite_span &s) {
  if (!l.tokenized) {
    tokenize_line(l.text, l.len, l.mask, l.records, &l.record_count);
    l.tokenized = true;
    return 0;
  }
  token_record *rec = l.records;
  // Keep the tokens that end well before e.
  size_t lo = 0, hi = l.record_count;
  while (lo < hi) {  // the count of records with end + kLookahead <= e
    size_t mid = (lo + hi) / 2;
    if (rec[mid].end + kLookahead <= s.e)
      lo = mid + 1;
    else
      hi = mid;
  }
  const size_t keep = lo;
  // Set the old tail's records aside and move its mask.
  size_t tail_first = keep;
  while (tail_first < l.record_count && rec[tail_first].end < s.old_tail) tail_first++;
  const size_t tail_count = l.record_count - tail_first;
  std::memcpy(l.spare_records, rec + tail_first, tail_count * sizeof *rec);
  std::memmove(l.mask + s.new_tail, l.mask + s.old_tail, s.old_len - s.old_tail + 1);
  // Tokenize from the last kept token until the new text meets the old.
  size_t n = keep;
  tok = keep ? rec[keep - 1].tok : 0;
  last_tok = keep ? rec[keep - 1].last_tok : 0;
  const long delta = s.delta();
  const char *prev = l.text + (keep ? rec[keep - 1].end : 0);
  for (const char *p = get_next_token(prev);; prev = p, p = get_next_token(p)) {
    if (tok == VTOK_END_OF_TEXT) {
      std::memset(l.mask + (prev - l.text), 0, size_t(p - prev) + 1);
      l.record_count = n;
      return l.len;
    }
    std::memset(l.mask + (prev - l.text), tok == VTOK_STRING ? 1 : 0, size_t(p - prev));
    const size_t end = size_t(p - l.text);
    rec[n++] = {uint32_t(end), tok, last_tok};
    if (end < s.new_tail) continue;
    // Does an old tail token end here (moved), in the same state?
    const size_t old_end = size_t(long(end) - delta);
    size_t a = 0, b = tail_count;
    while (a < b) {
      size_t mid = (a + b) / 2;
      if (l.spare_records[mid].end < old_end)
        a = mid + 1;
      else
        b = mid;
    }
    if (a < tail_count && l.spare_records[a].end == old_end && l.spare_records[a].tok == tok &&
        l.spare_records[a].last_tok == last_tok) {
      for (size_t i = a + 1; i < tail_count; i++) {
        token_record r = l.spare_records[i];
        r.end = uint32_t(long(r.end) + delta);
        rec[n++] = r;
      }
      l.record_count = n;
      return end;
    }
  }
}

// Brings first[] up to date with the rewritten text, given where the new
// tokens met the old (see prep_line): an occurrence that starts there or
// later is an old one moved; one whose "=" lies between e and a pattern's
// length past that point is searched for again.
void research_after(prep_line &l, const rewrite_span &s, size_t met) {
  uint32_t middle = 0, tail = 0;
  for (int p = 0; p < kPatternCount; p++) {
    long f = l.first[p];
    if (f >= 0 && size_t(f) + kIndex.len[p] <= s.e) continue;  // before the change: still the first
    middle |= 1u << p;
    l.first[p] = -1;
    if (f < 0) continue;  // none before, none now outside the middle
    long moved = f + s.delta();
    if (size_t(f) >= s.old_tail && size_t(moved) >= met)
      l.first[p] = moved;  // first unless the middle has one
    else
      tail |= 1u << p;  // it was in what changed: look further on too
  }
  long in_middle[kPatternCount];
  for (long &f : in_middle) f = -1;
  const size_t middle_end = met + kMaxPattern - 1 < l.len ? met + kMaxPattern - 1 : l.len;
  search_patterns(l.text, l.mask, s.e, middle_end, middle, in_middle);
  for (int p = 0; p < kPatternCount; p++) {
    if (in_middle[p] < 0) continue;
    l.first[p] = in_middle[p];
    tail &= ~(1u << p);
  }
  search_patterns(l.text, l.mask, met, l.len, tail, l.first);
}

// Where the assignment target that ends at e starts: names, dots, single
// colons and anything inside brackets, walking backwards; brackets at the
// outer level only right after a "." or ":" or a "[" that closed a
// bracket. Then the front is trimmed to a character that can start a name.
size_t target_start(const char *t, size_t e) {
  int depth = t[e] == ']' ? 1 : 0;
  char after = t[e];          // the character walked before (to the right)
  bool after_closed = false;  // ... and it was a "[" that brought the depth back to 0
  size_t s = e;
  for (size_t i = e; i-- > 0;) {
    char c = t[i];
    bool belongs;
    if (depth > 0)
      belongs = true;
    else if (c == '.' || is_alphanum_dat[u8(c)])
      belongs = true;
    else if (c == ':')
      belongs = i == 0 || t[i - 1] != ':';
    else if (c == '(' || c == ')' || c == '[' || c == ']')
      belongs = after == '.' || after == ':' || after_closed;
    else
      belongs = false;
    if (!belongs) break;
    if (c == ']' || c == ')')
      depth++;
    else if (c == '[' || c == '(')
      depth--;
    after_closed = c == '[' && depth == 0;
    after = c;
    s = i;
  }
  while (s < e && !is_alpha_dat[u8(t[s])]) s++;
  return s;
}

bool is_rhs_operator(int32_t code) {
  switch (code) {
    case VTOK_NOT: case VTOK_AND: case VTOK_OR: case VTOK_LE: case VTOK_GE: case VTOK_NE: case VTOK_EQ:
    case VTOK_CONCAT: case VTOK_SHL: case VTOK_SHR: case VTOK_LSHR: case VTOK_ROTL: case VTOK_ROTR:
    case VTOK_XOR:
    case '#': case '$': case '%': case '&': case '*': case '+': case '-': case '.': case '/': case ':':
    case '<': case '>': case '\\': case '^': case '|': case '~': case '@':
      return true;
    default:
      return false;
  }
}

inline bool is_opener(int32_t c) { return c == '(' || c == '[' || c == '{'; }
inline bool is_closer(int32_t c) { return c == ')' || c == ']' || c == '}'; }

// The end of a compound assignment's right-hand side that starts at from:
// operands joined by operators, a bracketed group counting as one operand.
// It ends before the first token that cannot continue it, or at the end
// of the line (trailing whitespace included).
size_t rhs_end(const prep_line &l, size_t from) {
  bool expect_operand = true;
  int depth = 0;
  const char *prev = l.text + from;
  for (const char *p = get_first_token(prev);; prev = p, p = get_next_token(p)) {
    int32_t code = tok;
    if (code == VTOK_END_OF_TEXT) return size_t(p - l.text);
    if (depth > 0) {
      if (is_opener(code)) {
        depth++;
      } else if (is_closer(code) && --depth == 0) {
        expect_operand = false;
      }
      continue;
    }
    if (is_opener(code)) {
      depth = 1;
    } else if (is_closer(code)) {
      return size_t(prev - l.text);
    } else if (code == VTOK_STRING) {
      expect_operand = false;
    } else if (is_rhs_operator(code)) {
      expect_operand = true;
    } else if (expect_operand) {
      expect_operand = false;
    } else {
      return size_t(prev - l.text);
    }
  }
}

// Puts the rewrite buffer in place of the line; false when it overflowed.
bool take_rewrite(prep_line &l, text_builder &b) {
  if (b.full) return false;
  std::swap(l.text, l.spare);
  l.len = b.len;
  return true;
}

// Makes the compound assignment whose operator (of n characters) starts
// at op a plain one: "%s = %s %s (%s) %s" of the text up to the target's
// end, the target, the operator without its "=", the right-hand side and
// the rest of the line. False when the line would not fit.
bool rewrite_compound(prep_line &l, size_t op, size_t n) {
  const char *t = l.text;
  size_t e = op;  // one past the target's end
  while (e > 0 && is_blank(t[e - 1])) e--;
  size_t s = e > 0 ? target_start(t, e - 1) : 0;
  size_t rhs_from = op + n;
  size_t rhs_to = rhs_end(l, rhs_from);
  text_builder b(l.spare, VORN5_PREP_LINE_SIZE);
  b.add(t, e);
  b.add(" = ");
  b.add(t + s, e - s);
  b.add(" ");
  b.add(t + op, n - 1);
  b.add(" (");
  b.add(t + rhs_from, rhs_to - rhs_from);
  b.add(") ");
  rewrite_span span{e, rhs_to, l.len, b.len};
  b.add(t + rhs_to, l.len - rhs_to);
  if (!take_rewrite(l, b)) return false;
  const bool incremental = l.tokenized;
  const size_t met = retokenize_after(l, span);
  if (incremental)
    research_after(l, span, met);
  else
    search_whole_line(l, l.first);  // the first rewrite left the gathered mask behind
  if (vorn5_prep_selfcheck > 0 && l.len <= size_t(vorn5_prep_selfcheck)) selfcheck(l);
  return true;
}

// Step 2 of the line: passes until nothing changes. False on overflow.
bool rewrite_passes(prep_line &l) {
  l.tokenized = false;
  search_whole_line(l, l.first);
  l.searched = true;
  for (;;) {
    bool changed = false;
    long ne = l.first[kNotEqual];
    if (ne >= 0) {
      // "!=" and "~=" are both one token: the tokens and the mask stay.
      l.text[ne] = '~';
      l.first[kNotEqual] = -1;
      search_patterns(l.text, l.mask, size_t(ne) + 2, l.len, 1u << kNotEqual, l.first);
      changed = true;
    }
    for (int p = kNotEqual + 1; p < kPatternCount; p++) {
      if (l.first[p] < 0) continue;
      if (l.first[p] > 0) {
        if (!rewrite_compound(l, size_t(l.first[p]), kIndex.len[p])) return false;
        changed = true;
      }
      break;  // only the first operator that occurs, and none when it starts the line
    }
    if (!changed) return true;
  }
}

// The first unmasked occurrence of pattern in the line, or -1.
long find_unmasked(const prep_line &l, const char *pattern) {
  const char *at = pstrstr(l.text, pattern, l.mask);
  return at ? long(at - l.text) : -1;
}

// The earlier of the first unmasked occurrences of two patterns, or -1.
long earlier_of(const prep_line &l, const char *a, const char *b) {
  long x = find_unmasked(l, a), y = find_unmasked(l, b);
  if (x < 0) return y;
  if (y < 0) return x;
  return x < y ? x : y;
}

bool word_at(const char *t, const char *word) {
  size_t n = std::strlen(word);
  return std::strncmp(t, word, n) == 0 && !is_alphanum_dat[u8(t[n])];
}

// Step 3: a one-line if or while gets " then "/" do " after its condition
// and " end " (after the print's ")" when the line has a "?") at the end.
// Sets *placed_paren when it wrote that ")". False on overflow.
bool one_line_statement(prep_line &l, bool *placed_paren) {
  long at = -1;
  size_t kw = 0;
  const char *joiner = nullptr;
  if (!l.then_seen) {
    at = earlier_of(l, "if(", "if ");
    kw = 2;
    joiner = " then ";
  }
  if ((l.then_seen || at < 0) && !l.do_seen) {
    at = earlier_of(l, "while(", "while ");
    kw = 5;
    joiner = " do ";
  }
  if (at < 0) return true;
  const char *t = l.text;
  if (at > 0 && is_alphanum_dat[u8(t[at - 1])]) return true;
  size_t i = size_t(at) + kw;
  while (is_blank(t[i])) i++;
  if (t[i] != '(') return true;
  int depth = 0;
  size_t close = 0;
  for (; i < l.len; i++) {
    if (l.mask[i]) continue;
    if (t[i] == '(') depth++;
    if (t[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (i >= l.len) return true;  // the line ends inside the condition
  size_t k = close + 1;
  while (is_blank(t[k])) k++;
  if (!is_alpha_dat[u8(t[k])] && t[k] != ';') return true;
  if (word_at(t + k, "and") || word_at(t + k, "or")) return true;
  text_builder b(l.spare, VORN5_PREP_LINE_SIZE);
  b.add(t, close + 1);
  b.add(joiner);
  b.add(t + close + 1, l.len - close - 1);
  b.add(" ");
  if (l.print_seen) b.add(")");
  b.add(" end ");
  *placed_paren = l.print_seen;
  return take_rewrite(l, b);
}

// Gathers one line from the stream that continues at *pos, with its
// mask and flags. Returns false when the text ended before the line's
// first token; *full is set when the line outgrew its buffer.
bool gather_line(prep_line &l, const char **pos, bool first, bool *ended, bool *full) {
  text_builder b(l.text, VORN5_PREP_LINE_SIZE);
  auto append = [&](const char *s, size_t n, char mark) {
    size_t at = b.len;
    b.add(s, n);
    if (!b.full) std::memset(l.mask + at, mark, n + 1);  // the byte under the zero too
    l.mask[b.len] = 0;
  };
  l.then_seen = l.do_seen = l.print_seen = false;
  l.newlines = 0;
  l.mask[0] = 0;
  *ended = false;
  for (int n = 0; n < VORN5_PREP_LINE_TOKENS && !b.full; n++) {
    const char *start = *pos;
    const char *end = first && n == 0 ? get_first_token(start) : get_next_token(start);
    *pos = end;
    int32_t code = tok;
    if (code == VTOK_END_OF_TEXT) *ended = true;
    if (code == VTOK_END_OF_TEXT && n == 0) return false;  // only whitespace was left
    if (code == VTOK_END_OF_TEXT || code == VTOK_NEWLINE || code == VTOK_COMMENT) {
      append(" ", 1, 0);
      for (const char *c = start; c < end; c++) l.newlines += *c == '\n';
      if (code != VTOK_COMMENT) break;
    } else if (code == '?') {
      append(" print(", 7, 0);
      l.print_seen = true;
    } else {
      append(start, size_t(end - start), code == VTOK_STRING ? 1 : 0);
      if (code == VTOK_NUMBER) append(" ", 1, 0);
      if (code == VTOK_THEN) l.then_seen = true;
      if (code == VTOK_DO) l.do_seen = true;
    }
  }
  l.len = b.len;
  *full = b.full;
  return true;
}

bool only_blanks(const char *p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == 0x08) p++;
  return *p == '\0';
}

}  // namespace

const char *pstrstr(const char *text, const char *pattern, const char *mask) {
  size_t n = std::strlen(pattern);
  for (const char *p = text; (p = std::strstr(p, pattern)) != nullptr; p++) {
    const char *m = mask + (p - text);
    size_t i = 0;
    while (i < n && m[i] == 0) i++;
    if (i == n) return p;
  }
  return nullptr;
}

int vorn5_preprocess(const char *source, char *dest, size_t room) {
  if (room == 0) return 1;
  dest[0] = '\0';
  if (source == nullptr) return 0;
  std::unique_ptr<char[]> work(new char[3 * VORN5_PREP_LINE_SIZE]);
  std::unique_ptr<token_record[]> records(new token_record[2 * VORN5_PREP_LINE_SIZE]);
  prep_line l{};
  l.text = work.get();
  l.mask = work.get() + VORN5_PREP_LINE_SIZE;
  l.spare = work.get() + 2 * VORN5_PREP_LINE_SIZE;
  l.records = records.get();
  l.spare_records = records.get() + VORN5_PREP_LINE_SIZE;
  text_builder out(dest, room);
  const char *pos = source;
  bool refused = false;
  for (int line = 0;; line++) {
    if (line == VORN5_PREP_MAX_LINES) {
      refused = !only_blanks(pos);
      break;
    }
    bool ended = false, full = false;
    if (!gather_line(l, &pos, line == 0, &ended, &full)) break;
    tokenizer_state stream = save_tokenizer();
    bool placed_paren = false;
    bool fits = !full && rewrite_passes(l) && one_line_statement(l, &placed_paren);
    restore_tokenizer(stream);
    if (fits) {
      out.add(l.text, l.len);
      if (l.print_seen && !placed_paren) out.add(")");
      out.add_char('\n', size_t(l.newlines));
    }
    if (!fits || out.full) {
      refused = true;
      break;
    }
    if (ended) break;
  }
  if (refused) dest[0] = '\0';
  return refused ? 1 : 0;
}
