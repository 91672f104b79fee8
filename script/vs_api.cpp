// The C API: the door through which native code reaches the script VM.
// Integers cross it in 16.16 form (lua_pushinteger(n) pushes raw n << 16,
// lua_tointeger gives the floor); fast C functions are pushed with the
// upvalue count LUA_FASTCALL and read their arguments with lua_fastarg.
#include "vlua.h"

#include <cstdio>
#include <cstring>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"
#include "vs_undump.h"
#include "vs_vm.h"

namespace {

// "No value": the shared nil, never written.
TValue *const NONVALIDVALUE = const_cast<TValue *>(luaO_nilobject);
inline bool isvalid(const TValue *o) { return o != luaO_nilobject; }
inline bool ispseudo(int i) { return i <= LUA_REGISTRYINDEX; }

inline void api_incr_top(lua_State *L) {
  L->top++;
  api_check(L, L->top <= L->ci->top, "stack overflow");
}
inline void api_checknelems(lua_State *L, int n) {
  (void)L;
  (void)n;
  api_check(L, n < (L->top - L->ci->func), "not enough elements in the stack");
}

TValue *index2addr(lua_State *L, int idx) {
  CallInfo *ci = L->ci;
  if (idx > 0) {
    TValue *o = ci->func + idx;
    api_check(L, idx <= ci->top - (ci->func + 1), "unacceptable index");
    return o >= L->top ? NONVALIDVALUE : o;
  }
  if (!ispseudo(idx)) {
    api_check(L, idx != 0 && -idx <= L->top - (ci->func + 1), "invalid index");
    return L->top + idx;
  }
  if (idx == LUA_REGISTRYINDEX) return &G(L)->l_registry;
  idx = LUA_REGISTRYINDEX - idx;  // upvalue number
  api_check(L, idx <= MAXUPVAL + 1, "upvalue index too large");
  if (!ttisCclosure(ci->func)) return NONVALIDVALUE;  // light and fast ones have none
  CClosure *func = clCvalue(ci->func);
  return idx <= func->nupvalues ? &func->upvalue[idx - 1] : NONVALIDVALUE;
}

void growstack(lua_State *L, void *ud) { luaD_growstack(L, *static_cast<int *>(ud)); }

void moveto(lua_State *L, TValue *fr, int idx) {
  TValue *to = index2addr(L, idx);
  api_check(L, isvalid(to), "invalid index");
  setobj(L, to, fr);
  if (idx < LUA_REGISTRYINDEX) luaC_barrier(L, clCvalue(L->ci->func), fr);
}

// The table in the registry's slot for the globals.
const TValue *globals(lua_State *L) {
  return luaH_getint(registry_table(L), LUA_RIDX_GLOBALS);
}

}  // namespace

lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

// One version number per copy of the core: a state whose version address
// differs was made by another copy.
const lua_Number *lua_version(lua_State *L) {
  static const lua_Number version = fx_from_int(LUA_VERSION_NUM);
  return L == nullptr ? &version : G(L)->version;
}

// ---- stack handling ----

int lua_absindex(lua_State *L, int idx) {
  return (idx > 0 || ispseudo(idx)) ? idx : cast_int(L->top - L->ci->func) + idx;
}

int lua_gettop(lua_State *L) { return cast_int(L->top - (L->ci->func + 1)); }

void lua_settop(lua_State *L, int idx) {
  StkId func = L->ci->func;
  if (idx >= 0) {
    api_check(L, idx <= L->stack_last - (func + 1), "new top too large");
    while (L->top < (func + 1) + idx) setnilvalue(L->top++);
    L->top = (func + 1) + idx;
  } else {
    api_check(L, -(idx + 1) <= (L->top - (func + 1)), "invalid new top");
    L->top += idx + 1;
  }
}

void lua_remove(lua_State *L, int idx) {
  StkId p = index2addr(L, idx);
  api_check(L, isvalid(p), "invalid index");
  while (++p < L->top) setobjs2s(L, p - 1, p);
  L->top--;
}

