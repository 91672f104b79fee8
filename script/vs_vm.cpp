// The interpreter's helpers: conversions, indexing with metamethods (and
// the string indexing of this dialect), comparisons, length,
// concatenation with its cycle cost, and arithmetic through metamethods.
// The instruction loop itself is in vs_exec.cpp.
#include "vs_vm.h"

#include <cstring>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_gc.h"
#include "vs_table.h"

namespace {

// Most steps of an "__index" or "__newindex" chain.
enum { MAXTAGLOOP = 100 };

}  // namespace

// Calls handler f with (p1, p2) and one result stored in p3, or with
// (p1, p2, p3) and no result. The call may yield when the running call is
// a script one (the interpreter completes the instruction on resume).
void luaV_callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, TValue *p3,
                 int hasres) {
  ptrdiff_t result = savestack(L, p3);
  setobj2s(L, L->top++, f);
  setobj2s(L, L->top++, p1);
  setobj2s(L, L->top++, p2);
  if (!hasres) setobj2s(L, L->top++, p3);
  luaD_checkstack(L, 0);
  luaD_call(L, L->top - (4 - hasres), hasres, isLua(L->ci));
  if (hasres) {
    p3 = restorestack(L, result);
    setobjs2s(L, p3, --L->top);
  }
}

namespace {

// The handler for event of p1, else of p2; false when neither has one.
bool call_binTM(lua_State *L, const TValue *p1, const TValue *p2, StkId res, TMS event) {
  const TValue *tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (ttisnil(tm)) return false;
  luaV_callTM(L, tm, p1, p2, res, 1);
  return true;
}

// The "__eq" handler two metatables share, or null.
const TValue *get_equalTM(lua_State *L, Table *mt1, Table *mt2, TMS event) {
  const TValue *tm1 = fasttm(L, mt1, event);
  if (tm1 == nullptr) return nullptr;
  if (mt1 == mt2) return tm1;
  const TValue *tm2 = fasttm(L, mt2, event);
  if (tm2 == nullptr) return nullptr;
  if (luaV_rawequalobj(tm1, tm2)) return tm1;
  return nullptr;
}

// -1 when no handler exists, else the truth of its result.
int call_orderTM(lua_State *L, const TValue *p1, const TValue *p2, TMS event) {
  if (!call_binTM(L, p1, p2, L->top, event)) return -1;
  return !l_isfalse(L->top);
}

// Strings compare with the C library's collation, piece by piece between
// embedded zeros.
int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = getstr(ls);
  size_t ll = ls->len;
  const char *r = getstr(rs);
  size_t lr = rs->len;
  for (;;) {
    int temp = std::strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = std::strlen(l);  // both are equal up to a zero
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

// The value of indexing string s: the character at the position the key
// names (negative keys count from the end), or the empty string.
void stringindex(lua_State *L, const TValue *s, const TValue *key, StkId val) {
  TString *ts = rawtsvalue(s);
  lua_Number r;
  bool numeric = false;
  if (ttisnumber(key)) {
    r = nvalue(key);
    numeric = true;
  } else if (ttisstring(key) && luaO_str2d(svalue(key), tsvalue(key)->len, &r)) {
    numeric = true;
  }
  if (numeric) {
    int64_t len = int64_t(ts->len);
    int64_t p = int64_t(r >> 16) + (r < 0 ? len + 1 : 0);
    if (p >= 1 && p <= len) {
      char c = getstr(ts)[p - 1];  // read before a collection can move on
      ptrdiff_t vr = savestack(L, val);
      luaC_checkGC(L);
      setsvalue2s(L, restorestack(L, vr), luaS_newlstr(L, &c, 1));
      return;
    }
  }
  setsvalue2s(L, val, luaS_newlstr(L, "", 0));
}

}  // namespace

const TValue *luaV_tonumber(const TValue *obj, TValue *n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), tsvalue(obj)->len, &num)) {
    setnvalue(n, num);
    return n;
  }
  return nullptr;
}

int luaV_tostring(lua_State *L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  int l = vorn5_fixed_to_string(s, nvalue(obj));
  setsvalue2s(L, obj, luaS_newlstr(L, s, size_t(l)));
  return 1;
}

