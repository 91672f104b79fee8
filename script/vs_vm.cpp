// The interpreter's value helpers: what an instruction falls back on when
// its fast path does not apply.
//
// Handler calls all take one shape (luaV_callTM): the handler and its
// operands are pushed at L->top, and its one result comes back in the slot
// where the handler was. luaV_finishOp relies on that shape to finish an
// instruction whose handler was suspended. The pushes use at most four
// slots above L->top: the room every stack keeps past its usable end
// (EXTRA_STACK) covers them even when L->top is at that end, and the call
// itself makes room for the handler's own frame.
#include <cstring>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_gc.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_vm.h"

namespace {

// Longest chain of "__index" or "__newindex" tables one access follows.
constexpr int kMaxChain = 100;

}  // namespace

void luaV_callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, TValue *p3,
                 int hasres) {
  ptrdiff_t dest = hasres ? savestack(L, p3) : 0;
  StkId at = L->top;
  setobj2s(L, at, f);
  setobj2s(L, at + 1, p1);
  setobj2s(L, at + 2, p2);
  if (hasres) {
    L->top = at + 3;
  } else {
    setobj2s(L, at + 3, p3);
    L->top = at + 4;
  }
  // Only a script caller can be completed after a yield (luaV_finishOp);
  // under a C caller the handler runs non-yieldable.
  luaD_call(L, at, hasres, isLua(L->ci));
  if (hasres) {
    L->top--;
    setobjs2s(L, restorestack(L, dest), L->top);
  }
}

namespace {

// The handler of event ev for a, else for b; null when neither has one.
const TValue *handler_of_either(lua_State *L, const TValue *a, const TValue *b, TMS ev) {
  const TValue *h = luaT_gettmbyobj(L, a, ev);
  if (ttisnil(h)) h = luaT_gettmbyobj(L, b, ev);
  return ttisnil(h) ? nullptr : h;
}

// Calls handler h on (a, b): the truth of its result (left in the free slot
// at L->top).
int handler_truth(lua_State *L, const TValue *h, const TValue *a, const TValue *b) {
  luaV_callTM(L, h, a, b, L->top, 1);
  return l_isfalse(L->top) ? 0 : 1;
}

// The truth of the handler of ev on (a, b); -1 when neither has one.
int truth_by_handler(lua_State *L, const TValue *a, const TValue *b, TMS ev) {
  const TValue *h = handler_of_either(L, a, b, ev);
  return h == nullptr ? -1 : handler_truth(L, h, a, b);
}

// Compares two texts as the C library collates them, piece by piece
// between the zero bytes they may hold; charged by the shorter length.
int collate(const TString *x, const TString *y) {
  vs_charge_bulk(x->len < y->len ? x->len : y->len);
  const char *p = getstr(x);
  const char *q = getstr(y);
  size_t left_p = x->len, left_q = y->len;
  for (;;) {
    int c = std::strcoll(p, q);
    if (c != 0) return c;
    // The pieces are equal, so both end at the same zero byte.
    size_t piece = std::strlen(p);
    bool p_done = piece == left_p, q_done = piece == left_q;
    if (p_done || q_done) return p_done == q_done ? 0 : (q_done ? 1 : -1);
    piece++;  // past the zero
    p += piece;
    q += piece;
    left_p -= piece;
    left_q -= piece;
  }
}

// The one-character string at position key of s, or the empty string. A
// whole part that is negative counts from the end (-1 is the last byte).
void char_at(lua_State *L, const TValue *s, const TValue *key, StkId result) {
  TValue spare;
  const TValue *n = luaV_tonumber(key, &spare);
  const TString *str = rawtsvalue(s);
  size_t len = str->len;
  int64_t pos = 0;
  if (n != nullptr) {
    lua_Number r = nvalue(n);
    pos = int64_t(fx_to_int(r)) + (r < 0 ? int64_t(len) + 1 : 0);
  }
  size_t take = (pos >= 1 && uint64_t(pos) <= len) ? 1 : 0;
  if (take) {  // a new string is made: pay the collector's debt first
    ptrdiff_t at = savestack(L, result);
    luaC_checkGC(L);  // may move the stack (not the string object)
    result = restorestack(L, at);
  }
  setsvalue2s(L, result, luaS_newlstr(L, getstr(str) + (take ? pos - 1 : 0), take));
}

// The "__index" handler of a table's metatable mt; null when mt is null or
// has none, which its absence cache then remembers (as luaT_gettm does).
inline const TValue *index_handler(global_State *g, Table *mt) {
  if (mt == nullptr || (mt->flags & (1u << TM_INDEX)) != 0) return nullptr;
  const TValue *h = vs_string_entry(mt, g->tmname[TM_INDEX]);
  if (!ttisnil(h)) return h;
  mt->flags = lu_byte(mt->flags | (1u << TM_INDEX));
  return nullptr;
}

}  // namespace

