// Threads, call records and the global state (module luaE_).
//
// One block (LG) holds the main thread and the global state; every other
// thread is a collectable object that shares the global state.
#pragma once
#include "vs_object.h"
#include "vs_meta.h"
#include "vs_stream.h"

struct lua_longjmp;  // the error-jump record (vs_do.cpp)

// Interned strings: a hash table of chains.
struct stringtable {
  GCObject **hash;
  lu_int32 nuse;  // strings in the table
  int size;       // buckets
};

// Call status bits.
enum {
  CIST_LUA = 1 << 0,       // a script call
  CIST_HOOKED = 1 << 1,    // running a hook
  CIST_REENTRY = 1 << 2,   // entered by the interpreter itself
  CIST_YIELDED = 1 << 3,   // resumed after a yield
  CIST_YPCALL = 1 << 4,    // a yieldable protected call
  CIST_STAT = 1 << 5,      // carries an error status
  CIST_TAIL = 1 << 6,      // a tail call
  CIST_BUDGET = 1 << 7,    // suspended by the CPU budget check
};

// A call record. Records form a doubly linked list that grows one record at
// a time (luaE_extendCI) and is reused.
struct CallInfo {
  StkId func;                  // the called function's slot
  StkId top;                   // top of this call's stack room
  CallInfo *previous, *next;
  short nresults;              // wanted results (-1: all)
  lu_byte callstatus;
  ptrdiff_t extra;
  union {
    struct {                   // script calls
      StkId base;
      const Instruction *savedpc;
    } l;
    struct {                   // C calls
      int ctx;                 // continuation context
      lua_CFunction k;         // continuation after a yield
      ptrdiff_t old_errfunc;
      lu_byte old_allowhook;
      lu_byte status;
    } c;
  } u;
};
static_assert(sizeof(CallInfo) == 80, "call record");

inline bool isLua(const CallInfo *ci) { return (ci->callstatus & CIST_LUA) != 0; }

// Collector kinds and phases (the collector itself lives in vs_gc.cpp).
enum { KGC_NORMAL = 0, KGC_EMERGENCY = 1, KGC_GEN = 2 };
enum {
  GCSpropagate = 0,
  GCSatomic = 1,
  GCSsweepstring = 2,
  GCSsweepudata = 3,
  GCSsweep = 4,
  GCSpause = 5,
};

struct global_State {
  lua_Alloc frealloc;
  void *ud;
  lu_mem totalbytes;      // bytes allocated, not counting the debt
  l_mem GCdebt;           // bytes allocated beyond the threshold
  lu_mem GCmemtrav;       // memory traversed by the collector
  lu_mem GCestimate;      // estimate of the memory in use
  stringtable strt;
  TValue l_registry;
  unsigned int seed;      // string hashing seed
  lu_byte currentwhite;
  lu_byte gcstate;
  lu_byte gckind;
  lu_byte gcrunning;      // the collector runs only while this is set
  lu_byte gcstress;       // test mode: collect at every allocation (vs_gc.h)
  lu_mem gcstressnext;    // test mode, big heaps: the heap size of the next collection
  int sweepstrgc;         // next string bucket to sweep
  GCObject *allgc;        // all collectable objects but strings and open upvalues
  GCObject *finobj;       // objects whose metatable has "__gc"
  GCObject **sweepgc;     // sweep position in allgc
  GCObject **sweepfin;    // sweep position in finobj
  GCObject *gray;
  GCObject *grayagain;    // objects to traverse again in the atomic phase
  GCObject *weak;         // tables with weak values
  GCObject *ephemeron;    // tables with weak keys
  GCObject *allweak;      // tables with weak keys and values
  GCObject *tobefnz;      // separated finalizable objects
  GCObject *fixedgc;      // objects the collector never frees (unused so far)
  UpVal uvhead;           // head of the list of all open upvalues
  Mbuffer buff;           // temporary buffer for concatenation and messages
  int gcpause;            // percent
  int gcmajorinc;         // percent
  int gcstepmul;          // percent
  lua_CFunction panic;    // called for an error with no protected run
  lua_State *mainthread;
  const lua_Number *version;
  TString *memerrmsg;     // "not enough memory", fixed
  TString *tmname[TM_N];  // metamethod event names, fixed
  Table *mt[LUA_NUMTAGS]; // per-type metatables
};

struct lua_State {
  VS_GCHEADER;
  lu_byte status;
  StkId top;                    // first free slot
  global_State *l_G;
  CallInfo *ci;                 // the running call
  const Instruction *oldpc;
  StkId stack_last;             // end of the usable stack (EXTRA_STACK below the block end)
  StkId stack;
  int stacksize;
  unsigned short nny;           // non-yieldable calls in the stack
  unsigned short nCcalls;       // nested C calls
  lu_byte hookmask;
  lu_byte allowhook;
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  GCObject *openupval;          // open upvalues of this stack, highest level first
  GCObject *gclist;
  lua_longjmp *errorJmp;        // innermost protected run
  ptrdiff_t errfunc;            // stack offset of the error handler
  CallInfo base_ci;             // the thread's first call record
  // Added for the console:
  int32_t nargs;                // argument count of the running (fast) C function
  int32_t yielded_to_escape_slice;  // set when the budget check fired on this thread
};
static_assert(offsetof(lua_State, nargs) == 208 && sizeof(lua_State) == 216, "thread record");

// Every collectable object, seen through its header.
union GCObject {
  GCheader gch;
  TString ts;
  Udata u;
  Closure cl;
  Table h;
  Proto p;
  UpVal uv;
  lua_State th;
};

inline global_State *G(lua_State *L) { return L->l_G; }
inline Table *registry_table(lua_State *L) { return hvalue(&G(L)->l_registry); }

// Total bytes in use: the counted bytes plus the debt.
inline lu_mem gettotalbytes(const global_State *g) { return lu_mem(l_mem(g->totalbytes) + g->GCdebt); }

void luaE_setdebt(global_State *g, l_mem debt);
void luaE_freethread(lua_State *L, lua_State *L1);
CallInfo *luaE_extendCI(lua_State *L);
void luaE_freeCI(lua_State *L);

inline CallInfo *next_ci(lua_State *L) {
  return L->ci = (L->ci->next ? L->ci->next : luaE_extendCI(L));
}