void lua_insert(lua_State *L, int idx) {
  StkId p = index2addr(L, idx);
  api_check(L, isvalid(p), "invalid index");
  for (StkId q = L->top; q > p; q--) setobjs2s(L, q, q - 1);
  setobjs2s(L, p, L->top);
}

void lua_replace(lua_State *L, int idx) {
  api_checknelems(L, 1);
  moveto(L, L->top - 1, idx);
  L->top--;
}

void lua_copy(lua_State *L, int fromidx, int toidx) { moveto(L, index2addr(L, fromidx), toidx); }

void lua_pushvalue(lua_State *L, int idx) {
  setobj2s(L, L->top, index2addr(L, idx));
  api_incr_top(L);
}

int lua_checkstack(lua_State *L, int size) {
  int res;
  CallInfo *ci = L->ci;
  if (L->stack_last - L->top > size) {
    res = 1;
  } else {
    int inuse = cast_int(L->top - L->stack) + EXTRA_STACK;
    if (inuse > LUAI_MAXSTACK - size)
      res = 0;  // would pass the limit
    else
      res = luaD_rawrunprotected(L, growstack, &size) == LUA_OK;
  }
  if (res && ci->top < L->top + size) ci->top = L->top + size;
  return res;
}

void lua_xmove(lua_State *from, lua_State *to, int n) {
  if (from == to) return;
  api_checknelems(from, n);
  api_check(from, G(from) == G(to), "moving among independent states");
  api_check(from, to->ci->top - to->top >= n, "not enough elements to move");
  from->top -= n;
  for (int i = 0; i < n; i++) setobj2s(to, to->top++, from->top + i);
}

// ---- readers ----

int lua_type(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  return isvalid(o) ? ttypenv(o) : LUA_TNONE;
}

const char *lua_typename(lua_State *, int t) { return ttypename(t); }

int lua_iscfunction(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  return ttislightfunction(o) || ttisCclosure(o);
}

int lua_isnumber(lua_State *L, int idx) {
  TValue n;
  return luaV_tonumber(index2addr(L, idx), &n) != nullptr;
}

