// The script core's public interface: value kinds, status codes, the
// callback types, the state functions, the C API and the debug interface.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;

// The one number type: signed 32-bit fixed point with 16 fraction bits.
typedef int32_t lua_Number;
typedef ptrdiff_t lua_Integer;
typedef uint32_t lua_Unsigned;

// A C function takes its arguments from the stack, pushes its results and
// returns how many it pushed.
using lua_CFunction = int (*)(lua_State *);
// The loader's source: the next block of the chunk and its size (*size),
// or null (or size 0) at the end.
using lua_Reader = const char *(*)(lua_State *, void *ud, size_t *size);
// lua_dump's sink: takes size bytes at block; non-zero stops the dump.
using lua_Writer = int (*)(lua_State *, const void *block, size_t size, void *ud);
// f(ud, block, osize, nsize): nsize 0 frees; a null block allocates nsize
// bytes with osize telling the object kind (0 for plain memory); else resize.
using lua_Alloc = void *(*)(void *ud, void *block, size_t osize, size_t nsize);
using lua_Hook = void (*)(lua_State *, lua_Debug *info);

// Status codes of protected runs and threads.
enum {
  LUA_OK = 0,
  LUA_YIELD = 1,
  LUA_ERRRUN = 2,
  LUA_ERRSYNTAX = 3,
  LUA_ERRMEM = 4,
  LUA_ERRGCMM = 5,
  LUA_ERRERR = 6,
};

// Basic value kinds (the low 4 bits of a value's tag).
enum {
  LUA_TNONE = -1,
  LUA_TNIL = 0,
  LUA_TBOOLEAN = 1,
  LUA_TLIGHTUSERDATA = 2,
  LUA_TNUMBER = 3,
  LUA_TSTRING = 4,
  LUA_TTABLE = 5,
  LUA_TFUNCTION = 6,
  LUA_TUSERDATA = 7,
  LUA_TTHREAD = 8,
  LUA_NUMTAGS = 9,
};

// Fast C functions: the tag of the kind and the upvalue count that asks
// lua_pushcclosure for one. A fast C function returns the raw 16.16 value
// of its single result.
enum { LUA_TFCF = 54, LUA_FASTCALL = -3333 };

// The language version (5.2) as lua_version reports it, in 16.16 form.
enum { LUA_VERSION_NUM = 502 };

// Room for a chunk name in messages and debug records.
enum { LUA_IDSIZE = 60 };

// Result count that asks a call for all its results.
enum { LUA_MULTRET = -1 };
enum { LUA_MINSTACK = 20 };
#define LUA_REGISTRYINDEX (-1000000 - 1000)
enum { LUA_RIDX_MAINTHREAD = 1, LUA_RIDX_GLOBALS = 2, LUA_RIDX_LAST = LUA_RIDX_GLOBALS };

// Operation codes of lua_arith and luaO_arith; the metamethod event of
// operation k is k + 6.
enum {
  LUA_OPADD = 0,
  LUA_OPSUB = 1,
  LUA_OPMUL = 2,
  LUA_OPDIV = 3,
  LUA_OPMOD = 4,
  LUA_OPPOW = 5,
  LUA_OPBAND = 6,
  LUA_OPBOR = 7,
  LUA_OPBXOR = 8,
  LUA_OPSHL = 9,
  LUA_OPSHR = 10,
  LUA_OPLSHR = 11,
  LUA_OPROTL = 12,
  LUA_OPROTR = 13,
  LUA_OPBNOT = 14,
  LUA_OPIDIV = 15,
  LUA_OPPEEK = 16,
  LUA_OPPEEK2 = 17,
  LUA_OPPEEK4 = 18,
  LUA_OPUNM = 19,
};

// State.
lua_State *lua_newstate(lua_Alloc f, void *ud);
void lua_close(lua_State *L);
lua_State *lua_newthread(lua_State *L);

// Collector control: lua_gc(L, what, data).
enum {
  LUA_GCSTOP = 0,
  LUA_GCRESTART = 1,
  LUA_GCCOLLECT = 2,
  LUA_GCCOUNT = 3,       // KiB in use
  LUA_GCCOUNTB = 4,      // the bytes in use modulo 1024
  LUA_GCSTEP = 5,        // a step as if data KiB had been allocated; 1 when it ended a cycle
  LUA_GCSETPAUSE = 6,    // these three return the previous value
  LUA_GCSETSTEPMUL = 7,
  LUA_GCSETMAJORINC = 8,
  LUA_GCISRUNNING = 9,
  LUA_GCGEN = 10,        // generational kind
  LUA_GCINC = 11,        // incremental kind
};
int lua_gc(lua_State *L, int what, int data);

