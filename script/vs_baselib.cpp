// The core's script functions that carts see: metatables and raw access,
// type, iteration (next, pairs, ipairs and the ipairs step "inext"),
// select, tostring, assert, coroutines and the table functions.
//
// These run on every frame of many carts, so they work on the core's
// records directly instead of going through the C API's index resolution:
// `arg_at` reads an argument slot of the running call (the shared nil when
// the argument is absent) and results go into the slots above the top,
// which the call machinery keeps free (every C function is called with
// LUA_MINSTACK of them; functions that return more ask for room first).
// Argument checks and errors still go through the auxiliary library, so
// their messages carry the position and the function's name.
//
// T is the thread that runs the function.
//
// Numbers: a count or index n is returned as the number n (raw n << 16,
// wrapping past 32767) and an index argument is read as its integer part.
// The table functions read and write raw (luaH_getint and luaH_setint,
// which keeps the collector's back barrier), take lengths from the length
// operator (table_length) and charge their work with spend_cpu: one unit
// per moved or compared element, two per value packed or unpacked.
#include "vlualib.h"

#include <cstring>

#include "vlauxlib.h"
#include "vs_console.h"
#include "vs_state.h"
#include "vs_table.h"
#include "vs_vm.h"

namespace {

// ---- arguments and results ----

const TValue *arg_at(lua_State *T, int k) {
  const TValue *slot = T->ci->func + k;
  return slot < T->top ? slot : luaO_nilobject;
}

int arg_count(lua_State *T) { return int(T->top - (T->ci->func + 1)); }

// Each pushes one result into the free room above the top.
void push_copy(lua_State *T, const TValue *v) {
  setobj2s(T, T->top, v);
  T->top++;
}

void push_raw(lua_State *T, lua_Number raw) {
  setnvalue(T->top, raw);
  T->top++;
}

int give_count(lua_State *T, int64_t n) {
  push_raw(T, fx_from_int(n));
  return 1;
}

int give_boolean(lua_State *T, bool b) {
  setbvalue(T->top, b ? 1 : 0);
  T->top++;
  return 1;
}

// Raises "value expected" for the first absent argument of first .. last.
void require_present(lua_State *T, int first, int last) {
  for (int k = first; k <= last; k++) luaL_checkany(T, k);
}

Table *table_arg(lua_State *T, int k) {
  const TValue *v = arg_at(T, k);
  if (!ttistable(v)) luaL_checktype(T, k, LUA_TTABLE);  // raises
  return hvalue(v);
}

}  // namespace

// ---- metatables and raw access ----

int luaB_getmetatable(lua_State *T) {
  luaL_checkany(T, 1);
  if (luaL_getmetafield(T, 1, "__metatable")) return 1;  // a protected one shows its field
  if (!lua_getmetatable(T, 1)) setnilvalue(T->top++);
  return 1;
}

int luaB_setmetatable(lua_State *T) {
  table_arg(T, 1);
  const TValue *mt = arg_at(T, 2);
  if (!ttisnil(mt) && !ttistable(mt)) luaL_argerror(T, 2, "nil or table expected");  // absent too
  if (luaL_getmetafield(T, 1, "__metatable")) luaL_error(T, "cannot change a protected metatable");
  lua_settop(T, 2);
  lua_setmetatable(T, 1);  // with its barrier and the finalizer check
  return 1;
}

int luaB_rawequal(lua_State *T) {
  require_present(T, 1, 2);
  return give_boolean(T, luaV_rawequalobj(arg_at(T, 1), arg_at(T, 2)));
}

int luaB_rawlen(lua_State *T) {
  const TValue *v = arg_at(T, 1);
  if (ttistable(v)) return give_count(T, luaH_getn(hvalue(v)));
  if (!ttisstring(v)) luaL_argerror(T, 1, "table or string expected");
  return give_count(T, int64_t(tsvalue(v)->len));
}

int luaB_rawget(lua_State *T) {
  Table *t = table_arg(T, 1);
  luaL_checkany(T, 2);
  push_copy(T, luaH_get(t, arg_at(T, 2)));
  return 1;
}

