// The C API: the one door through which native code reaches script values.
//
// How an index becomes a value. Every operation names its operands by
// stack index and resolves them in one place:
//   - `peek_value` for reading. Positive indices count from the running
//     function's first argument, negative ones from the top, the registry
//     index names the registry's own value and the indices below it the
//     upvalues of the running C closure. An index that names nothing (past
//     the top, or an upvalue the running function lacks: light and fast C
//     functions have none) gives the shared nil `luaO_nilobject`, which is
//     how "no value" is told apart from a nil in a slot.
//   - `place_of` for storing: the same resolution, for an index that must
//     name a real place. `put_value` stores there and adds the forward
//     barrier when the place is an upvalue of a C closure (stack slots and
//     the registry's value are roots and need none).
// Fast C functions run on their caller's call record, so positive indices
// inside one would name the caller's frame: they read their `nargs`
// arguments below the top through `lua_fastarg`/`lua_fastnumber` instead.
//
// How values go on the stack. `claim_top` moves the top over one slot and
// returns it; the caller fills it before anything can allocate. An object
// is made first and pushed afterwards, so it is on the stack (anchored)
// before the next allocation; every API operation that makes an object
// runs the collector's debt check first. No stack pointer is kept across
// a call, a collector check or a stack growth: such pointers are re-read
// from the index, or kept as offsets (`savestack`).
//
// Integers cross in 16.16 form: pushing n stores raw n << 16 in 32-bit
// arithmetic (only the low 16 bits of n survive) and reading gives the raw
// value shifted right with its sign, the floor. Numbers read from strings
// must be wholly a number (`luaO_str2d`).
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

// ---- indices ----

bool is_absent(const TValue *v) { return v == luaO_nilobject; }

// Upvalue n (1-based) of the running function when it is a C closure.
const TValue *running_upvalue(lua_State *L, int n) {
  const TValue *fn = L->ci->func;
  if (!ttisCclosure(fn)) return luaO_nilobject;  // light, fast or no C function: none
  CClosure *cl = clCvalue(fn);
  return n <= cl->nupvalues ? &cl->upvalue[n - 1] : luaO_nilobject;
}

const TValue *peek_value(lua_State *L, int idx) {
  if (idx > 0) {
    const TValue *slot = L->ci->func + idx;
    return slot < L->top ? slot : luaO_nilobject;
  }
  if (idx > LUA_REGISTRYINDEX) {
    api_check(L, idx < 0 && L->top + idx > L->ci->func, "invalid index");
    return L->top + idx;
  }
  if (idx == LUA_REGISTRYINDEX) return &G(L)->l_registry;
  return running_upvalue(L, LUA_REGISTRYINDEX - idx);
}

TValue *place_of(lua_State *L, int idx) {
  const TValue *v = peek_value(L, idx);
  api_check(L, !is_absent(v), "invalid index");
  return const_cast<TValue *>(v);
}

// A stack slot named by a frame or top index (no pseudo-index).
StkId stack_slot(lua_State *L, int idx) {
  api_check(L, idx > LUA_REGISTRYINDEX, "not a stack index");
  return place_of(L, idx);
}

void put_value(lua_State *L, int idx, const TValue *v) {
  TValue *dst = place_of(L, idx);
  setobj(L, dst, v);
  if (idx < LUA_REGISTRYINDEX) luaC_barrier(L, clCvalue(L->ci->func), v);
}

// ---- the top ----

TValue *claim_top(lua_State *L) {
  TValue *slot = L->top++;
  api_check(L, L->top <= L->ci->top, "stack overflow");
  return slot;
}

void need_values(lua_State *L, int n) {
  api_check(L, n < L->top - L->ci->func, "not enough elements in the stack");
  (void)L;
  (void)n;
}

// ---- reading numbers ----