int lua_isstring(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

int lua_isuserdata(lua_State *L, int idx) {
  const TValue *o = index2addr(L, idx);
  return ttisuserdata(o) || ttislightuserdata(o);
}

int lua_rawequal(lua_State *L, int index1, int index2) {
  StkId o1 = index2addr(L, index1);
  StkId o2 = index2addr(L, index2);
  return (isvalid(o1) && isvalid(o2)) ? luaV_rawequalobj(o1, o2) : 0;
}

void lua_arith(lua_State *L, int op) {
  if (op != LUA_OPUNM) {
    api_checknelems(L, 2);
  } else {  // unary minus: its operand twice
    api_checknelems(L, 1);
    setobjs2s(L, L->top, L->top - 1);
    L->top++;
  }
  StkId o1 = L->top - 2;
  StkId o2 = L->top - 1;
  if (ttisnumber(o1) && ttisnumber(o2))
    setnvalue(o1, luaO_arith(op, nvalue(o1), nvalue(o2)));
  else
    luaV_arith(L, o1, o1, o2, TMS(op - LUA_OPADD + TM_ADD));
  L->top--;
}

int lua_compare(lua_State *L, int index1, int index2, int op) {
  int i = 0;
  StkId o1 = index2addr(L, index1);
  StkId o2 = index2addr(L, index2);
  if (isvalid(o1) && isvalid(o2)) {
    switch (op) {
      case LUA_OPEQ: i = luaV_equalobj(L, o1, o2); break;
      case LUA_OPLT: i = luaV_lessthan(L, o1, o2); break;
      case LUA_OPLE: i = luaV_lessequal(L, o1, o2); break;
      default: api_check(L, 0, "invalid option");
    }
  }
  return i;
}

int32_t lua_tonumber_from_tvalue(const TValue *v) {
  if (ttisnumber(v)) return nvalue(v);
  lua_Number n;
  if (ttisstring(v) && luaO_str2d(svalue(v), tsvalue(v)->len, &n)) return n;
  return 0;
}

const TValue *lua_fastarg(lua_State *L, int i) {
  if (i < 0 || i >= L->nargs) return luaO_nilobject;
  return L->top - L->nargs + i;
}

int32_t lua_fastnumber(lua_State *L, int i) { return lua_tonumber_from_tvalue(lua_fastarg(L, i)); }

lua_Number lua_tonumberx(lua_State *L, int idx, int *isnum) {
  TValue n;
  const TValue *o = luaV_tonumber(index2addr(L, idx), &n);
  if (isnum) *isnum = o != nullptr;
  return o ? nvalue(o) : 0;
}

lua_Integer lua_tointegerx(lua_State *L, int idx, int *isnum) {
  TValue n;
  const TValue *o = luaV_tonumber(index2addr(L, idx), &n);
  if (isnum) *isnum = o != nullptr;
  return o ? lua_Integer(fx_to_int(nvalue(o))) : 0;
}

lua_Unsigned lua_tounsignedx(lua_State *L, int idx, int *isnum) {
  TValue n;
  const TValue *o = luaV_tonumber(index2addr(L, idx), &n);
  if (isnum) *isnum = o != nullptr;
  return o ? lua_Unsigned(fx_to_int(nvalue(o))) : 0;
}

int lua_toboolean(lua_State *L, int idx) { return !l_isfalse(index2addr(L, idx)); }

const char *lua_tolstring(lua_State *L, int idx, size_t *len) {
  StkId o = index2addr(L, idx);
  if (!ttisstring(o)) {
    if (!luaV_tostring(L, o)) {  // not a number either
      if (len != nullptr) *len = 0;
      return nullptr;
    }
    luaC_checkGC(L);
    o = index2addr(L, idx);  // the step may have moved the stack
  }
  if (len != nullptr) *len = tsvalue(o)->len;
  return svalue(o);
}

size_t lua_rawlen(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  switch (ttypenv(o)) {
    case LUA_TSTRING: return tsvalue(o)->len;
    case LUA_TUSERDATA: return uvalue(o)->len;
    case LUA_TTABLE: return size_t(luaH_getn(hvalue(o)));
    default: return 0;
  }
}

lua_CFunction lua_tocfunction(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  if (ttislightfunction(o)) return fvalue(o);
  if (ttisCclosure(o)) return clCvalue(o)->f;
  return nullptr;
}

void *lua_touserdata(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  switch (ttypenv(o)) {
    case LUA_TUSERDATA: return getudatamem(rawuvalue(o));
    case LUA_TLIGHTUSERDATA: return pvalue(o);
    default: return nullptr;
  }
}

lua_State *lua_tothread(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  return ttisthread(o) ? thvalue(o) : nullptr;
}

const void *lua_topointer(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o);
    case LUA_TLCL: return clLvalue(o);
    case LUA_TCCL: return clCvalue(o);
    case LUA_TLCF:
    case LUA_TFCF: return reinterpret_cast<const void *>(fvalue(o));
    case LUA_TTHREAD: return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, idx);
    default: return nullptr;
  }
}

// ---- pushes ----

void lua_pushnil(lua_State *L) {
  setnilvalue(L->top);
  api_incr_top(L);
}

void lua_pushnumber(lua_State *L, lua_Number n) {
  setnvalue(L->top, n);
  api_incr_top(L);
}

void lua_pushinteger(lua_State *L, lua_Integer n) {
  setnvalue(L->top, fx_from_int(int64_t(n)));
  api_incr_top(L);
}

void lua_pushunsigned(lua_State *L, lua_Unsigned u) {
  setnvalue(L->top, fx_from_int(int64_t(u)));
  api_incr_top(L);
}

const char *lua_pushlstring(lua_State *L, const char *s, size_t len) {
  luaC_checkGC(L);
  TString *ts = luaS_newlstr(L, s, len);
  setsvalue2s(L, L->top, ts);
  api_incr_top(L);
  return getstr(ts);
}

const char *lua_pushstring(lua_State *L, const char *s) {
  if (s == nullptr) {
    lua_pushnil(L);
    return nullptr;
  }
  return lua_pushlstring(L, s, std::strlen(s));
}