int luaB_rawset(lua_State *T) {
  table_arg(T, 1);
  require_present(T, 2, 3);
  lua_settop(T, 3);
  lua_rawset(T, 1);  // the table is left on top
  return 1;
}

int luaB_type(lua_State *T) {
  luaL_checkany(T, 1);
  lua_pushstring(T, objtypename(arg_at(T, 1)));  // a fast C function is a "function"
  return 1;
}

// ---- iteration ----

int luaB_next(lua_State *T) {
  Table *t = table_arg(T, 1);
  StkId key = T->ci->func + 2;  // nil to start
  if (T->top <= key) setnilvalue(key);
  T->top = key + 1;
  if (luaH_next(T, t, key)) {  // the next key over the old one, its value above
    T->top++;
    return 2;
  }
  setnilvalue(key);  // the end
  return 1;
}

namespace {

// pairs and ipairs: with the handler of `event` in the metatable, its first
// three results for the value; else the value must be a table and the
// results are the step function, the table and the starting control value
// (0 for a numbered walk, nil otherwise).
int start_walk(lua_State *T, const char *event, lua_CFunction step, bool numbered) {
  if (luaL_getmetafield(T, 1, event)) {
    lua_pushvalue(T, 1);
    lua_call(T, 1, 3);
    return 3;
  }
  table_arg(T, 1);
  lua_settop(T, 1);
  StkId out = T->top;
  setfvalue(out, step);
  setobj2s(T, out + 1, out - 1);
  if (numbered)
    setnvalue(out + 2, 0);
  else
    setnilvalue(out + 2);
  T->top += 3;
  return 3;
}

}  // namespace

int luaB_pairs(lua_State *T) { return start_walk(T, "__pairs", luaB_next, false); }

int luaB_ipairs(lua_State *T) { return start_walk(T, "__ipairs", ipairsaux, true); }

int ipairsaux(lua_State *T) {
  // The next index: the control value's integer part plus 1, or 1 when the
  // control value is absent or no number (strings are not converted).
  const TValue *control = arg_at(T, 2);
  const int index = ttisnumber(control) ? fx_to_int(nvalue(control)) + 1 : 1;
  Table *t = table_arg(T, 1);
  StkId out = T->top;
  setnvalue(out, fx_from_int(index));
  setobj2s(T, out + 1, luaH_getint(t, index));
  T->top += 2;
  return ttisnil(out + 1) ? 1 : 2;  // a nil alone ends the loop
}

// ---- select, tostring, assert ----

int luaB_select(lua_State *T) {
  const int rest = arg_count(T) - 1;  // the values after the selector
  const TValue *selector = arg_at(T, 1);
  if (ttisstring(selector) && svalue(selector)[0] == '#') return give_count(T, rest);
  lua_Integer n = luaL_checkinteger(T, 1);
  if (n < 0)
    n += rest + 1;  // -1 is the last value
  else if (n > rest + 1)
    n = rest + 1;  // past the end: none
  if (n < 1) luaL_argerror(T, 1, "index out of range");
  return int(rest + 1 - n);  // the values from the n-th on are the top ones
}

int luaB_tostring(lua_State *T) {
  luaL_checkany(T, 1);
  luaL_tolstring(T, 1, nullptr);  // the text is on top
  return 1;
}

int luaB_assert(lua_State *T) {
  if (!l_isfalse(arg_at(T, 1))) return arg_count(T);
  const TValue *message = arg_at(T, 2);
  const bool has_text = ttisstring(message) || ttisnumber(message);
  const bool none = ttisnil(message);  // absent too
  // The console keeps the text (a number turns into its text here).
  vorn5_assert_message(has_text ? lua_tolstring(T, 2, nullptr) : nullptr);
  const char *text = none ? "assertion failed!" : luaL_checklstring(T, 2, nullptr);
  luaL_error(T, "%s", text);
}

// ---- coroutines ----