// The raw value of a number, or of a string whose whole text is a number.
bool number_in(const TValue *v, lua_Number *out) {
  if (ttisnumber(v)) {
    *out = nvalue(v);
    return true;
  }
  if (ttisstring(v) && luaO_str2d(svalue(v), tsvalue(v)->len, out)) return true;
  *out = 0;
  return false;
}

lua_Number read_raw(lua_State *L, int idx, int *isnum) {
  lua_Number raw;
  bool ok = number_in(peek_value(L, idx), &raw);
  if (isnum != nullptr) *isnum = ok ? 1 : 0;
  return raw;
}

// ---- tables ----

Table *table_at(lua_State *L, int idx) {
  const TValue *t = peek_value(L, idx);
  api_check(L, ttistable(t), "raw access to no table");
  return hvalue(t);
}

const TValue *globals_table(lua_State *L) { return luaH_getint(registry_table(L), LUA_RIDX_GLOBALS); }

// A raw store of the value on top under key into h (the value stays).
void raw_store(lua_State *L, Table *h, const TValue *key) {
  TValue *cell = luaH_set(L, h, key);
  setobj2t(L, cell, L->top - 1);
  h->flags = 0;  // h may be a metatable: its cache of absent events is stale now
  luaC_barrierback(L, h, L->top - 1);
}

// Pushes the string name and gives its slot, a key that stays anchored
// while a metamethod runs.
StkId push_key(lua_State *L, const char *name) {
  TString *s = luaS_new(L, name);
  StkId slot = claim_top(L);
  setsvalue2s(L, slot, s);
  return slot;
}

Table *metatable_of(lua_State *L, const TValue *v) {
  if (ttistable(v)) return hvalue(v)->metatable;
  if (ttisuserdata(v)) return uvalue(v)->metatable;
  return G(L)->mt[ttypenv(v)];  // shared by every value of the kind
}

// ---- calls ----

// After a call that wanted all its results, the running function's room
// reaches over them.
void cover_results(lua_State *L, int nresults) {
  if (nresults == LUA_MULTRET && L->ci->top < L->top) L->ci->top = L->top;
}

void check_call(lua_State *L, int nargs, int nresults) {
  need_values(L, nargs + 1);
  api_check(L, L->status != LUA_YIELD, "cannot do calls on a suspended thread");
  api_check(L, nresults == LUA_MULTRET || L->ci->top - L->top >= nresults - nargs,
            "results from function overflow current stack size");
  (void)nresults;
}

struct CallRequest {
  StkId func;
  int nresults;
};

// The body of a protected call that cannot yield.
void f_call(lua_State *L, void *request) {
  const CallRequest *req = static_cast<const CallRequest *>(request);
  luaD_call(L, req->func, req->nresults, 0);
}

// A protected call that may yield runs unprotected on the running C call
// record, which keeps what the recovery of the call machinery needs when
// an error reaches it after a resume: the continuation, the place of the
// called function (where the error goes), and the hook and handler
// settings to restore. The yieldable-protected-call bit marks the record.
void arm_recovery(lua_State *L, StkId func, ptrdiff_t handler, int ctx, lua_CFunction k) {
  CallInfo *running = L->ci;
  auto &saved = running->u.c;
  saved.old_errfunc = L->errfunc;
  saved.old_allowhook = L->allowhook;
  saved.k = k;
  saved.ctx = ctx;
  running->extra = savestack(L, func);
  running->callstatus = lu_byte(running->callstatus | CIST_YPCALL);
  L->errfunc = handler;
}

void disarm_recovery(lua_State *L) {
  CallInfo *running = L->ci;
  running->callstatus &= lu_byte(~CIST_YPCALL);
  L->errfunc = running->u.c.old_errfunc;
}

// ---- upvalues ----

