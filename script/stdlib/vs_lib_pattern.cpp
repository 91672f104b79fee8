// The string library's pattern matcher and the four functions built on
// it: find, match, gmatch and gsub.
//
// The matcher backtracks over the subject in place, with a fixed array of
// 32 captures, and is bounded both ways:
//   - space: every nested matcher call takes one unit of a depth budget of
//     200 and gives it back on return; a call with none left raises
//     "pattern too complex", so no pattern can exhaust the C stack. Items
//     that need no backtracking (a single byte, %b, %f, a back-reference,
//     an optional or repeated item that does not match even once) go on
//     in the same call;
//   - time: one call of find, match or gsub, or one step of a gmatch
//     iterator, may spend kStepBudget steps: one step is one pattern item
//     tried at one subject position, and %b and back-references spend one
//     more per subject byte they read. The step past the budget raises
//     "pattern too complex" too: a pattern that backtracks without end
//     fails in well under a second instead of running for years.
//
// Classes follow the "C" locale, except that the bytes 0x1e, 0x1f and
// 0x80-0xff (the extra letters of the console's names) belong to %a, %l
// and %w and to no other class: every other class, every complement and a
// '%' followed by such a byte fail on them. As literal bytes, in set
// ranges and under '.' they match as any other byte.
//
// Subject and pattern pointers never pass their ends: where a
// NUL-terminated text would show its terminator, the end reads as byte 0.
// Positions go out through lua_pushinteger (16.16, wrapping past 32,767);
// gmatch keeps its resume position as the raw 32 bits of a number.
// Errors unwind with longjmp: nothing here owns an object with a
// destructor.
#include <cstring>

#include "vorn5_fixmath.h"
#include "vs_lib_string.h"

namespace {

constexpr int kMaxCaptures = 32;
constexpr int kDepthBudget = 200;
constexpr uint32_t kStepBudget = uint32_t(1) << 26;
// A capture's length while it is still open, and the mark of a position
// capture "()".
constexpr ptrdiff_t kOpen = -1;
constexpr ptrdiff_t kPosition = -2;

// ---- character classes ----

enum : uint16_t {
  kAlpha = 1, kDigit = 2, kLower = 4, kUpper = 8, kSpace = 16,
  kControl = 32, kPunct = 64, kHex = 128, kGraph = 256,
};

struct ClassTable {
  uint16_t bits[128];
  constexpr ClassTable() : bits() {
    for (int c = 0; c < 128; c++) {
      uint16_t b = 0;
      const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
      if (lower) b |= kLower | kAlpha;
      if (upper) b |= kUpper | kAlpha;
      if (digit) b |= kDigit;
      if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) b |= kHex;
      if (c == ' ' || (c >= '\t' && c <= '\r')) b |= kSpace;
      if (c < 32 || c == 127) b |= kControl;
      if (c > 32 && c < 127) b |= kGraph;
      if (c > 32 && c < 127 && !lower && !upper && !digit) b |= kPunct;
      bits[c] = b;
    }
  }
};
constexpr ClassTable kClasses;

bool console_letter(unsigned c) { return c == 0x1e || c == 0x1f || c >= 0x80; }

// Whether byte c belongs to the class of "%" followed by cl.
bool in_class(unsigned c, unsigned cl) {
  if (console_letter(c)) return cl == 'a' || cl == 'l' || cl == 'w';
  const unsigned lower = (cl >= 'A' && cl <= 'Z') ? cl + ('a' - 'A') : cl;
  uint16_t want;
  switch (lower) {
    case 'a': want = kAlpha; break;
    case 'c': want = kControl; break;
    case 'd': want = kDigit; break;
    case 'g': want = kGraph; break;
    case 'l': want = kLower; break;
    case 'p': want = kPunct; break;
    case 's': want = kSpace; break;
    case 'u': want = kUpper; break;
    case 'w': want = kAlpha | kDigit; break;
    case 'x': want = kHex; break;
    case 'z': return (c == 0) != (cl == 'Z');
    default: return cl == c;  // any other byte stands for itself
  }
  const bool member = (kClasses.bits[c] & want) != 0;
  return member != (cl != lower);  // an upper-case class letter is the complement
}