// CPU budget counters, shared by every thread (see vs_cpu.cpp).
extern int32_t cpu_cycles_slice;
extern int32_t cpu_cycles_frame;
extern int32_t cpu_superyield;
extern int32_t cpu_cycles_slice_max;
int lua_cpu_prepare_for_slice();
void lua_cpu_prepare_for_resume();
void lua_cpu_superyield();
void lua_add_cpu_cycles(int n);
int lua_get_cpu_cycles();
void lua_set_cpu_cycles_slice_max(int n);
void lua_reset_cpu_cycles();
// b - a without overflow, for differences of cycle counts.
int64_t distance(int64_t a, int64_t b);

// ---- the C API ----
// Stack indices: a positive index counts from the first argument of the
// running function, a negative one from the top; LUA_REGISTRYINDEX is the
// registry and LUA_REGISTRYINDEX - n upvalue n of the running C closure.
// Integers cross the API in 16.16 form: lua_pushinteger(n) pushes the
// number n (raw n << 16, so only the low 16 bits of n survive) and
// lua_tointeger gives the floor of a number.

struct TValue;

inline int lua_upvalueindex(int i) { return LUA_REGISTRYINDEX - i; }

// Comparison operations of lua_compare.
enum { LUA_OPEQ = 0, LUA_OPLT = 1, LUA_OPLE = 2 };

lua_CFunction lua_atpanic(lua_State *L, lua_CFunction handler);
const lua_Number *lua_version(lua_State *L);

// Stack handling.
int lua_absindex(lua_State *L, int index);
int lua_gettop(lua_State *L);
void lua_settop(lua_State *L, int index);
void lua_pushvalue(lua_State *L, int index);
void lua_remove(lua_State *L, int index);
void lua_insert(lua_State *L, int index);
void lua_replace(lua_State *L, int index);
void lua_copy(lua_State *L, int fromidx, int toidx);
// 0 when the stack cannot take n more slots.
int lua_checkstack(lua_State *L, int n);
void lua_xmove(lua_State *from, lua_State *to, int count);

// Readers.
int lua_isnumber(lua_State *L, int index);
int lua_isstring(lua_State *L, int index);
int lua_iscfunction(lua_State *L, int index);
int lua_isuserdata(lua_State *L, int index);
int lua_type(lua_State *L, int index);
const char *lua_typename(lua_State *L, int tp);
lua_Number lua_tonumberx(lua_State *L, int index, int *isnum);
lua_Integer lua_tointegerx(lua_State *L, int index, int *isnum);
lua_Unsigned lua_tounsignedx(lua_State *L, int index, int *isnum);
int lua_toboolean(lua_State *L, int index);
const char *lua_tolstring(lua_State *L, int index, size_t *len);
size_t lua_rawlen(lua_State *L, int index);
lua_CFunction lua_tocfunction(lua_State *L, int index);
void *lua_touserdata(lua_State *L, int index);
lua_State *lua_tothread(lua_State *L, int index);
const void *lua_topointer(lua_State *L, int index);
// The raw value of a number or of a string that is wholly a number; 0 for
// anything else. For fast C functions, which read their argument slots.
int32_t lua_tonumber_from_tvalue(const TValue *v);

// Fast C functions find their nargs arguments just below the top. These
// read argument i (0 = the first) and give "absent" for i at or past nargs:
// lua_fastarg a shared nil value, lua_fastnumber 0; neither reads a slot
// above the arguments.
const TValue *lua_fastarg(lua_State *L, int i);
int32_t lua_fastnumber(lua_State *L, int i);

// Comparisons and arithmetic (operation codes LUA_OPADD .. LUA_OPUNM).
void lua_arith(lua_State *L, int op);
int lua_rawequal(lua_State *L, int index1, int index2);
int lua_compare(lua_State *L, int index1, int index2, int op);

// Pushes.
void lua_pushnil(lua_State *L);
void lua_pushnumber(lua_State *L, lua_Number n);  // the raw value
void lua_pushinteger(lua_State *L, lua_Integer n);
void lua_pushunsigned(lua_State *L, lua_Unsigned n);
const char *lua_pushlstring(lua_State *L, const char *text, size_t length);
// Null pushes nil (and gives null).
const char *lua_pushstring(lua_State *L, const char *text);
// Formatted with %s %c %d %f %p %%; %d and %f take raw 16.16 values.
const char *lua_pushvfstring(lua_State *L, const char *format, va_list args);
const char *lua_pushfstring(lua_State *L, const char *format, ...);
// n = 0: a light C function; n = LUA_FASTCALL: a fast C function (no
// object is made); 1 to 255: a C closure over the top n values.
void lua_pushcclosure(lua_State *L, lua_CFunction fn, int nup);
void lua_pushboolean(lua_State *L, int b);
void lua_pushlightuserdata(lua_State *L, void *p);
int lua_pushthread(lua_State *L);