// Upvalue n (1-based) of the function fn: its place, the object a store
// into it is barriered against, and its name ("" for a C closure's and for
// one without debug information); null when fn has no upvalue n.
const char *find_upvalue(const TValue *fn, int n, TValue **place, GCObject **owner) {
  if (n < 1) return nullptr;
  if (ttisCclosure(fn)) {
    CClosure *cl = clCvalue(fn);
    if (n > cl->nupvalues) return nullptr;
    *place = &cl->upvalue[n - 1];
    if (owner != nullptr) *owner = obj2gco(cl);
    return "";
  }
  if (ttisLclosure(fn)) {
    LClosure *cl = clLvalue(fn);
    if (n > cl->nupvalues) return nullptr;
    UpVal *uv = cl->upvals[n - 1];
    *place = uv->v;
    if (owner != nullptr) *owner = obj2gco(uv);
    const Proto *p = cl->p;
    TString *name = n <= p->sizeupvalues ? p->upvalues[n - 1].name : nullptr;
    return name != nullptr ? getstr(name) : "";
  }
  return nullptr;  // light and fast C functions have no upvalues
}

LClosure *script_closure_at(lua_State *L, int idx) {
  const TValue *fn = peek_value(L, idx);
  api_check(L, ttisLclosure(fn), "script function expected");
  return clLvalue(fn);
}

// The protected body of lua_checkstack's growth.
void grow_body(lua_State *L, void *ud) { luaD_growstack(L, *static_cast<int *>(ud)); }

}  // namespace

// ---- state ----

lua_CFunction lua_atpanic(lua_State *L, lua_CFunction handler) {
  global_State *g = G(L);
  lua_CFunction previous = g->panic;
  g->panic = handler;
  return previous;
}

const lua_Number *lua_version(lua_State *L) {
  static const lua_Number core_version = fx_from_int(LUA_VERSION_NUM);
  return L == nullptr ? &core_version : G(L)->version;
}

lua_Alloc lua_getallocf(lua_State *L, void **ud_out) {
  const global_State *g = G(L);
  if (ud_out != nullptr) *ud_out = g->ud;
  return g->frealloc;
}

void lua_setallocf(lua_State *L, lua_Alloc alloc, void *ud) {
  global_State *g = G(L);
  g->frealloc = alloc;
  g->ud = ud;
}

// ---- stack handling ----

int lua_absindex(lua_State *L, int index) {
  if (index > 0 || index <= LUA_REGISTRYINDEX) return index;
  return int(L->top - L->ci->func) + index;
}

int lua_gettop(lua_State *L) { return int(L->top - (L->ci->func + 1)); }

void lua_settop(lua_State *L, int index) {
  if (index < 0) {
    api_check(L, -(index + 1) <= L->top - (L->ci->func + 1), "invalid new top");
    L->top += index + 1;
    return;
  }
  StkId want = L->ci->func + 1 + index;
  api_check(L, want <= L->stack_last, "new top too large");
  for (StkId p = L->top; p < want; p++) setnilvalue(p);
  L->top = want;
}

void lua_pushvalue(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  setobj2s(L, claim_top(L), v);
}

void lua_remove(lua_State *L, int index) {
  StkId gap = stack_slot(L, index);
  std::memmove(gap, gap + 1, size_t(L->top - (gap + 1)) * sizeof(TValue));
  L->top--;
}

void lua_insert(lua_State *L, int index) {
  StkId at = stack_slot(L, index);
  TValue moved = L->top[-1];
  std::memmove(at + 1, at, size_t((L->top - 1) - at) * sizeof(TValue));
  *at = moved;
}

void lua_replace(lua_State *L, int index) {
  need_values(L, 1);
  put_value(L, index, L->top - 1);
  L->top--;
}

void lua_copy(lua_State *L, int fromidx, int toidx) { put_value(L, toidx, peek_value(L, fromidx)); }

int lua_checkstack(lua_State *L, int n) {
  bool ok = true;
  if (L->stack_last - L->top <= n) {
    // Growing: refused past the limit (the extra slots count) or when the
    // allocation fails; never raised.
    int in_use = int(L->top - L->stack) + EXTRA_STACK;
    ok = in_use <= LUAI_MAXSTACK - n && luaD_rawrunprotected(L, grow_body, &n) == LUA_OK;
  }
  if (ok && L->ci->top < L->top + n) L->ci->top = L->top + n;
  return ok ? 1 : 0;
}