// ---- the matcher ----

struct Capture {
  const char *start;
  ptrdiff_t length;  // or kOpen, kPosition
};

struct MatchState {
  lua_State *L;
  const char *subject;
  const char *subject_end;
  const char *pattern_end;
  int depth_left;
  uint32_t steps_left;
  int level;  // captures opened so far (open or closed)
  Capture capture[kMaxCaptures];
};

[[noreturn]] void too_complex(MatchState *ms) { luaL_error(ms->L, "pattern too complex"); }

inline void spend(MatchState *ms, size_t steps) {
  if (ms->steps_left < steps) too_complex(ms);
  ms->steps_left -= uint32_t(steps);
}

void start_state(MatchState *ms, lua_State *L, const char *s, size_t ls, const char *p, size_t lp) {
  ms->L = L;
  ms->subject = s;
  ms->subject_end = s + ls;
  ms->pattern_end = p + lp;
  ms->steps_left = kStepBudget;
}

// start_state for find, match and gsub, where a leading '^' anchors the
// match: it is taken off the pattern, and the answer is whether it was there.
bool start_anchored(MatchState *ms, lua_State *L, const char *s, size_t ls, const char **p, size_t *lp) {
  const bool anchored = *lp > 0 && **p == '^';
  if (anchored) {
    ++*p;
    --*lp;
  }
  start_state(ms, L, s, ls, *p, *lp);
  return anchored;
}

// Before each match attempt.
inline void fresh_attempt(MatchState *ms) {
  ms->level = 0;
  ms->depth_left = kDepthBudget;
}

// The end of the single-byte item at p: past "%x", past a set "[...]"
// (whose first byte may be ']', and in which "%]" does not close it), or
// past one byte.
const char *item_end(MatchState *ms, const char *p) {
  const char *end = ms->pattern_end;
  const char c = *p++;
  if (c == '%') {
    if (p >= end) luaL_error(ms->L, "malformed pattern (ends with '%%')");
    return p + 1;
  }
  if (c != '[') return p;
  if (p < end && *p == '^') p++;
  for (;;) {  // the first byte is taken before any ']' can close the set
    if (p >= end) luaL_error(ms->L, "malformed pattern (missing ']')");
    const char taken = *p++;
    if (taken == '%' && p < end) p++;
    if (p < end && *p == ']') return p + 1;
  }
}

// Whether byte c is in the set [first, close) where first is at '[' and
// close at its ']'.
bool in_set(unsigned c, const char *p, const char *close) {
  bool member = true;
  p++;
  if (*p == '^') {
    member = false;
    p++;
  }
  while (p < close) {
    if (*p == '%') {
      if (in_class(c, (unsigned char)p[1])) return member;
      p += 2;
    } else if (p + 2 < close && p[1] == '-') {
      if ((unsigned char)p[0] <= c && c <= (unsigned char)p[2]) return member;
      p += 3;
    } else {
      if ((unsigned char)*p == c) return member;
      p++;
    }
  }
  return !member;
}

// Whether the subject byte at s matches the single item p .. ep.
bool item_matches(const MatchState *ms, const char *s, const char *p, const char *ep) {
  if (s >= ms->subject_end) return false;
  const unsigned c = (unsigned char)*s;
  switch (*p) {
    case '.': return true;
    case '%': return in_class(c, (unsigned char)p[1]);
    case '[': return in_set(c, p, ep - 1);
    default: return (unsigned char)*p == c;
  }
}

const char *match(MatchState *ms, const char *s, const char *p);

// The longest run of the item from s, then shorter ones, each followed by
// the rest of the pattern.
const char *longest_first(MatchState *ms, const char *s, const char *p, const char *ep) {
  ptrdiff_t run = 0;
  while (item_matches(ms, s + run, p, ep)) {
    spend(ms, 1);
    run++;
  }
  for (; run >= 0; run--) {
    const char *end = match(ms, s + run, ep + 1);
    if (end != nullptr) return end;
  }
  return nullptr;
}