const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  luaC_checkGC(L);
  return luaO_pushvfstring(L, fmt, argp);
}

const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  luaC_checkGC(L);
  va_list argp;
  va_start(argp, fmt);
  const char *ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n) {
  if (n == 0) {
    setfvalue(L->top, fn);
  } else if (n == LUA_FASTCALL) {
    setfcfvalue(L->top, fn);  // not an object: nothing to allocate
  } else {
    api_checknelems(L, n);
    api_check(L, n > 0 && n <= MAXUPVAL, "upvalue index too large");
    luaC_checkGC(L);
    Closure *cl = luaF_newCclosure(L, n);
    cl->c.f = fn;
    L->top -= n;
    while (n--) setobj2n(L, &cl->c.upvalue[n], L->top + n);
    setclCvalue(L, L->top, &cl->c);
  }
  api_incr_top(L);
}

void lua_pushboolean(lua_State *L, int b) {
  setbvalue(L->top, b != 0);
  api_incr_top(L);
}

void lua_pushlightuserdata(lua_State *L, void *p) {
  setpvalue(L->top, p);
  api_incr_top(L);
}

int lua_pushthread(lua_State *L) {
  setthvalue(L, L->top, L);
  api_incr_top(L);
  return G(L)->mainthread == L;
}

// ---- reading tables ----

void lua_getglobal(lua_State *L, const char *var) {
  TString *name = luaS_new(L, var);
  setsvalue2s(L, L->top, name);
  L->top++;
  luaV_gettable(L, globals(L), L->top - 1, L->top - 1);
}

void lua_gettable(lua_State *L, int idx) {
  StkId t = index2addr(L, idx);
  luaV_gettable(L, t, L->top - 1, L->top - 1);
}

void lua_getfield(lua_State *L, int idx, const char *k) {
  TString *name = luaS_new(L, k);
  StkId t = index2addr(L, idx);
  setsvalue2s(L, L->top, name);
  api_incr_top(L);
  luaV_gettable(L, t, L->top - 1, L->top - 1);
}