namespace {

lua_State *thread_arg(lua_State *T) {
  const TValue *v = arg_at(T, 1);
  if (!ttisthread(v)) luaL_argerror(T, 1, "coroutine expected");
  return thvalue(v);
}

const char *coroutine_state(lua_State *T, lua_State *co) {
  if (co == T) return "running";
  if (co->status == LUA_YIELD) return "suspended";
  if (co->status != LUA_OK) return "dead";  // stopped by an error
  if (co->ci != &co->base_ci) return "normal";  // it resumed another one
  return lua_gettop(co) > 0 ? "suspended" : "dead";  // not started, or finished
}

// Room for n more values above th's top, growing its stack only when the
// room is short; false when it cannot grow.
bool room_for(lua_State *th, int n) { return th->stack_last - th->top > n || lua_checkstack(th, n); }

// Moves the top n values of one thread to the top of another (both have
// the room).
void move_values(lua_State *from, lua_State *to, int n) {
  vs_charge_bulk(size_t(n));
  from->top -= n;
  std::memcpy(to->top, from->top, size_t(n) * sizeof(TValue));
  to->top += n;
}

int values_of(const lua_State *th) { return int(th->top - (th->ci->func + 1)); }

}  // namespace

// Hands the top narg values of T to co and resumes it. Gives the number of
// values co yielded or returned, which are now on T's top; or -1 with the
// error value on T's top in their place. A resume and yield pair runs
// through here for every coresume of a cart, so the values move directly.
int auxresume(lua_State *T, lua_State *co, int narg) {
  const char *refusal = nullptr;
  if (!room_for(co, narg))
    refusal = "corolib: too many arguments to resume";
  else if (co->status == LUA_OK && values_of(co) == 0)
    refusal = "corolib: cannot resume dead coroutine";
  if (refusal != nullptr) {
    lua_pushstring(T, refusal);
    return -1;
  }
  move_values(T, co, narg);
  const int status = lua_resume(co, T, narg);
  if (status > LUA_YIELD) {  // an error: co is dead now
    move_values(co, T, 1);  // the error value, into the room the arguments left
    return -1;
  }
  const int given = values_of(co);
  if (!room_for(T, given + 1)) {
    co->top -= given;  // dropped
    lua_pushstring(T, "corolib: too many results to resume");
    return -1;
  }
  move_values(co, T, given);
  return given;
}

int luaB_cocreate(lua_State *T) {
  luaL_checktype(T, 1, LUA_TFUNCTION);
  lua_State *co = lua_newthread(T);  // on top: the result
  push_copy(co, arg_at(T, 1));       // its body, the first value of its stack
  return 1;
}

int luaB_coresume(lua_State *T) {
  lua_State *co = thread_arg(T);
  const int given = auxresume(T, co, arg_count(T) - 1);
  // The thread's own slot, right below what came back, becomes the
  // outcome (the thread has done its part).
  setbvalue(T->ci->func + 1, given >= 0 ? 1 : 0);
  return given >= 0 ? given + 1 : 2;
}

int luaB_costatus(lua_State *T) {
  lua_pushstring(T, coroutine_state(T, thread_arg(T)));
  return 1;
}

int luaB_yield(lua_State *T) { return lua_yieldk(T, arg_count(T), 0, nullptr); }

// ---- table functions ----

namespace {

// A table argument of add, deli, del and count, which do nothing at all
// for anything else.
Table *table_or_null(lua_State *T) {
  const TValue *t = arg_at(T, 1);
  return ttistable(t) ? hvalue(t) : nullptr;
}

// The length of the table argument 1 as a host integer: the border itself
// when no "__len" answers (so a border past 32767, whose number wraps, still
// names the keys add stored: 32768 is the key -32768), else the integer
// part of what the handler gives.
int table_length(lua_State *T, Table *t) {
  if (fasttm(T, t->metatable, TM_LEN) == nullptr) return luaH_getn(t);
  return luaL_len(T, 1);
}

// The integer part of a position argument: a number or a string that is
// one; 0 for anything else (nil included).
int position_arg(lua_State *T, int k) { return int(lua_tointegerx(T, k, nullptr)); }

void copy_slot(lua_State *T, Table *t, int from, int to) {
  TValue v;  // the value stays in slot `from` while it is stored
  setobj(T, &v, luaH_getint(t, from));
  luaH_setint(T, t, to, &v);
}

void clear_slot(lua_State *T, Table *t, int k) {
  TValue nil;
  setnilvalue(&nil);
  luaH_setint(T, t, k, &nil);
}

// Removes t[k] of a table of length n: the slots above move down by one.
void close_gap(lua_State *T, Table *t, int k, int n) {
  for (int j = k; j < n; j++) copy_slot(T, t, j + 1, j);
  clear_slot(T, t, n);
}

// Whether t[k] equals argument 2 under the rules of the == operator
// ("__eq" included).
bool slot_equals(lua_State *T, Table *t, int k) {
  push_copy(T, luaH_getint(t, k));  // on the stack while a handler may run
  const bool same = lua_compare(T, -1, 2, LUA_OPEQ) != 0;
  T->top--;
  return same;
}

}  // namespace