// Reading tables.
void lua_getglobal(lua_State *L, const char *name);
void lua_gettable(lua_State *L, int index);
void lua_getfield(lua_State *L, int index, const char *field);
void lua_rawget(lua_State *L, int index);
// Host integer keys: key n is the number n (raw n << 16).
void lua_rawgeti(lua_State *L, int index, int key);
void lua_rawgetp(lua_State *L, int index, const void *address);
void lua_createtable(lua_State *L, int narr, int nrec);
void *lua_newuserdata(lua_State *L, size_t sz);
// Pushes the metatable and gives 1, or pushes nothing and gives 0.
int lua_getmetatable(lua_State *L, int index);
void lua_getuservalue(lua_State *L, int index);

// Writing tables.
void lua_setglobal(lua_State *L, const char *name);
void lua_settable(lua_State *L, int index);
void lua_setfield(lua_State *L, int index, const char *field);
void lua_rawset(lua_State *L, int index);
void lua_rawseti(lua_State *L, int index, int key);
void lua_rawsetp(lua_State *L, int index, const void *address);
int lua_setmetatable(lua_State *L, int index);
void lua_setuservalue(lua_State *L, int index);

// Calls, loading, coroutines.
void lua_callk(lua_State *L, int nargs, int nresults, int ctx, lua_CFunction k);
int lua_getctx(lua_State *L, int *ctx);
int lua_pcallk(lua_State *L, int nargs, int nresults, int errfunc, int ctx, lua_CFunction k);
// Loads a chunk (text, or binary when mode has "b"; null mode: text
// only) as a function on the stack; when it has exactly one upvalue, that is the
// globals (a dumped function with more keeps them all nil).
// Sets vorn5_runtime_line to 0: a new program names no earlier line.
int lua_load(lua_State *L, lua_Reader reader, void *ud, const char *chunkname, const char *mode);
int lua_yieldk(lua_State *L, int nresults, int ctx, lua_CFunction k);
int lua_resume(lua_State *L, lua_State *from, int narg);
int lua_status(lua_State *L);
// The thread's status becomes OK and its current call record its base
// one (the stack top stays): a thread left suspended or dead can load and
// run a new chunk.
void lua_reset_call_state_vorn5(lua_State *L);

// Miscellaneous.
[[noreturn]] int lua_error(lua_State *L);
int lua_next(lua_State *L, int index);
void lua_concat(lua_State *L, int count);
void lua_len(lua_State *L, int index);
lua_Alloc lua_getallocf(lua_State *L, void **ud_out);
void lua_setallocf(lua_State *L, lua_Alloc alloc, void *ud);
// Upvalue n (1-based) of the function at fnindex: pushes its value, or
// pops the top into it; its name ("" for a C closure's), or null when
// the function has no upvalue n.
const char *lua_getupvalue(lua_State *L, int fnindex, int n);
const char *lua_setupvalue(lua_State *L, int fnindex, int n);
// The identity of upvalue n of the function at fnindex (two closures that
// share an upvalue give the same one), and making upvalue n1 of the
// script closure at fn1 refer to upvalue n2 of the one at fn2.
void *lua_upvalueid(lua_State *L, int fnindex, int n);
void lua_upvaluejoin(lua_State *L, int fn1, int n1, int fn2, int n2);
// Writes the script function on top as a binary chunk through writer (not
// stripped); the last writer status, or 1 when the top is no script
// function.
int lua_dump(lua_State *L, lua_Writer writer, void *ud);

// A debugging print of a table's array part to standard output, one line
// per slot ("!nill" for a value, "-" for nil); called by nothing.
struct Table;
void print_table_state(Table *t);

// ---- the debug interface ----
// Levels count call records down from the running one (level 0); fast C
// functions have none. Line numbers are plain integers. Hooks are stored
// and reported back, never called.

enum { LUA_HOOKCALL = 0, LUA_HOOKRET = 1, LUA_HOOKLINE = 2, LUA_HOOKCOUNT = 3, LUA_HOOKTAILCALL = 4 };
enum {
  LUA_MASKCALL = 1 << LUA_HOOKCALL,
  LUA_MASKRET = 1 << LUA_HOOKRET,
  LUA_MASKLINE = 1 << LUA_HOOKLINE,
  LUA_MASKCOUNT = 1 << LUA_HOOKCOUNT,
};