void lua_rawget(lua_State *L, int idx) {
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  setobj2s(L, L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

void lua_rawgeti(lua_State *L, int idx, int n) {
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  setobj2s(L, L->top, luaH_getint(hvalue(t), n));
  api_incr_top(L);
}

void lua_rawgetp(lua_State *L, int idx, const void *p) {
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  TValue k;
  setpvalue(&k, const_cast<void *>(p));
  setobj2s(L, L->top, luaH_get(hvalue(t), &k));
  api_incr_top(L);
}

void lua_createtable(lua_State *L, int narray, int nrec) {
  luaC_checkGC(L);
  Table *t = luaH_new(L);
  sethvalue(L, L->top, t);
  api_incr_top(L);
  if (narray > 0 || nrec > 0) luaH_resize(L, t, narray, nrec);
}

int lua_getmetatable(lua_State *L, int objindex) {
  const TValue *obj = index2addr(L, objindex);
  Table *mt;
  switch (ttypenv(obj)) {
    case LUA_TTABLE: mt = hvalue(obj)->metatable; break;
    case LUA_TUSERDATA: mt = uvalue(obj)->metatable; break;
    default: mt = G(L)->mt[ttypenv(obj)]; break;
  }
  if (mt == nullptr) return 0;
  sethvalue(L, L->top, mt);
  api_incr_top(L);
  return 1;
}

void lua_getuservalue(lua_State *L, int idx) {
  StkId o = index2addr(L, idx);
  api_check(L, ttisuserdata(o), "userdata expected");
  if (uvalue(o)->env)
    sethvalue(L, L->top, uvalue(o)->env);
  else
    setnilvalue(L->top);
  api_incr_top(L);
}

void *lua_newuserdata(lua_State *L, size_t size) {
  luaC_checkGC(L);
  Udata *u = luaS_newudata(L, size, nullptr);
  setuvalue(L, L->top, u);
  api_incr_top(L);
  return getudatamem(u);
}

// ---- writing tables ----

void lua_setglobal(lua_State *L, const char *var) {
  api_checknelems(L, 1);
  TString *name = luaS_new(L, var);
  setsvalue2s(L, L->top, name);
  L->top++;
  luaV_settable(L, globals(L), L->top - 1, L->top - 2);
  L->top -= 2;
}

void lua_settable(lua_State *L, int idx) {
  api_checknelems(L, 2);
  StkId t = index2addr(L, idx);
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;
}

void lua_setfield(lua_State *L, int idx, const char *k) {
  api_checknelems(L, 1);
  TString *name = luaS_new(L, k);
  StkId t = index2addr(L, idx);
  setsvalue2s(L, L->top, name);
  L->top++;
  luaV_settable(L, t, L->top - 1, L->top - 2);
  L->top -= 2;
}

void lua_rawset(lua_State *L, int idx) {
  api_checknelems(L, 2);
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  Table *h = hvalue(t);
  setobj2t(L, luaH_set(L, h, L->top - 2), L->top - 1);
  h->flags = 0;  // the absence cache of a metatable is stale now
  luaC_barrierback(L, h, L->top - 1);
  L->top -= 2;
}

void lua_rawseti(lua_State *L, int idx, int n) {
  api_checknelems(L, 1);
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  luaH_setint(L, hvalue(t), n, L->top - 1);  // with the back barrier
  L->top--;
}

void lua_rawsetp(lua_State *L, int idx, const void *p) {
  api_checknelems(L, 1);
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  TValue k;
  setpvalue(&k, const_cast<void *>(p));
  setobj2t(L, luaH_set(L, hvalue(t), &k), L->top - 1);
  luaC_barrierback(L, hvalue(t), L->top - 1);
  L->top--;
}

int lua_setmetatable(lua_State *L, int objindex) {
  api_checknelems(L, 1);
  TValue *obj = index2addr(L, objindex);
  Table *mt;
  if (ttisnil(L->top - 1)) {
    mt = nullptr;
  } else {
    api_check(L, ttistable(L->top - 1), "table expected");
    mt = hvalue(L->top - 1);
  }
  switch (ttypenv(obj)) {
    case LUA_TTABLE:
      hvalue(obj)->metatable = mt;
      if (mt) {
        luaC_objbarrierback(L, hvalue(obj), mt);
        luaC_checkfinalizer(L, gcvalue(obj), mt);
      }
      break;
    case LUA_TUSERDATA:
      uvalue(obj)->metatable = mt;
      if (mt) {
        luaC_objbarrier(L, rawuvalue(obj), mt);
        luaC_checkfinalizer(L, gcvalue(obj), mt);
      }
      break;
    default:
      G(L)->mt[ttypenv(obj)] = mt;
      break;
  }
  L->top--;
  return 1;
}

void lua_setuservalue(lua_State *L, int idx) {
  api_checknelems(L, 1);
  StkId o = index2addr(L, idx);
  api_check(L, ttisuserdata(o), "userdata expected");
  if (ttisnil(L->top - 1)) {
    uvalue(o)->env = nullptr;
  } else {
    api_check(L, ttistable(L->top - 1), "table expected");
    uvalue(o)->env = hvalue(L->top - 1);
    luaC_objbarrier(L, rawuvalue(o), hvalue(L->top - 1));
  }
  L->top--;
}

// ---- calls and loading ----

namespace {

inline void adjustresults(lua_State *L, int nres) {
  if (nres == LUA_MULTRET && L->ci->top < L->top) L->ci->top = L->top;
}

struct CallS {
  StkId func;
  int nresults;
};

void f_call(lua_State *L, void *ud) {
  CallS *c = static_cast<CallS *>(ud);
  luaD_call(L, c->func, c->nresults, 0);
}

}  // namespace

int lua_getctx(lua_State *L, int *ctx) {
  if (L->ci->callstatus & CIST_YIELDED) {
    if (ctx) *ctx = L->ci->u.c.ctx;
    return L->ci->u.c.status;
  }
  return LUA_OK;
}

// Calls are refused only on a suspended thread: one that ended in an error
// keeps its call records, and the console's error report calls the
// traceback function on it to describe them.
void lua_callk(lua_State *L, int nargs, int nresults, int ctx, lua_CFunction k) {
  api_check(L, k == nullptr || !isLua(L->ci), "cannot use continuations inside hooks");
  api_checknelems(L, nargs + 1);
  api_check(L, L->status != LUA_YIELD, "cannot do calls on a suspended thread");
  StkId func = L->top - (nargs + 1);
  if (k != nullptr && L->nny == 0) {  // a yield can come back here
    L->ci->u.c.k = k;
    L->ci->u.c.ctx = ctx;
    luaD_call(L, func, nresults, 1);
  } else {
    luaD_call(L, func, nresults, 0);
  }
  adjustresults(L, nresults);
}

int lua_pcallk(lua_State *L, int nargs, int nresults, int errfunc, int ctx, lua_CFunction k) {
  api_check(L, k == nullptr || !isLua(L->ci), "cannot use continuations inside hooks");
  api_checknelems(L, nargs + 1);
  api_check(L, L->status != LUA_YIELD, "cannot do calls on a suspended thread");
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    StkId o = index2addr(L, errfunc);
    api_check(L, isvalid(o), "invalid index");
    func = savestack(L, o);
  }
  CallS c;
  c.func = L->top - (nargs + 1);
  int status;
  if (k == nullptr || L->nny > 0) {  // an ordinary protected call
    c.nresults = nresults;
    status = luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
  } else {
    // A yield can come back here: the call is protected by the resume,
    // and the call record keeps what an error must restore.
    CallInfo *ci = L->ci;
    ci->u.c.k = k;
    ci->u.c.ctx = ctx;
    ci->extra = savestack(L, c.func);
    ci->u.c.old_allowhook = L->allowhook;
    ci->u.c.old_errfunc = L->errfunc;
    L->errfunc = func;
    ci->callstatus |= CIST_YPCALL;
    luaD_call(L, c.func, nresults, 1);
    ci->callstatus &= lu_byte(~CIST_YPCALL);
    L->errfunc = ci->u.c.old_errfunc;
    status = LUA_OK;
  }
  adjustresults(L, nresults);
  return status;
}

int lua_load(lua_State *L, lua_Reader reader, void *data, const char *chunkname, const char *mode) {
  // A new program starts here: its reports never name a line of the last.
  vorn5_runtime_line = 0;
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(L, &z, reader, data);
  int status = luaD_protectedparser(L, &z, chunkname, mode);
  if (status == LUA_OK) {
    LClosure *f = clLvalue(L->top - 1);
    if (f->nupvalues == 1) {  // its _ENV: the table of globals
      const TValue *gt = globals(L);
      setobj(L, f->upvals[0]->v, gt);
      luaC_barrier(L, f->upvals[0], gt);
    }
  }
  return status;
}

int lua_status(lua_State *L) { return L->status; }

void lua_reset_call_state_vorn5(lua_State *L) {
  L->status = LUA_OK;
  L->ci = &L->base_ci;
}

// ---- miscellaneous ----

int lua_error(lua_State *L) {
  api_checknelems(L, 1);
  luaG_errormsg(L);
}

int lua_next(lua_State *L, int idx) {
  StkId t = index2addr(L, idx);
  api_check(L, ttistable(t), "table expected");
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more)
    api_incr_top(L);
  else
    L->top -= 1;  // the key goes
  return more;
}