void lua_xmove(lua_State *from, lua_State *to, int count) {
  if (from != to) {
    need_values(from, count);
    api_check(from, G(from) == G(to) && to->ci->top - to->top >= count, "xmove between states or past the room");
    from->top -= count;
    std::memcpy(to->top, from->top, size_t(count) * sizeof(TValue));
    to->top += count;
  }
}

// ---- readers ----

int lua_type(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  return is_absent(v) ? LUA_TNONE : ttypenv(v);
}

const char *lua_typename(lua_State *, int tp) { return ttypename(tp); }

int lua_isnumber(lua_State *L, int index) {
  int ok;
  read_raw(L, index, &ok);
  return ok;
}

int lua_isstring(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  return (ttisstring(v) || ttisnumber(v)) ? 1 : 0;
}

int lua_iscfunction(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  return (ttislightfunction(v) || ttisCclosure(v)) ? 1 : 0;
}

int lua_isuserdata(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  return (ttisuserdata(v) || ttislightuserdata(v)) ? 1 : 0;
}

lua_Number lua_tonumberx(lua_State *L, int index, int *isnum) { return read_raw(L, index, isnum); }

lua_Integer lua_tointegerx(lua_State *L, int index, int *isnum) {
  return lua_Integer(fx_to_int(read_raw(L, index, isnum)));
}

lua_Unsigned lua_tounsignedx(lua_State *L, int index, int *isnum) {
  return lua_Unsigned(uint32_t(fx_to_int(read_raw(L, index, isnum))));
}

int32_t lua_tonumber_from_tvalue(const TValue *v) {
  lua_Number raw;
  number_in(v, &raw);
  return raw;
}

const TValue *lua_fastarg(lua_State *L, int i) {
  if (i < 0 || i >= L->nargs) return luaO_nilobject;
  return L->top - L->nargs + i;
}

int32_t lua_fastnumber(lua_State *L, int i) { return lua_tonumber_from_tvalue(lua_fastarg(L, i)); }

int lua_toboolean(lua_State *L, int index) { return l_isfalse(peek_value(L, index)) ? 0 : 1; }

const char *lua_tolstring(lua_State *L, int index, size_t *len_out) {
  const TValue *v = peek_value(L, index);
  if (ttisnumber(v)) {
    // The number becomes its text in its own place.
    char text[32];
    int n = vorn5_fixed_to_string(text, nvalue(v));
    TValue s;
    setsvalue(L, &s, luaS_newlstr(L, text, size_t(n)));
    put_value(L, index, &s);
    luaC_checkGC(L);
    v = peek_value(L, index);  // the check may have moved the stack
  }
  bool text = ttisstring(v);
  if (len_out != nullptr) *len_out = text ? tsvalue(v)->len : 0;
  return text ? svalue(v) : nullptr;
}

size_t lua_rawlen(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  switch (ttypenv(v)) {
    case LUA_TSTRING: return tsvalue(v)->len;
    case LUA_TUSERDATA: return uvalue(v)->len;
    case LUA_TTABLE: return size_t(luaH_getn(hvalue(v)));
    default: return 0;
  }
}

lua_CFunction lua_tocfunction(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  if (ttislightfunction(v)) return fvalue(v);
  return ttisCclosure(v) ? clCvalue(v)->f : nullptr;
}

void *lua_touserdata(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  if (ttisuserdata(v)) return getudatamem(uvalue(v));
  return ttislightuserdata(v) ? pvalue(v) : nullptr;
}

lua_State *lua_tothread(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  return ttisthread(v) ? thvalue(v) : nullptr;
}