const TValue *luaV_tonumber(const TValue *v, TValue *spare) {
  if (ttisnumber(v)) return v;
  lua_Number n;
  if (ttisstring(v) && luaO_str2d(svalue(v), tsvalue(v)->len, &n)) {
    setnvalue(spare, n);
    return spare;
  }
  return nullptr;
}

int luaV_tostring(lua_State *L, StkId slot) {
  if (!ttisnumber(slot)) return 0;
  char text[32];
  int len = vorn5_fixed_to_string(text, nvalue(slot));
  setsvalue2s(L, slot, luaS_newlstr(L, text, size_t(len)));
  return 1;
}

void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId result) {
  vs_gettable_from(L, t, key, result, nullptr);
}

void vs_gettable_from(lua_State *L, const TValue *t, TValue *key, StkId result, const TValue *own) {
  for (int hop = 0; hop < kMaxChain; hop++) {
    if (ttisstring(t)) {  // strings answer every key themselves
      char_at(L, t, key, result);
      return;
    }
    const TValue *next;
    if (ttistable(t)) {
      Table *tab = hvalue(t);
      const TValue *found = own != nullptr ? own : vs_raw_get(tab, key);
      own = nullptr;
      if (!ttisnil(found) || (next = index_handler(G(L), tab->metatable)) == nullptr) {
        setobj2s(L, result, found);
        return;
      }
    } else {
      next = luaT_gettmbyobj(L, t, TM_INDEX);
      if (ttisnil(next)) luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(next)) {
      luaV_callTM(L, next, t, key, result, 1);
      return;
    }
    t = next;
  }
  luaG_runerror(L, "loop in %s", "gettable");
}

void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val) {
  vs_settable_from(L, t, key, val, nullptr);
}

void vs_settable_from(lua_State *L, const TValue *t, TValue *key, StkId val, const TValue *own) {
  for (int hop = 0; hop < kMaxChain; hop++) {
    const TValue *next;
    if (ttistable(t)) {
      Table *tab = hvalue(t);
      TValue *cell = const_cast<TValue *>(own != nullptr ? own : vs_raw_get(tab, key));
      own = nullptr;
      if (!ttisnil(cell) || (next = fasttm(L, tab->metatable, TM_NEWINDEX)) == nullptr) {
        if (cell == luaO_nilobject) cell = luaH_newkey(L, tab, key);
        setobj2t(L, cell, val);
        tab->flags = 0;  // it may be a metatable: its absence cache is stale now
        luaC_barrierback(L, tab, val);
        return;
      }
    } else if (ttisstring(t)) {
      // Strings are immutable, whatever their metatable says.
      luaG_typeerror(L, t, "index");
    } else {
      next = luaT_gettmbyobj(L, t, TM_NEWINDEX);
      if (ttisnil(next)) luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(next)) {
      luaV_callTM(L, next, t, key, val, 0);
      return;
    }
    t = next;
  }
  luaG_runerror(L, "loop in %s", "settable");
}

int luaV_equalobj_(lua_State *L, const TValue *a, const TValue *b) {
  Table *ma, *mb;
  switch (ttype(a)) {
    case LUA_TTABLE:
      if (hvalue(a) == hvalue(b)) return 1;
      ma = hvalue(a)->metatable;
      mb = hvalue(b)->metatable;
      break;
    case LUA_TUSERDATA:
      if (uvalue(a) == uvalue(b)) return 1;
      ma = uvalue(a)->metatable;
      mb = uvalue(b)->metatable;
      break;
    default: return luaV_rawequalobj(a, b);
  }
  if (L == nullptr) return 0;
  // A handler counts only when both metatables give the same one.
  const TValue *ha = fasttm(L, ma, TM_EQ);
  if (ha == nullptr) return 0;
  if (mb != ma) {
    const TValue *hb = fasttm(L, mb, TM_EQ);
    if (hb == nullptr || !luaV_rawequalobj(ha, hb)) return 0;
  }
  return handler_truth(L, ha, a, b);
}

int luaV_lessthan(lua_State *L, const TValue *a, const TValue *b) {
  if (ttisnumber(a) && ttisnumber(b)) return nvalue(a) < nvalue(b);
  if (ttisstring(a) && ttisstring(b)) return collate(rawtsvalue(a), rawtsvalue(b)) < 0;
  int verdict = truth_by_handler(L, a, b, TM_LT);
  if (verdict < 0) luaG_ordererror(L, a, b);
  return verdict;
}