int tinsert(lua_State *T) {
  Table *t = table_or_null(T);
  if (t == nullptr) return 0;
  const int n = table_length(T, t);
  const int given = arg_count(T);
  if (given < 2) return 0;
  int at = n + 1;
  if (given >= 3) {
    at = position_arg(T, 3);
    if (at < 1 || at > n + 1) luaL_argerror(T, 3, "position out of bounds");
    for (int k = n; k >= at; k--) copy_slot(T, t, k, k + 1);
    spend_cpu(n + 1 - at);
  }
  lua_settop(T, 2);
  luaH_setint(T, t, at, T->top - 1);
  return 1;  // the value
}

int tremove(lua_State *T) {
  Table *t = table_or_null(T);
  if (t == nullptr) return 0;
  const int n = table_length(T, t);
  const int at = arg_count(T) == 1 ? n : position_arg(T, 2);
  if (at < 1 || at > n) return 0;
  push_copy(T, luaH_getint(t, at));  // the result, kept on the stack
  spend_cpu(n - at);
  close_gap(T, t, at, n);
  return 1;
}

int tdel(lua_State *T) {
  Table *t = table_or_null(T);
  if (arg_count(T) < 2 || t == nullptr) return 0;
  const int n = table_length(T, t);
  if (n < 1) {
    spend_cpu(n);
    return 0;
  }
  int found = 0;
  for (int k = 1; k <= n && found == 0; k++)
    if (slot_equals(T, t, k)) found = k;
  spend_cpu(n);  // the same charge, found or not
  if (found == 0) return 0;
  push_copy(T, luaH_getint(t, found));
  close_gap(T, t, found, n);
  return 1;
}

int tcount(lua_State *T) {
  Table *t = table_or_null(T);
  if (t == nullptr) return 0;
  const int n = table_length(T, t);
  if (arg_count(T) == 1) {
    spend_cpu(0);
    return give_count(T, n);
  }
  if (n < 1) {
    spend_cpu(0);
    return give_count(T, 0);
  }
  int equal = 0;
  for (int k = 1; k <= n; k++)
    if (slot_equals(T, t, k)) equal++;
  spend_cpu(n);
  return give_count(T, equal);
}

int pack(lua_State *T) {
  const int k = arg_count(T);
  lua_createtable(T, k, 1);
  Table *t = hvalue(T->top - 1);
  lua_pushnumber(T, fx_from_int(k));
  lua_setfield(T, -2, "n");
  for (int i = 1; i <= k; i++) luaH_setint(T, t, i, T->ci->func + i);  // nils too
  spend_cpu(2 * k);
  return 1;
}

int unpack(lua_State *T) {
  Table *t = table_arg(T, 1);
  const lua_Integer first = luaL_optinteger(T, 2, 1);
  const lua_Integer last = lua_isnoneornil(T, 3) ? table_length(T, t) : luaL_checkinteger(T, 3);
  if (first > last) return 0;
  const lua_Integer count = last - first + 1;
  if (count >= INT_MAX || !lua_checkstack(T, int(count))) luaL_error(T, "too many results to unpack");
  for (lua_Integer k = first; k <= last; k++) push_copy(T, luaH_getint(t, int(k)));
  spend_cpu(int(2 * count));
  return int(count);
}
