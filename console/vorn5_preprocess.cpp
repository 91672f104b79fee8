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
// says how), and a bracketed group of a right-hand side is passed over its
// characters where that gives the same (skip_group), so a long line of
// rewrites costs little more than its copies. The results are those of
// tokenizing and searching the whole line; test builds check that
// (vorn5_prep_selfcheck).
//
// The line, its mask, the rewrite buffer and the checkpoints are
// allocated once per call. A compound rewrite is made in place (what
// follows the change moves); a one-line if or while is built into the
// rewrite buffer, which is then swapped with the line. Every write checks
// its room first.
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
tokenizer_state save_tokenizer() {
  vorn5_tokenizer_keep();
  return {tok, last_tok};
}
void restore_tokenizer(tokenizer_state s) {
  vorn5_tokenizer_resume();
  tok = s.tok;
  last_tok = s.last_tok;
}

inline uint8_t u8(char c) { return static_cast<uint8_t>(c); }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A point of the line's own tokenization: where a token ends and the
// tokenizer's state after it. From such a point the tokenizer goes on as
// it would have had it started at the line's start.
struct checkpoint {
  uint32_t end;
  int32_t tok, last_tok;
};

// One line being processed.
//
// After its first rewrite a line is tokenized whole once; from then on its
// checkpoints (token ends at least kSpacing characters apart), its string
// mask and the first occurrence of every pattern are kept up to date by
// looking again only at what a rewrite changed. A rewrite makes of
//   P M R T  (before the target's end, the blanks and the operator, the
//            right-hand side, the rest)
//   P A R B T  (A: " = ", the target, the operator, " ("; B: ") ")
// so R and T are old text moved. Tokenizing goes on from the last
// checkpoint well before A (a scan reads at most kLookahead characters
// past a token's end) until a token ends on an old checkpoint of R, moved,
// in the same state: from there R's old tokens, checkpoints and mask hold,
// up to kLookahead characters before R's end; the same again from there
// into T, whose rest then holds as it was. What holds keeps its pattern
// occurrences; only the rescanned parts are searched again. A rewrite
// thus tokenizes A and a few hundred characters; the rest is copied.
// Test builds compare each update with a whole recomputation
// (vorn5_prep_selfcheck).
struct prep_line {
  char *text;   // VORN5_PREP_LINE_SIZE bytes, NUL-terminated
  size_t len;
  char *mask;   // one byte per character and one for the zero: 1 inside a string token
  char *spare;  // the rewrite buffer of the one-line rewrite, swapped with text
  checkpoint *marks, *spare_marks;  // by position
  size_t mark_count;
  bool tokenized;  // marks hold text's checkpoints
  long first[kPatternCount];  // first unmasked occurrence of each pattern, -1 none
  bool searched;   // first[] is up to date
  bool plain_groups;  // no comment or include line starts outside the strings
  bool unbounded;     // a "--[[" comment has no "]]" (token_read_to_end): see rewrite_compound
  bool then_seen, do_seen, print_seen;
  int newlines;
};

constexpr size_t kLookahead = 16;
constexpr uint32_t kSpacing = 256;