const void *lua_topointer(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  if (ttislightfunction(v)) return reinterpret_cast<const void *>(fvalue(v));
  if (ttisuserdata(v) || ttislightuserdata(v)) return lua_touserdata(L, index);
  if (ttistable(v) || ttisclosure(v) || ttisthread(v)) return gcvalue(v);
  return nullptr;
}

// ---- comparison and arithmetic ----

int lua_rawequal(lua_State *L, int idx1, int idx2) {
  const TValue *a = peek_value(L, idx1);
  const TValue *b = peek_value(L, idx2);
  return (!is_absent(a) && !is_absent(b) && luaV_rawequalobj(a, b)) ? 1 : 0;
}

int lua_compare(lua_State *L, int idx1, int idx2, int op) {
  const TValue *a = peek_value(L, idx1);
  const TValue *b = peek_value(L, idx2);
  if (is_absent(a) || is_absent(b)) return 0;
  if (op == LUA_OPEQ) return luaV_equalobj(L, a, b) ? 1 : 0;
  if (op == LUA_OPLT) return luaV_lessthan(L, a, b);
  api_check(L, op == LUA_OPLE, "invalid option");
  return op == LUA_OPLE ? luaV_lessequal(L, a, b) : 0;
}

void lua_arith(lua_State *L, int op) {
  api_check(L, op >= LUA_OPADD && op <= LUA_OPUNM, "invalid option");
  if (op == LUA_OPUNM) {
    // Unary minus works on a copy of its operand, which stands in for the
    // second operand; the other unary operators ignore a second one given.
    need_values(L, 1);
    TValue *copy = claim_top(L);
    setobj2s(L, copy, copy - 1);
  }
  need_values(L, 2);
  StkId a = L->top - 2;
  StkId b = L->top - 1;
  if (ttisnumber(a) && ttisnumber(b))
    setnvalue(a, luaO_arith(op, nvalue(a), nvalue(b)));
  else
    luaV_arith(L, a, a, b, TMS(TM_ADD + op));
  L->top--;
}

// ---- pushes ----

void lua_pushnil(lua_State *L) { setnilvalue(claim_top(L)); }

void lua_pushnumber(lua_State *L, lua_Number n) { setnvalue(claim_top(L), n); }

void lua_pushinteger(lua_State *L, lua_Integer n) { setnvalue(claim_top(L), fx_from_int(n)); }

void lua_pushunsigned(lua_State *L, lua_Unsigned u) { setnvalue(claim_top(L), fx_from_int(int64_t(u))); }

const char *lua_pushlstring(lua_State *L, const char *text, size_t length) {
  luaC_checkGC(L);
  TString *ts = luaS_newlstr(L, text, length);
  setsvalue2s(L, claim_top(L), ts);
  return getstr(ts);
}

const char *lua_pushstring(lua_State *L, const char *text) {
  if (text != nullptr) return lua_pushlstring(L, text, std::strlen(text));
  lua_pushnil(L);
  return nullptr;
}

const char *lua_pushvfstring(lua_State *L, const char *format, va_list args) {
  luaC_checkGC(L);
  return luaO_pushvfstring(L, format, args);
}

const char *lua_pushfstring(lua_State *L, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const char *text = lua_pushvfstring(L, format, args);
  va_end(args);
  return text;
}

void lua_pushcclosure(lua_State *L, lua_CFunction fn, int nup) {
  if (nup == 0) {
    setfvalue(claim_top(L), fn);
    return;
  }
  if (nup == LUA_FASTCALL) {  // a value, not an object: nothing is allocated
    setfcfvalue(claim_top(L), fn);
    return;
  }
  api_check(L, nup >= 1 && nup <= MAXUPVAL, "upvalue index too large");
  need_values(L, nup);
  luaC_checkGC(L);
  CClosure *cl = &luaF_newCclosure(L, nup)->c;
  cl->f = fn;
  L->top -= nup;  // the upvalues leave the stack for the closure
  std::memcpy(cl->upvalue, L->top, size_t(nup) * sizeof(TValue));
  setclCvalue(L, claim_top(L), cl);
}