// The rest of the pattern after as few repetitions of the item as work.
const char *shortest_first(MatchState *ms, const char *s, const char *p, const char *ep) {
  for (;;) {
    const char *end = match(ms, s, ep + 1);
    if (end != nullptr) return end;
    spend(ms, 1);
    if (!item_matches(ms, s, p, ep)) return nullptr;
    s++;
  }
}

const char *open_capture(MatchState *ms, const char *s, const char *p, ptrdiff_t what) {
  if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[ms->level] = Capture{s, what};
  ms->level++;
  const char *end = match(ms, s, p);
  if (end == nullptr) ms->level--;  // the capture is undone
  return end;
}

const char *close_capture(MatchState *ms, const char *s, const char *p) {
  int k = ms->level - 1;
  while (k >= 0 && ms->capture[k].length != kOpen) k--;
  if (k < 0) luaL_error(ms->L, "invalid pattern capture");
  ms->capture[k].length = s - ms->capture[k].start;
  const char *end = match(ms, s, p);
  if (end == nullptr) ms->capture[k].length = kOpen;
  return end;
}

// %bxy at s: from an x to its balancing y.
const char *balanced(MatchState *ms, const char *s, const char *p) {
  if (p + 1 >= ms->pattern_end) luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
  if (s >= ms->subject_end || *s != p[0]) return nullptr;
  const char open = p[0], close = p[1];
  int depth = 1;
  for (const char *q = s + 1; q < ms->subject_end; q++) {
    spend(ms, 1);
    if (*q == close) {
      if (--depth == 0) return q + 1;
    } else if (*q == open) {
      depth++;
    }
  }
  return nullptr;
}

// %1 .. %9 (and %0, which names no capture) at s: the text of that
// capture again.
const char *same_as_capture(MatchState *ms, const char *s, char digit) {
  const int k = digit - '1';
  if (k < 0 || k >= ms->level || ms->capture[k].length == kOpen)
    luaL_error(ms->L, "invalid capture index %%%d", fx_from_int(k + 1));
  const ptrdiff_t length = ms->capture[k].length;
  if (length < 0 || ms->subject_end - s < length) return nullptr;  // a position capture never matches
  spend(ms, size_t(length));
  return std::memcmp(ms->capture[k].start, s, size_t(length)) == 0 ? s + length : nullptr;
}

