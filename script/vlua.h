// The script core's public interface: value kinds, status codes, the
// callback types and the state functions. The C API grows here.
#pragma once
#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;

// The one number type: signed 32-bit fixed point with 16 fraction bits.
typedef int32_t lua_Number;
typedef ptrdiff_t lua_Integer;
typedef uint32_t lua_Unsigned;

typedef int (*lua_CFunction)(lua_State *L);
typedef const char *(*lua_Reader)(lua_State *L, void *ud, size_t *sz);
typedef int (*lua_Writer)(lua_State *L, const void *p, size_t sz, void *ud);
// f(ud, block, osize, nsize): nsize 0 frees; a null block allocates nsize
// bytes with osize telling the object kind (0 for plain memory); else resize.
typedef void *(*lua_Alloc)(void *ud, void *block, size_t osize, size_t nsize);
typedef void (*lua_Hook)(lua_State *L, lua_Debug *ar);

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