void lua_pushboolean(lua_State *L, int b) { setbvalue(claim_top(L), b != 0); }

void lua_pushlightuserdata(lua_State *L, void *p) { setpvalue(claim_top(L), p); }

int lua_pushthread(lua_State *L) {
  setthvalue(L, claim_top(L), L);
  return G(L)->mainthread == L ? 1 : 0;
}

// ---- reading tables ----

void lua_getglobal(lua_State *L, const char *name) {
  StkId key = push_key(L, name);
  luaV_gettable(L, globals_table(L), key, key);
}

void lua_gettable(lua_State *L, int index) {
  const TValue *t = peek_value(L, index);
  luaV_gettable(L, t, L->top - 1, L->top - 1);
}

void lua_getfield(lua_State *L, int index, const char *field) {
  const TValue *t = peek_value(L, index);
  StkId key = push_key(L, field);
  luaV_gettable(L, t, key, key);
}

void lua_rawget(lua_State *L, int index) {
  Table *h = table_at(L, index);
  setobj2s(L, L->top - 1, luaH_get(h, L->top - 1));
}

void lua_rawgeti(lua_State *L, int index, int key) {
  const TValue *v = luaH_getint(table_at(L, index), key);
  setobj2s(L, claim_top(L), v);
}

void lua_rawgetp(lua_State *L, int index, const void *address) {
  TValue key;
  setpvalue(&key, const_cast<void *>(address));
  const TValue *v = luaH_get(table_at(L, index), &key);
  setobj2s(L, claim_top(L), v);
}

void lua_createtable(lua_State *L, int narr, int nrec) {
  luaC_checkGC(L);
  Table *fresh = luaH_new(L);
  sethvalue(L, claim_top(L), fresh);
  if (narr > 0 || nrec > 0) luaH_resize(L, fresh, narr, nrec);
}

void *lua_newuserdata(lua_State *L, size_t sz) {
  luaC_checkGC(L);
  Udata *u = luaS_newudata(L, sz, nullptr);
  setuvalue(L, claim_top(L), u);
  return getudatamem(u);
}

int lua_getmetatable(lua_State *L, int index) {
  Table *mt = metatable_of(L, peek_value(L, index));
  if (mt == nullptr) return 0;
  sethvalue(L, claim_top(L), mt);
  return 1;
}

void lua_getuservalue(lua_State *L, int index) {
  const TValue *o = peek_value(L, index);
  api_check(L, ttisuserdata(o), "user value of no full userdata");
  Table *env = uvalue(o)->env;
  TValue *slot = claim_top(L);
  if (env != nullptr)
    sethvalue(L, slot, env);
  else
    setnilvalue(slot);
}

// ---- writing tables ----

void lua_setglobal(lua_State *L, const char *name) {
  need_values(L, 1);
  StkId key = push_key(L, name);
  luaV_settable(L, globals_table(L), key, key - 1);
  L->top -= 2;
}

void lua_settable(lua_State *L, int index) {
  need_values(L, 2);
  const TValue *t = peek_value(L, index);
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;
}

void lua_setfield(lua_State *L, int index, const char *field) {
  need_values(L, 1);
  const TValue *t = peek_value(L, index);
  StkId key = push_key(L, field);
  luaV_settable(L, t, key, key - 1);
  L->top -= 2;
}

void lua_rawset(lua_State *L, int index) {
  need_values(L, 2);
  raw_store(L, table_at(L, index), L->top - 2);
  L->top -= 2;
}

void lua_rawseti(lua_State *L, int index, int key) {
  need_values(L, 1);
  luaH_setint(L, table_at(L, index), key, L->top - 1);  // with its back barrier
  L->top--;
}

void lua_rawsetp(lua_State *L, int index, const void *address) {
  need_values(L, 1);
  TValue key;
  setpvalue(&key, const_cast<void *>(address));
  raw_store(L, table_at(L, index), &key);
  L->top--;
}