struct CallInfo;

struct lua_Debug {
  int event;
  const char *name;         // (n) the name the function was called by, or null
  const char *namewhat;     // (n) "global", "local", "method", "field", "upvalue", "metamethod", "for iterator" or ""
  const char *what;         // (S) "Lua", "C" or "main"
  const char *source;       // (S)
  int currentline;          // (l) -1 when unknown
  int linedefined;          // (S)
  int lastlinedefined;      // (S)
  unsigned char nups;       // (u) upvalues
  unsigned char nparams;    // (u) fixed parameters
  char isvararg;            // (u)
  char istailcall;          // (t)
  char short_src[LUA_IDSIZE];  // (S) the source as messages show it
  CallInfo *i_ci;           // the call record of the level
};

// Fills ar for the call record at level; 0 when the stack is not that deep.
int lua_getstack(lua_State *L, int level, lua_Debug *ar);
// Fills the fields of the options in what ("S", "l", "u", "n", "t", "L"
// pushes the table of lines with code, "f" pushes the function); a leading
// ">" takes the function from the top of the stack instead of ar's level.
// 0 when what has an unknown option (the known ones are still filled).
int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar);
// Pushes local n of the level's function and gives its name
// ("(*temporary)" for unnamed live slots, "(*vararg)" for negative n);
// with a null ar, the name of parameter n of the script function on top
// (nothing pushed). Null (and nothing pushed) when there is no such local.
const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n);
// Pops the top value into local n (the value goes either way); its
// name, or null when there is no such local.
const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n);
int lua_sethook(lua_State *L, lua_Hook func, int mask, int count);
lua_Hook lua_gethook(lua_State *L);
int lua_gethookmask(lua_State *L);
int lua_gethookcount(lua_State *L);

// Shorthands.
inline void lua_call(lua_State *L, int n, int r) { lua_callk(L, n, r, 0, nullptr); }
inline int lua_pcall(lua_State *L, int n, int r, int f) { return lua_pcallk(L, n, r, f, 0, nullptr); }
inline int lua_yield(lua_State *L, int n) { return lua_yieldk(L, n, 0, nullptr); }
inline lua_Number lua_tonumber(lua_State *L, int i) { return lua_tonumberx(L, i, nullptr); }
inline lua_Integer lua_tointeger(lua_State *L, int i) { return lua_tointegerx(L, i, nullptr); }
inline lua_Unsigned lua_tounsigned(lua_State *L, int i) { return lua_tounsignedx(L, i, nullptr); }
inline void lua_pop(lua_State *L, int n) { lua_settop(L, -(n)-1); }
inline void lua_newtable(lua_State *L) { lua_createtable(L, 0, 0); }
inline void lua_pushcfunction(lua_State *L, lua_CFunction f) { lua_pushcclosure(L, f, 0); }
inline void lua_register(lua_State *L, const char *n, lua_CFunction f) {
  lua_pushcfunction(L, f);
  lua_setglobal(L, n);
}
inline bool lua_isfunction(lua_State *L, int n) { return lua_type(L, n) == LUA_TFUNCTION; }
inline bool lua_istable(lua_State *L, int n) { return lua_type(L, n) == LUA_TTABLE; }
inline bool lua_islightuserdata(lua_State *L, int n) { return lua_type(L, n) == LUA_TLIGHTUSERDATA; }
inline bool lua_isnil(lua_State *L, int n) { return lua_type(L, n) == LUA_TNIL; }
inline bool lua_isboolean(lua_State *L, int n) { return lua_type(L, n) == LUA_TBOOLEAN; }
inline bool lua_isthread(lua_State *L, int n) { return lua_type(L, n) == LUA_TTHREAD; }
inline bool lua_isnone(lua_State *L, int n) { return lua_type(L, n) == LUA_TNONE; }
inline bool lua_isnoneornil(lua_State *L, int n) { return lua_type(L, n) <= 0; }
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
inline void lua_pushglobaltable(lua_State *L) { lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }
inline const char *lua_tostring(lua_State *L, int i) { return lua_tolstring(L, i, nullptr); }

// The line of the latest runtime error (the console's error report reads
// it): set by interpreter errors raised in a script function and by the
// auxiliary library's positions; lua_load sets it to 0, so a program's
// report never names a line of an earlier run.
extern int32_t vorn5_runtime_line;