// The subject from s against the pattern from p: where the match ends,
// or null.
const char *match_here(MatchState *ms, const char *s, const char *p) {
  const char *const pe = ms->pattern_end;
  for (;;) {
    if (p == pe) return s;
    spend(ms, 1);
    switch (*p) {
      case '(':
        if (p + 1 < pe && p[1] == ')') return open_capture(ms, s, p + 2, kPosition);
        return open_capture(ms, s, p + 1, kOpen);
      case ')':
        return close_capture(ms, s, p + 1);
      case '$':
        if (p + 1 == pe) return s == ms->subject_end ? s : nullptr;
        break;  // an ordinary byte elsewhere
      case '%': {
        const char next = p + 1 < pe ? p[1] : '\0';
        if (next == 'b') {
          s = balanced(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          continue;
        }
        if (next == 'f') {
          p += 2;
          if (p >= pe || *p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
          const char *ep = item_end(ms, p);
          const unsigned before = s == ms->subject ? 0 : (unsigned char)s[-1];
          const unsigned here = s < ms->subject_end ? (unsigned char)*s : 0;
          if (in_set(before, p, ep - 1) || !in_set(here, p, ep - 1)) return nullptr;
          p = ep;
          continue;
        }
        if (next >= '0' && next <= '9') {
          s = same_as_capture(ms, s, next);
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;  // a class
      }
      default:
        break;
    }
    // One item with an optional repetition mark after it.
    const char *ep = item_end(ms, p);
    const char mark = ep < pe ? *ep : '\0';
    if (!item_matches(ms, s, p, ep)) {
      if (mark != '*' && mark != '?' && mark != '-') return nullptr;
      p = ep + 1;  // none of it, which these allow
      continue;
    }
    switch (mark) {
      case '?': {
        const char *end = match(ms, s + 1, ep + 1);
        if (end != nullptr) return end;
        p = ep + 1;
        continue;
      }
      case '+': return longest_first(ms, s + 1, p, ep);
      case '*': return longest_first(ms, s, p, ep);
      case '-': return shortest_first(ms, s, p, ep);
      default:
        s++;
        p = ep;
        continue;
    }
  }
}

const char *match(MatchState *ms, const char *s, const char *p) {
  if (ms->depth_left == 0) too_complex(ms);
  ms->depth_left--;
  const char *end = match_here(ms, s, p);
  ms->depth_left++;
  return end;
}

// ---- captures as values ----

// Pushes capture k; with no captures at all, k = 0 is the whole match s .. e.
void push_capture(MatchState *ms, int k, const char *s, const char *e) {
  if (k >= ms->level) {
    if (k != 0) luaL_error(ms->L, "invalid capture index");
    lua_pushlstring(ms->L, s, size_t(e - s));
    return;
  }
  const Capture &c = ms->capture[k];
  if (c.length == kOpen) luaL_error(ms->L, "unfinished capture");
  if (c.length == kPosition)
    lua_pushinteger(ms->L, c.start - ms->subject + 1);
  else
    lua_pushlstring(ms->L, c.start, size_t(c.length));
}

// Pushes every capture (or, when there are none and s is given, the whole
// match); how many.
int push_captures(MatchState *ms, const char *s, const char *e) {
  const int count = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
  luaL_checkstack(ms->L, count, "too many captures");
  for (int k = 0; k < count; k++) push_capture(ms, k, s, e);
  return count;
}

// ---- find and match ----

bool has_specials(const char *p, size_t lp) {
  for (size_t k = 0; k < lp; k++)
    if (std::strchr("^$*+?.([%-", p[k]) != nullptr && p[k] != '\0') return true;
  return false;
}

// The first occurrence of p in s. Candidates are found by their first
// byte with memchr, which is fastest when that byte is rare; once a search
// has met many false candidates it goes on with memmem, which is linear
// whatever the texts.
const char *find_plain(const char *s, size_t ls, const char *p, size_t lp) {
  if (lp == 0) return s;
  if (lp > ls) return nullptr;
  const char *const last = s + (ls - lp);  // the last place a match can start
  const char *at = s;
  for (int misses = 0; misses < 64; misses++) {
    at = static_cast<const char *>(std::memchr(at, p[0], size_t(last - at) + 1));
    if (at == nullptr) return nullptr;
    if (std::memcmp(at + 1, p + 1, lp - 1) == 0) return at;
    if (at == last) return nullptr;
    at++;
  }
  return static_cast<const char *>(memmem(at, size_t(last - at) + lp, p, lp));
}

int find_or_match(lua_State *L, bool find) {
  size_t ls = 0, lp = 0;
  const char *s = luaL_checklstring(L, 1, &ls);
  const char *p = luaL_checklstring(L, 2, &lp);
  size_t init = vs_absolute_position(luaL_optinteger(L, 3, 1), ls);
  if (init < 1) init = 1;
  if (init > ls + 1) {
    lua_pushnil(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || !has_specials(p, lp))) {
    const char *at = find_plain(s + init - 1, ls - init + 1, p, lp);
    if (at == nullptr) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushinteger(L, at - s + 1);
    lua_pushinteger(L, lua_Integer(at - s + lp));
    return 2;
  }
  MatchState ms;
  const bool anchored = start_anchored(&ms, L, s, ls, &p, &lp);
  const char *from = s + init - 1;
  for (;;) {
    fresh_attempt(&ms);
    const char *end = match(&ms, from, p);
    if (end != nullptr) {
      if (!find) return push_captures(&ms, from, end);
      lua_pushinteger(L, from - s + 1);
      lua_pushinteger(L, end - s);
      return push_captures(&ms, nullptr, nullptr) + 2;
    }
    if (anchored || from >= ms.subject_end) break;
    from++;
  }
  lua_pushnil(L);
  return 1;
}

// ---- gmatch ----

// Upvalues: the subject, the pattern, and where the next search starts
// (the raw 32 bits of a number, so any byte position fits).
int gmatch_step(lua_State *L) {
  size_t ls = 0, lp = 0;
  const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char *p = lua_tolstring(L, lua_upvalueindex(2), &lp);
  const size_t resume = uint32_t(lua_tonumber(L, lua_upvalueindex(3)));
  if (resume > ls) return 0;
  MatchState ms;
  start_state(&ms, L, s, ls, p, lp);
  for (const char *from = s + resume; from <= ms.subject_end; from++) {
    fresh_attempt(&ms);
    const char *end = match(&ms, from, p);
    if (end == nullptr) continue;
    const size_t next = size_t(end - s) + (end == from ? 1 : 0);
    lua_pushnumber(L, lua_Number(uint32_t(next)));
    lua_replace(L, lua_upvalueindex(3));
    return push_captures(&ms, from, end);
  }
  lua_pushnumber(L, lua_Number(uint32_t(ls + 1)));  // nothing more: later calls read nothing
  lua_replace(L, lua_upvalueindex(3));
  return 0;
}

// ---- gsub ----

// A string replacement, with %0-%9 and %% in it.
void add_template(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  size_t lr = 0;
  const char *r = lua_tolstring(ms->L, 3, &lr);
  const char *end = r + lr;
  while (r < end) {
    const char *percent = static_cast<const char *>(std::memchr(r, '%', size_t(end - r)));
    if (percent == nullptr) {
      luaL_addlstring(b, r, size_t(end - r));
      return;
    }
    luaL_addlstring(b, r, size_t(percent - r));
    const char c = percent + 1 < end ? percent[1] : '\0';
    r = percent + 2;
    if (c == '%') {
      luaL_addchar(b, '%');
    } else if (c == '0') {
      luaL_addlstring(b, s, size_t(e - s));
    } else if (c >= '1' && c <= '9') {
      push_capture(ms, c - '1', s, e);
      luaL_addvalue(b);
    } else {
      luaL_error(ms->L, "invalid use of '%c' in replacement string", '%');
    }
  }
}

void add_replacement(MatchState *ms, luaL_Buffer *b, const char *s, const char *e, int kind) {
  lua_State *L = ms->L;
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    const int n = push_captures(ms, s, e);
    lua_call(L, n, 1);
  } else if (kind == LUA_TTABLE) {
    push_capture(ms, 0, s, e);
    lua_gettable(L, 3);
  } else {
    add_template(ms, b, s, e);
    return;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: the match stays as it was
    lua_pop(L, 1);
    lua_pushlstring(L, s, size_t(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

}  // namespace

int str_find(lua_State *L) { return find_or_match(L, true); }

int str_match(lua_State *L) { return find_or_match(L, false); }

int gmatch(lua_State *L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, gmatch_step, 3);
  return 1;
}

int str_gsub(lua_State *L) {
  size_t ls = 0, lp = 0;
  const char *s = luaL_checklstring(L, 1, &ls);
  const char *p = luaL_checklstring(L, 2, &lp);
  const int kind = lua_type(L, 3);
  // A negative maximum is a huge one, as an unsigned count.
  const size_t most = size_t(luaL_optinteger(L, 4, lua_Integer(ls) + 1));
  luaL_argcheck(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                "string/function/table expected");
  MatchState ms;
  const bool anchored = start_anchored(&ms, L, s, ls, &p, &lp);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const char *at = s;
  size_t made = 0;
  while (made < most) {
    fresh_attempt(&ms);
    const char *end = match(&ms, at, p);
    if (end != nullptr) {
      made++;
      add_replacement(&ms, &b, at, end, kind);
    }
    if (end != nullptr && end > at)
      at = end;
    else if (at < ms.subject_end)
      luaL_addchar(&b, *at++);
    else
      break;
    if (anchored) break;
  }
  luaL_addlstring(&b, at, size_t(ms.subject_end - at));
  luaL_pushresult(&b);
  lua_pushinteger(L, lua_Integer(made));
  return 2;
}