int lua_setmetatable(lua_State *L, int index) {
  need_values(L, 1);
  const TValue *o = peek_value(L, index);
  const TValue *top = L->top - 1;
  api_check(L, ttisnil(top) || ttistable(top), "table expected");
  Table *mt = ttisnil(top) ? nullptr : hvalue(top);
  if (ttistable(o)) {
    Table *h = hvalue(o);
    h->metatable = mt;
    if (mt != nullptr) {
      luaC_objbarrierback(L, h, mt);
      luaC_checkfinalizer(L, obj2gco(h), mt);
    }
  } else if (ttisuserdata(o)) {
    Udata *u = uvalue(o);
    u->metatable = mt;
    if (mt != nullptr) {
      luaC_objbarrier(L, u, mt);
      luaC_checkfinalizer(L, obj2gco(u), mt);
    }
  } else {
    G(L)->mt[ttypenv(o)] = mt;  // every value of the kind shares it
  }
  L->top--;
  return 1;
}

void lua_setuservalue(lua_State *L, int index) {
  need_values(L, 1);
  const TValue *o = peek_value(L, index);
  const TValue *top = L->top - 1;
  api_check(L, ttisuserdata(o) && (ttisnil(top) || ttistable(top)), "user value: full userdata and nil or table");
  Udata *u = uvalue(o);
  if (ttisnil(top)) {
    u->env = nullptr;
  } else {
    u->env = hvalue(top);
    luaC_objbarrier(L, u, u->env);
  }
  L->top--;
}

// ---- calls, loading, threads ----

void lua_callk(lua_State *L, int nargs, int nresults, int ctx, lua_CFunction k) {
  api_check(L, k == nullptr || !isLua(L->ci), "cannot use continuations inside hooks");
  check_call(L, nargs, nresults);
  bool yieldable = k != nullptr && L->nny == 0;
  if (yieldable) {  // a yield below may come back to k instead of here
    auto &cont = L->ci->u.c;
    cont.ctx = ctx;
    cont.k = k;
  }
  luaD_call(L, L->top - (nargs + 1), nresults, yieldable ? 1 : 0);
  cover_results(L, nresults);
}

int lua_getctx(lua_State *L, int *ctx) {
  const CallInfo *running = L->ci;
  if ((running->callstatus & CIST_YIELDED) == 0) return LUA_OK;  // not back from a yield
  *ctx = running->u.c.ctx;
  return running->u.c.status;
}

int lua_pcallk(lua_State *L, int nargs, int nresults, int errfunc, int ctx, lua_CFunction k) {
  api_check(L, k == nullptr || !isLua(L->ci), "cannot use continuations inside hooks");
  check_call(L, nargs, nresults);
  ptrdiff_t handler = errfunc == 0 ? 0 : savestack(L, stack_slot(L, errfunc));
  StkId func = L->top - (nargs + 1);
  int status = LUA_OK;
  bool yieldable = k != nullptr && L->nny == 0;
  if (!yieldable) {
    CallRequest req{func, nresults};
    status = luaD_pcall(L, f_call, &req, savestack(L, func), handler);
  } else {
    arm_recovery(L, func, handler, ctx, k);
    luaD_call(L, func, nresults, 1);
    disarm_recovery(L);
  }
  cover_results(L, nresults);
  return status;
}

int lua_load(lua_State *L, lua_Reader reader, void *dt, const char *chunkname, const char *mode) {
  vorn5_runtime_line = 0;  // a new program names no line of an earlier one
  ZIO z;
  luaZ_init(L, &z, reader, dt);
  int status = luaD_protectedparser(L, &z, chunkname != nullptr ? chunkname : "?", mode);
  if (status != LUA_OK) return status;
  LClosure *main = clLvalue(L->top - 1);
  if (main->nupvalues == 1) {  // a main chunk's one upvalue is _ENV: the globals
    UpVal *env = main->upvals[0];
    const TValue *gt = globals_table(L);
    setobj(L, env->v, gt);
    luaC_barrier(L, env, gt);
  }
  return LUA_OK;
}