void lua_concat(lua_State *L, int n) {
  api_checknelems(L, n);
  if (n >= 2) {
    luaC_checkGC(L);
    luaV_concat(L, n);
  } else if (n == 0) {
    setsvalue2s(L, L->top, luaS_newlstr(L, "", 0));
    api_incr_top(L);
  }
}

void lua_len(lua_State *L, int idx) {
  StkId t = index2addr(L, idx);
  luaV_objlen(L, L->top, t);
  api_incr_top(L);
}

lua_Alloc lua_getallocf(lua_State *L, void **ud) {
  if (ud) *ud = G(L)->ud;
  return G(L)->frealloc;
}

void lua_setallocf(lua_State *L, lua_Alloc f, void *ud) {
  G(L)->ud = ud;
  G(L)->frealloc = f;
}

namespace {

const char *aux_upvalue(StkId fi, int n, TValue **val, GCObject **owner) {
  switch (ttype(fi)) {
    case LUA_TCCL: {
      CClosure *f = clCvalue(fi);
      if (!(1 <= n && n <= f->nupvalues)) return nullptr;
      *val = &f->upvalue[n - 1];
      if (owner) *owner = obj2gco(f);
      return "";
    }
    case LUA_TLCL: {
      LClosure *f = clLvalue(fi);
      Proto *p = f->p;
      if (!(1 <= n && n <= p->sizeupvalues)) return nullptr;
      *val = f->upvals[n - 1]->v;
      if (owner) *owner = obj2gco(f->upvals[n - 1]);
      TString *name = p->upvalues[n - 1].name;
      return name == nullptr ? "" : getstr(name);
    }
    default: return nullptr;
  }
}

}  // namespace