void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val) {
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      const TValue *res = luaH_get(h, key);
      if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr) {
        setobj2s(L, val, res);
        return;
      }
    } else if (ttisstring(t)) {
      stringindex(L, t, key, val);  // never a metatable, never an error
      return;
    } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX))) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      luaV_callTM(L, tm, t, key, val, 1);
      return;
    }
    t = tm;  // index the handler in turn
  }
  luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val) {
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      TValue *oldval = const_cast<TValue *>(luaH_get(h, key));
      // A present value: the handler does not matter. An absent one: no
      // handler, then the entry is made.
      if (!ttisnil(oldval) ||
          ((tm = fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr &&
           (oldval != luaO_nilobject || (oldval = luaH_newkey(L, h, key), true)))) {
        setobj2t(L, oldval, val);
        h->flags = 0;  // the absence cache of a metatable is stale now
        luaC_barrierback(L, h, val);
        return;
      }
    } else if (ttisstring(t) || ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
      luaG_typeerror(L, t, "index");  // strings are immutable
    }
    if (ttisfunction(tm)) {
      luaV_callTM(L, tm, t, key, val, 0);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in settable");
}

int luaV_equalobj_(lua_State *L, const TValue *t1, const TValue *t2) {
  const TValue *tm;
  lua_assert(ttisequal(t1, t2));
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TLCF:
    case LUA_TFCF: return fvalue(t1) == fvalue(t2);
    case LUA_TSHRSTR: return eqshrstr(rawtsvalue(t1), rawtsvalue(t2));
    case LUA_TLNGSTR: return luaS_eqlngstr(rawtsvalue(t1), rawtsvalue(t2));
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      if (L == nullptr) return 0;
      tm = get_equalTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      if (L == nullptr) return 0;
      tm = get_equalTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default:
      lua_assert(iscollectable(t1));
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == nullptr) return 0;
  luaV_callTM(L, tm, t1, t2, L->top, 1);
  return !l_isfalse(L->top);
}

int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r) {
  int res;
  if (ttisnumber(l) && ttisnumber(r)) return nvalue(l) < nvalue(r);
  if (ttisstring(l) && ttisstring(r)) return l_strcmp(rawtsvalue(l), rawtsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) < 0) luaG_ordererror(L, l, r);
  return res;
}

int luaV_lessequal(lua_State *L, const TValue *l, const TValue *r) {
  int res;
  if (ttisnumber(l) && ttisnumber(r)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l) && ttisstring(r)) return l_strcmp(rawtsvalue(l), rawtsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) >= 0) return res;
  if ((res = call_orderTM(L, r, l, TM_LT)) < 0) luaG_ordererror(L, l, r);
  return !res;  // a <= b as not (b < a)
}

void luaV_objlen(lua_State *L, StkId ra, const TValue *rb) {
  const TValue *tm;
  switch (ttypenv(rb)) {
    case LUA_TTABLE: {
      Table *h = hvalue(rb);
      tm = fasttm(L, h->metatable, TM_LEN);
      if (tm) break;
      setnvalue(ra, fx_from_int(luaH_getn(h)));
      return;
    }
    case LUA_TSTRING:
      setnvalue(ra, fx_from_int(int64_t(tsvalue(rb)->len)));  // wraps past 32767
      return;
    default:
      tm = luaT_gettmbyobj(L, rb, TM_LEN);
      if (ttisnil(tm)) luaG_typeerror(L, rb, "get length of");
      break;
  }
  luaV_callTM(L, tm, rb, rb, ra, 1);
}

void luaV_concat(lua_State *L, int total) {
  lua_assert(total >= 2);
  do {
    StkId top = L->top;
    int n = 2;  // values joined in this pass
    if (!(ttisstring(top - 2) || ttisnumber(top - 2)) || !vs_tostring(L, top - 1)) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (tsvalue(top - 1)->len == 0) {
      (void)vs_tostring(L, top - 2);  // the first operand passes through
    } else if (ttisstring(top - 2) && tsvalue(top - 2)->len == 0) {
      setobjs2s(L, top - 2, top - 1);  // the second passes through
    } else {
      // Two or more non-empty strings: join as many as there are.
      size_t tl = tsvalue(top - 1)->len;
      int i;
      for (i = 1; i < total && vs_tostring(L, top - i - 1); i++) {
        size_t l = tsvalue(top - i - 1)->len;
        if (l >= MAX_SIZET - tl) luaG_runerror(L, "string length overflow");
        tl += l;
      }
      char *buffer = luaZ_openspace(L, &G(L)->buff, tl);
      tl = 0;
      n = i;
      uint32_t cost = 0;
      do {
        size_t l = tsvalue(top - i)->len;
        std::memcpy(buffer + tl, svalue(top - i), l);
        tl += l;
        cost += uint32_t(l >> 5);  // a cycle for every 32 bytes copied
      } while (--i > 0);
      cpu_cycles_slice = fx_wrap(uint32_t(cpu_cycles_slice) + cost);
      setsvalue2s(L, top - n, luaS_newlstr(L, buffer, tl));
    }
    total -= n - 1;
    L->top -= n - 1;
  } while (total > 1);
}

void luaV_arith(lua_State *L, StkId ra, const TValue *rb, const TValue *rc, TMS event) {
  TValue tempb, tempc;
  const TValue *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != nullptr && (c = luaV_tonumber(rc, &tempc)) != nullptr) {
    setnvalue(ra, luaO_arith(event - TM_ADD + LUA_OPADD, nvalue(b), nvalue(c)));
  } else if (!call_binTM(L, rb, rc, ra, event)) {
    luaG_aritherror(L, rb, rc);
  }
}