int lua_status(lua_State *L) { return L->status; }

void lua_reset_call_state_vorn5(lua_State *L) {
  // Whatever call records the last program left stay linked for reuse.
  CallInfo *base = &L->base_ci;
  L->ci = base;
  L->status = LUA_OK;
}

// ---- miscellaneous ----

int lua_error(lua_State *L) {
  need_values(L, 1);
  luaG_errormsg(L);
}

int lua_next(lua_State *L, int index) {
  Table *h = table_at(L, index);
  if (luaH_next(L, h, L->top - 1)) {  // the key is replaced by the next key and its value
    claim_top(L);
    return 1;
  }
  L->top--;  // the end: the key goes
  return 0;
}

void lua_concat(lua_State *L, int count) {
  need_values(L, count);
  if (count >= 2) {
    luaC_checkGC(L);
    luaV_concat(L, count);
  } else if (count == 0) {
    TString *empty = luaS_newlstr(L, "", 0);
    setsvalue2s(L, claim_top(L), empty);
  }
  // one value is its own concatenation
}

void lua_len(lua_State *L, int index) {
  const TValue *v = peek_value(L, index);
  StkId dst = claim_top(L);
  setnilvalue(dst);
  luaV_objlen(L, dst, v);
}

const char *lua_getupvalue(lua_State *L, int fnindex, int n) {
  TValue *place = nullptr;
  const char *name = find_upvalue(peek_value(L, fnindex), n, &place, nullptr);
  if (name != nullptr) setobj2s(L, claim_top(L), place);
  return name;
}

const char *lua_setupvalue(lua_State *L, int fnindex, int n) {
  need_values(L, 1);
  TValue *place = nullptr;
  GCObject *holder = nullptr;
  const char *name = find_upvalue(peek_value(L, fnindex), n, &place, &holder);
  if (name != nullptr) {
    const TValue *v = --L->top;
    setobj(L, place, v);
    luaC_barrier(L, holder, v);
  }
  return name;
}

void *lua_upvalueid(lua_State *L, int fnindex, int n) {
  const TValue *fn = peek_value(L, fnindex);
  TValue *place = nullptr;
  if (find_upvalue(fn, n, &place, nullptr) == nullptr) {
    api_check(L, false, "invalid upvalue");
    return nullptr;
  }
  // Script closures that share an upvalue share its record; a C closure's
  // upvalues are its own slots.
  return ttisLclosure(fn) ? static_cast<void *>(clLvalue(fn)->upvals[n - 1]) : static_cast<void *>(place);
}

void lua_upvaluejoin(lua_State *L, int fn1, int n1, int fn2, int n2) {
  LClosure *to = script_closure_at(L, fn1);
  LClosure *from = script_closure_at(L, fn2);
  api_check(L, n1 >= 1 && n1 <= to->nupvalues, "invalid upvalue index");
  api_check(L, n2 >= 1 && n2 <= from->nupvalues, "invalid upvalue index");
  UpVal *shared = from->upvals[n2 - 1];
  to->upvals[n1 - 1] = shared;
  luaC_objbarrier(L, to, shared);
}

int lua_dump(lua_State *L, lua_Writer writer, void *ud) {
  need_values(L, 1);
  const TValue *fn = L->top - 1;
  return ttisLclosure(fn) ? luaU_dump(L, clLvalue(fn)->p, writer, ud, 0) : 1;
}

void print_table_state(Table *t) {
  // Slot 0 is the key 0, which lives in the node part; slots 1 .. n - 1 are
  // the array part's first n - 1 slots.
  for (int i = 0; i < t->sizearray; i++)
    std::printf("  table el %d: %s\n", i, ttisnil(luaH_getint(t, i)) ? "-" : "!nill");
}