const char *lua_getupvalue(lua_State *L, int funcindex, int n) {
  TValue *val = nullptr;
  const char *name = aux_upvalue(index2addr(L, funcindex), n, &val, nullptr);
  if (name) {
    setobj2s(L, L->top, val);
    api_incr_top(L);
  }
  return name;
}

const char *lua_setupvalue(lua_State *L, int funcindex, int n) {
  TValue *val = nullptr;
  GCObject *owner = nullptr;
  StkId fi = index2addr(L, funcindex);
  api_checknelems(L, 1);
  const char *name = aux_upvalue(fi, n, &val, &owner);
  if (name) {
    L->top--;
    setobj(L, val, L->top);
    luaC_barrier(L, owner, L->top);
  }
  return name;
}

namespace {

// The upvalue slot n of the script closure at fidx, or null.
UpVal **getupvalref(lua_State *L, int fidx, int n, LClosure **pf) {
  StkId fi = index2addr(L, fidx);
  api_check(L, ttisLclosure(fi), "Lua function expected");
  if (!ttisLclosure(fi)) return nullptr;
  LClosure *f = clLvalue(fi);
  api_check(L, 1 <= n && n <= f->p->sizeupvalues, "invalid upvalue index");
  if (!(1 <= n && n <= f->p->sizeupvalues)) return nullptr;
  if (pf) *pf = f;
  return &f->upvals[n - 1];
}

}  // namespace

void *lua_upvalueid(lua_State *L, int fidx, int n) {
  StkId fi = index2addr(L, fidx);
  switch (ttype(fi)) {
    case LUA_TLCL: {
      UpVal **up = getupvalref(L, fidx, n, nullptr);
      return up ? *up : nullptr;
    }
    case LUA_TCCL: {
      CClosure *f = clCvalue(fi);
      api_check(L, 1 <= n && n <= f->nupvalues, "invalid upvalue index");
      return (1 <= n && n <= f->nupvalues) ? &f->upvalue[n - 1] : nullptr;
    }
    default:
      api_check(L, 0, "closure expected");
      return nullptr;
  }
}

void lua_upvaluejoin(lua_State *L, int fidx1, int n1, int fidx2, int n2) {
  LClosure *f1 = nullptr;
  UpVal **up1 = getupvalref(L, fidx1, n1, &f1);
  UpVal **up2 = getupvalref(L, fidx2, n2, nullptr);
  if (up1 == nullptr || up2 == nullptr) return;
  *up1 = *up2;
  luaC_objbarrier(L, f1, *up2);
}

int lua_dump(lua_State *L, lua_Writer writer, void *data) {
  api_checknelems(L, 1);
  const TValue *o = L->top - 1;
  if (!ttisLclosure(o)) return 1;
  return luaU_dump(L, clLvalue(o)->p, writer, data, 0);
}

void print_table_state(Table *t) {
  int n = t->sizearray;
  for (int i = 0; i < n; i++) {
    // Slot 0 is the key 0 of the hash part; 1 to n - 1 the array part.
    const TValue *v = (i == 0) ? luaH_getint(t, 0) : &t->array[i - 1];
    std::printf("  table el %d: %s\n", i, ttisnil(v) ? "-" : "!nill");
  }
}