int luaV_lessequal(lua_State *L, const TValue *a, const TValue *b) {
  if (ttisnumber(a) && ttisnumber(b)) return nvalue(a) <= nvalue(b);
  if (ttisstring(a) && ttisstring(b)) return collate(rawtsvalue(a), rawtsvalue(b)) <= 0;
  int verdict = truth_by_handler(L, a, b, TM_LE);
  if (verdict >= 0) return verdict;
  // No "__le": a <= b is taken as not (b < a).
  verdict = truth_by_handler(L, b, a, TM_LT);
  if (verdict < 0) luaG_ordererror(L, a, b);
  return !verdict;
}

void luaV_objlen(lua_State *L, StkId result, const TValue *v) {
  const TValue *h;
  if (ttisstring(v)) {  // strings never ask "__len"
    setnvalue(result, fx_from_int(int64_t(tsvalue(v)->len)));
    return;
  }
  if (ttistable(v)) {
    Table *t = hvalue(v);
    h = fasttm(L, t->metatable, TM_LEN);
    if (h == nullptr) {
      setnvalue(result, fx_from_int(luaH_getn(t)));
      return;
    }
  } else {
    h = luaT_gettmbyobj(L, v, TM_LEN);
    if (ttisnil(h)) luaG_typeerror(L, v, "get length of");
  }
  luaV_callTM(L, h, v, v, result, 1);
}

namespace {

// A string stays, a number becomes its text; false for anything else.
inline bool make_text(lua_State *L, StkId slot) { return ttisstring(slot) || luaV_tostring(L, slot); }

// Joins the run of strings and numbers that ends at the top: the top value
// and as many below it as convert, at most `room` in all. Each piece costs
// its length / 32 cycles as it is copied. Returns the count joined; the
// result replaces the lowest of them.
int join_run(lua_State *L, int room) {
  StkId top = L->top;
  size_t length = tsvalue(top - 1)->len;
  int count = 1;
  while (count < room && make_text(L, top - count - 1)) {
    size_t piece = tsvalue(top - count - 1)->len;
    if (piece >= MAX_SIZET - length) luaG_runerror(L, "string length overflow");
    length += piece;
    count++;
  }
  char *buffer = luaZ_openspace(L, &G(L)->buff, length);
  size_t filled = 0;
  for (StkId piece = top - count; piece < top; piece++) {
    size_t n = tsvalue(piece)->len;
    std::memcpy(buffer + filled, svalue(piece), n);
    filled += n;
    cpu_cycles_slice = fx_wrap(uint32_t(cpu_cycles_slice) + uint32_t(n >> 5));
  }
  setsvalue2s(L, top - count, luaS_newlstr(L, buffer, filled));
  return count;
}

}  // namespace

void luaV_concat(lua_State *L, int count) {
  // Right to left, as the operator associates: each round either joins the
  // longest convertible run at the top or hands the top two values to
  // "__concat", until one value is left.
  while (count > 1) {
    StkId a = L->top - 2, b = L->top - 1;
    int used = 2;
    bool a_text = ttisstring(a) || ttisnumber(a);
    if (!a_text || !make_text(L, b)) {
      const TValue *h = handler_of_either(L, a, b, TM_CONCAT);
      if (h == nullptr) luaG_concaterror(L, a, b);
      luaV_callTM(L, h, a, b, a, 1);
    } else if (tsvalue(b)->len == 0) {
      luaV_tostring(L, a);  // a alone is the result (as text); nothing is copied
    } else if (ttisstring(a) && tsvalue(a)->len == 0) {
      setobjs2s(L, a, b);
    } else {
      used = join_run(L, count);
    }
    count -= used - 1;
    L->top -= used - 1;
  }
}

void luaV_arith(lua_State *L, StkId result, const TValue *b, const TValue *c, TMS ev) {
  TValue sb, sc;
  const TValue *nb = luaV_tonumber(b, &sb);
  const TValue *nc = luaV_tonumber(c, &sc);
  if (nb != nullptr && nc != nullptr) {
    setnvalue(result, luaO_arith(int(ev) - TM_ADD, nvalue(nb), nvalue(nc)));
    return;
  }
  const TValue *h = handler_of_either(L, b, c, ev);
  if (h == nullptr) luaG_aritherror(L, b, c);
  luaV_callTM(L, h, b, c, result, 1);
}