// Tokenizes the line whole: its checkpoints and the mask of string tokens
// (with the whitespace in front of each), and whether a token read on to
// the end. marks and unbounded may be null.
void tokenize_line(const char *text, size_t len, char *mask, checkpoint *marks, size_t *count,
                   bool *unbounded = nullptr) {
  std::memset(mask, 0, len + 1);
  size_t n = 0;
  uint32_t last = 0;
  const char *prev = text;
  if (unbounded != nullptr) *unbounded = false;
  for (const char *p = get_first_token(text);; prev = p, p = get_next_token(p)) {
    if (tok == VTOK_END_OF_TEXT) break;
    if (tok == VTOK_STRING) std::memset(mask + (prev - text), 1, size_t(p - prev));
    if (unbounded != nullptr && token_read_to_end()) *unbounded = true;
    const uint32_t end = uint32_t(p - text);
    if (marks != nullptr && end - last >= kSpacing) {
      marks[n++] = {end, tok, last_tok};
      last = end;
    }
  }
  if (count != nullptr) *count = n;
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

// The whole recomputation that every incremental update must equal: the
// mask, every checkpoint a token end of the line in that state, and the
// first occurrences.
void selfcheck(const prep_line &l) {
  std::unique_ptr<char[]> mask(new char[l.len + 1]);
  tokenize_line(l.text, l.len, mask.get(), nullptr, nullptr);
  if (std::memcmp(mask.get(), l.mask, l.len + 1) != 0) selfcheck_failed("the string mask", l);
  if (l.tokenized) {
    size_t m = 0;
    for (const char *p = get_first_token(l.text); tok != VTOK_END_OF_TEXT && m < l.mark_count; p = get_next_token(p)) {
      const checkpoint &c = l.marks[m];
      const uint32_t end = uint32_t(p - l.text);
      if (end > c.end) selfcheck_failed("a checkpoint's position", l);
      if (end < c.end) continue;
      if (c.tok != tok || c.last_tok != last_tok) selfcheck_failed("a checkpoint's state", l);
      m++;
    }
    if (m < l.mark_count) selfcheck_failed("a checkpoint past the tokens", l);
  }
  long first[kPatternCount];
  search_whole_line(l, first);
  if (l.searched && std::memcmp(first, l.first, sizeof first) != 0) selfcheck_failed("a pattern occurrence", l);
}

// What a compound rewrite made of the line (see prep_line): old P M R T,
// new P A R B T. R is [r_old, r_old + r_len) before and starts at r_new
// after; T is [t_old, old_len] before and starts at t_new after.
struct rewrite_span {
  size_t e, r_old, r_len, r_new, t_old, t_new, old_len;
  long r_shift() const { return long(r_new) - long(r_old); }
  long t_shift() const { return long(t_new) - long(t_old); }
};

// Where the retokenization after a rewrite met the old tokens again, in
// new positions (and the old ones): R from r_met to r_end when r_held,
// and T from t_met (the line's length when it never met).
struct retoken_result {
  size_t resume = 0;  // text and mask before it are as they were
  bool r_held = false;
  size_t r_met = 0, r_end = 0;
  size_t r_met_old = 0, r_end_old = 0;
  size_t t_met = 0, t_met_old = 0;
};

// Brings checkpoints and mask up to date with the rewritten text.
retoken_result retokenize_after(prep_line &l, const rewrite_span &s) {
  retoken_result out;
  const checkpoint *old = l.marks;
  const size_t n_old = l.mark_count;
  checkpoint *marks = l.spare_marks;
  char *mask = l.mask;  // R's and T's bytes are in their new places already
  const char *t = l.text;
  const long r_shift = s.r_shift(), t_shift = s.t_shift();
  // Keep what lies well before e.
  size_t k = 0;
  while (k < n_old && old[k].end + kLookahead <= s.e) k++;
  size_t n = k;
  std::memcpy(marks, old, k * sizeof *old);
  size_t at = k ? old[k - 1].end : 0;
  out.resume = at;
  tok = k ? old[k - 1].tok : 0;
  last_tok = k ? old[k - 1].last_tok : 0;
  // Stored checkpoints stay kSpacing apart, so they always fit.
  auto add_mark = [&](const checkpoint &c) {
    if (c.end - (n ? marks[n - 1].end : 0) >= kSpacing) marks[n++] = c;
  };
  // Old checkpoints of R that may be met (the rest of R is read again), and
  // those of T.
  size_t ir = k;
  while (ir < n_old && old[ir].end <= s.r_old) ir++;
  size_t r_last = ir;  // one past the last usable R checkpoint
  while (r_last < n_old && old[r_last].end + kLookahead <= s.r_old + s.r_len) r_last++;
  size_t it = r_last;
  while (it < n_old && old[it].end <= s.t_old) it++;
  bool in_r = ir < r_last;
  const char *prev = t + at;
  for (const char *p = get_next_token(prev);; prev = p, p = get_next_token(p)) {
    if (tok == VTOK_END_OF_TEXT) {
      std::memset(mask + (prev - t), 0, size_t(p - prev) + 1);
      out.t_met = l.len;
      out.t_met_old = s.old_len;
      break;
    }
    std::memset(mask + (prev - t), tok == VTOK_STRING ? 1 : 0, size_t(p - prev));
    if (token_read_to_end()) l.unbounded = true;
    const uint32_t end = uint32_t(p - t);
    add_mark({end, tok, last_tok});
    if (in_r) {
      while (ir < r_last && long(old[ir].end) + r_shift < long(end)) ir++;
      if (ir == r_last) {
        in_r = false;
      } else if (long(old[ir].end) + r_shift == long(end) && old[ir].tok == tok && old[ir].last_tok == last_tok) {
        // R holds from here to its last usable checkpoint.
        const checkpoint &to = old[r_last - 1];
        out.r_held = true;
        out.r_met = end;
        out.r_met_old = old[ir].end;
        out.r_end_old = to.end;
        out.r_end = size_t(long(to.end) + r_shift);
        for (size_t i = ir + 1; i < r_last; i++) {
          checkpoint c = old[i];
          c.end = uint32_t(long(c.end) + r_shift);
          add_mark(c);
        }
        tok = to.tok;
        last_tok = to.last_tok;
        p = t + out.r_end;
        in_r = false;
        continue;
      }
    }
    if (end < s.t_new) continue;
    while (it < n_old && long(old[it].end) + t_shift < long(end)) it++;
    if (it < n_old && long(old[it].end) + t_shift == long(end) && old[it].tok == tok &&
        old[it].last_tok == last_tok) {
      // T holds from here on.
      out.t_met = end;
      out.t_met_old = old[it].end;
      for (size_t i = it + 1; i < n_old; i++) {
        checkpoint c = old[i];
        c.end = uint32_t(long(c.end) + t_shift);
        add_mark(c);
      }
      break;
    }
  }
  std::swap(l.marks, l.spare_marks);
  l.mark_count = n;
  return out;
}

// Brings first[] up to date with the rewritten text (see prep_line). The
// new text is searched in zones: Z1 from where tokenizing resumed to where
// R held (or T, when R
// did not), R's held part, Z2 from its end to where T held, and T's held
// part; a rescanned zone reaches a pattern's length into the next, so an
// occurrence across the border is found. An old first occurrence in a
// held part is still the first of its zone.
void research_after(prep_line &l, const rewrite_span &s, const retoken_result &r) {
  const size_t reach = kMaxPattern - 1;
  auto cut = [&](size_t x) { return x < l.len ? x : l.len; };
  const size_t z1_end = cut((r.r_held ? r.r_met : r.t_met) + reach);
  const size_t z2_begin = r.r_held ? (r.r_end > reach ? r.r_end - reach : 0) : z1_end;
  const size_t z2_end = cut(r.t_met + reach);
  uint32_t z1 = 0, rr = 0, z2 = 0, rt = 0;
  long moved[kPatternCount];
  for (int p = 0; p < kPatternCount; p++) {
    const long f = l.first[p];
    const size_t len = kIndex.len[p];
    moved[p] = -1;
    if (f >= 0 && size_t(f) + len <= r.resume) continue;  // before the change: still the first
    const uint32_t bit = 1u << p;
    z1 |= bit;
    if (f < 0) {
      z2 |= bit;  // none before: none in the held parts
    } else if (r.r_held && size_t(f) >= r.r_met_old && size_t(f) + len <= r.r_end_old) {
      moved[p] = f + s.r_shift();  // first unless Z1 has one
    } else if (size_t(f) >= r.t_met_old && r.t_met < l.len) {
      moved[p] = f + s.t_shift();  // first unless Z1 or Z2 has one
      z2 |= bit;
    } else {
      // It was in what changed: look on through everything after it.
      if (r.r_held && size_t(f) < r.r_met_old) rr |= bit;
      z2 |= bit;
      rt |= bit;
    }
  }
  long found[kPatternCount];
  for (long &f : found) f = -1;
  search_patterns(l.text, l.mask, r.resume, z1_end, z1, found);
  if (r.r_held) search_patterns(l.text, l.mask, r.r_met, r.r_end, rr, found);
  search_patterns(l.text, l.mask, z2_begin, z2_end, z2, found);
  search_patterns(l.text, l.mask, r.t_met, l.len, rt, found);
  for (int p = 0; p < kPatternCount; p++) {
    if (((z1 >> p) & 1) == 0) continue;
    l.first[p] = found[p] >= 0 ? found[p] : moved[p];
  }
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

// Whether a comment or include line starts outside the strings in
// [from, to) of the line.
bool starts_unplain(const prep_line &l, size_t from, size_t to) {
  const char *t = l.text;
  if (to > l.len) to = l.len;
  for (size_t i = from; i < to; i++) {
    if (l.mask[i]) continue;
    const char c = t[i];
    if ((c == '-' && t[i + 1] == '-') || (c == '/' && t[i + 1] == '/') ||
        (c == '#' && std::strncmp(t + i, "#include ", 9) == 0))
      return true;
  }
  return false;
}

// The end of the group whose opener ends at p, over the characters: in a
// line where no comment or include line starts outside the strings,
// brackets are one-character tokens and the mask marks every string, so
// the group's tokens need no scanning. The position after its closer, or
// the line's end when it does not close.
size_t skip_group(const prep_line &l, size_t p) {
  int depth = 1;
  for (size_t i = p; i < l.len; i++) {
    if (l.mask[i]) continue;
    switch (l.text[i]) {
      case '(': case '[': case '{':
        depth++;
        break;
      case ')': case ']': case '}':
        if (--depth == 0) return i + 1;
        break;
      default:
        break;
    }
  }
  return l.len;
}

// The end of a compound assignment's right-hand side that starts at from:
// operands joined by operators, a bracketed group counting as one operand.
// It ends before the first token that cannot continue it, or at the end
// of the line (trailing whitespace included).
size_t rhs_end_scan(const prep_line &l, size_t from, bool skip_groups) {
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
      if (!skip_groups) {
        depth = 1;
        continue;
      }
      const size_t after = skip_group(l, size_t(p - l.text));
      if (after >= l.len) return l.len;
      p = l.text + after;
      tok = l.text[after - 1];  // the closer; the token before it matters no more
      expect_operand = false;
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

size_t rhs_end(const prep_line &l, size_t from) {
  const size_t end = rhs_end_scan(l, from, l.plain_groups);
  if (vorn5_prep_selfcheck > 0 && l.len <= size_t(vorn5_prep_selfcheck) && end != rhs_end_scan(l, from, false))
    selfcheck_failed("a right-hand side's end", l);
  return end;
}

// Puts the rewrite buffer in place of the line; false when it overflowed.
bool take_rewrite(prep_line &l, text_builder &b) {
  if (b.full) return false;
  std::swap(l.text, l.spare);
  l.len = b.len;
  return true;
}

// Makes the compound assignment whose operator (pattern) starts at op a
// plain one: "%s = %s %s (%s) %s" of the text up to the target's
// end, the target, the operator without its "=", the right-hand side and
// the rest of the line. False when the line would not fit.
bool rewrite_compound(prep_line &l, size_t op, const char *pattern) {
  char *t = l.text;
  const size_t n = std::strlen(pattern);
  size_t e = op;  // one past the target's end
  while (e > 0 && is_blank(t[e - 1])) e--;
  const size_t s = e > 0 ? target_start(t, e - 1) : 0;
  const size_t rhs_from = op + n;
  const size_t rhs_to = rhs_end(l, rhs_from);
  const size_t target = e - s, r_len = rhs_to - rhs_from;
  const size_t r_new = e + 3 + target + 1 + (n - 1) + 2;
  const size_t t_new = r_new + r_len + 2;
  const size_t new_len = t_new + (l.len - rhs_to);
  if (new_len >= VORN5_PREP_LINE_SIZE) return false;
  const rewrite_span span{e, rhs_from, r_len, r_new, rhs_to, t_new, l.len};
  // A "--[[" comment without "]]" depends on every "[[" and "]]" after it:
  // the rewrite keeps that sequence unless the target holds one or R and T
  // met in one (B parts them).
  auto pair_at = [&](size_t i) { return (t[i] == '[' || t[i] == ']') && t[i + 1] == t[i]; };
  bool brackets_kept = !(r_len > 0 && rhs_to < l.len && pair_at(rhs_to - 1));
  for (size_t i = s; brackets_kept && i + 1 < e; i++) brackets_kept = !pair_at(i);
  // The line is rewritten in place: R and T (text and mask, T with the
  // terminating zero) move first, in an order that never overwrites what
  // is still to move; then A and B are written between.
  auto move = [&](size_t to, size_t from, size_t count) {
    std::memmove(t + to, t + from, count);
    std::memmove(l.mask + to, l.mask + from, count);
  };
  const size_t t_count = l.len - rhs_to + 1;
  if (span.r_shift() < -2) {
    move(r_new, rhs_from, r_len);
    move(t_new, rhs_to, t_count);
  } else {
    move(t_new, rhs_to, t_count);
    move(r_new, rhs_from, r_len);
  }
  char *a = t + e;
  auto put = [&](const char *from, size_t count) {
    std::memcpy(a, from, count);
    a += count;
  };
  put(" = ", 3);
  put(t + s, target);  // the target stands before e, which nothing above moved
  put(" ", 1);
  put(pattern, n - 1);
  put(" (", 2);
  std::memcpy(t + r_new + r_len, ") ", 2);
  l.len = new_len;
  vorn5_tokenizer_text_changed();
  if (l.tokenized && (brackets_kept || !l.unbounded)) {
    const retoken_result r = retokenize_after(l, span);
    research_after(l, span, r);
    // Only the rescanned parts can have changed their strings.
    auto around = [&](size_t from, size_t to) { return starts_unplain(l, from > 8 ? from - 8 : 0, to + 8); };
    if (r.r_held)
      l.plain_groups = l.plain_groups && !around(r.resume, r.r_met) && !around(r.r_end, r.t_met);
    else
      l.plain_groups = l.plain_groups && !around(r.resume, r.t_met);
  } else {
    // The first rewrite (the gathered mask and its searches give way to
    // the line's own), or one that can close a comment far before it.
    tokenize_line(l.text, l.len, l.mask, l.marks, &l.mark_count, &l.unbounded);
    l.tokenized = true;
    search_whole_line(l, l.first);
    l.plain_groups = !starts_unplain(l, 0, l.len);
  }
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
        if (!rewrite_compound(l, size_t(l.first[p]), kPatterns[p])) return false;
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
  l.plain_groups = !starts_unplain(l, 0, l.len);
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
  // A line has at most one checkpoint per kSpacing characters.
  constexpr size_t kMarks = VORN5_PREP_LINE_SIZE / kSpacing + 1;
  std::unique_ptr<checkpoint[]> marks(new checkpoint[2 * kMarks]);
  prep_line l{};
  l.text = work.get();
  l.mask = work.get() + VORN5_PREP_LINE_SIZE;
  l.spare = work.get() + 2 * VORN5_PREP_LINE_SIZE;
  l.marks = marks.get();
  l.spare_marks = marks.get() + kMarks;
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
