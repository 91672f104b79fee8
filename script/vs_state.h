// Threads, call records and the global state (module luaE_).
//
// A state is one block (see vs_state.cpp) holding its main thread and the
// global state all its threads share. The records keep the field names
// and the sizes the rest of the core and the console's memory accounting
// rely on: a call record is 80 bytes, a thread 216.
#pragma once
#include "vs_object.h"
#include "vs_meta.h"
#include "vs_stream.h"

struct lua_longjmp;  // an error-jump record (vs_do.cpp)

// A place in a function's code, and a place in a stack kept as an offset
// from its base (it survives a reallocation of the stack).
using CodePos = const Instruction *;
using StackOffset = ptrdiff_t;

// The interned strings: nuse strings in size chains (size a power of 2).
struct stringtable {
  GCObject **hash;
  lu_int32 nuse;
  int size;
};

// Bits of a call record's callstatus.
enum {
  CIST_LUA = 1 << 0,       // a script function runs
  CIST_HOOKED = 1 << 1,    // a hook runs (never, in this core)
  CIST_REENTRY = 1 << 2,   // entered by the interpreter without a new activation
  CIST_YIELDED = 1 << 3,   // resumed after a yield
  CIST_YPCALL = 1 << 4,    // a protected call that may yield
  CIST_STAT = 1 << 5,      // status field set
  CIST_TAIL = 1 << 6,      // entered by a tail call
  CIST_BUDGET = 1 << 7,    // suspended by the CPU budget check
};

// One call. The records of a thread form a list that grows a record at a
// time (luaE_extendCI) and is kept for reuse while the thread lives.
struct CallInfo {
  StkId func, top;  // the function's slot; the end of the call's room
  CallInfo *previous, *next;
  short nresults;   // results wanted (-1: all)
  lu_byte callstatus;
  StackOffset extra;
  union {
    struct {  // a script function
      StkId base;
      CodePos savedpc;  // where the program counter is kept
    } l;
    struct {  // a C function
      int ctx;          // its continuation's context
      lua_CFunction k;  // its continuation after a yield
      StackOffset old_errfunc;
      lu_byte old_allowhook, status;
    } c;
  } u;
};
static_assert(sizeof(CallInfo) == 80, "call record");

inline bool isLua(const CallInfo *ci) { return (ci->callstatus & CIST_LUA) != 0; }

// Collector kinds and the phases of a cycle, in order.
enum { KGC_NORMAL = 0, KGC_EMERGENCY = 1, KGC_GEN = 2 };
enum {
  GCSpropagate = 0,
  GCSatomic = 1,
  GCSsweepstring = 2,
  GCSsweepudata = 3,
  GCSsweep = 4,
  GCSpause = 5,
};

// Stretches of allgc a whole sweep walks at once (vs_gc.cpp).
enum { VS_GCLANES = 8 };

// Gray objects of a whole propagation, kept on the C stack (vs_gc.cpp).
struct MarkWindow {
  static constexpr int kSize = 1024;
  GCObject *slot[kSize];
  int top = 0;
  int depth = 0;  // traversals that make room, nested
};

struct global_State {
  lua_Alloc frealloc;
  void *ud;
  // Bytes in use are totalbytes + GCdebt; the debt is what was allocated
  // past the threshold of the next step (negative: room left).
  lu_mem totalbytes;
  l_mem GCdebt;
  lu_mem GCmemtrav;   // bytes the marking has gone through
  lu_mem GCestimate;  // bytes in use at the end of the last cycle
  stringtable strt;
  TValue l_registry;
  unsigned int seed;  // of the string hash
  lu_byte currentwhite, gcstate, gckind;
  lu_byte gcrunning;  // steps run only while set
  lu_byte gcstress;   // the test mode (vs_gc.h)
  lu_mem gcstressnext;  // test mode, big heaps: the size of the next collection
  int sweepstrgc;       // the next string bucket to sweep
  // The object lists: everything but strings and open upvalues, the
  // objects with "__gc", and the sweep positions in those two.
  GCObject *allgc, *finobj;
  GCObject **sweepgc, **sweepfin;
  // Bookmarks in allgc where the stretches of the next whole sweep start
  // (lanemarks of them are valid).
  GCObject *lanemark[VS_GCLANES - 1];
  int lanemarks;
  MarkWindow *markwindow;  // while the collector propagates in one go
  // The collector's queues (vs_gc.cpp tells what each holds).
  GCObject *gray, *grayagain, *weak, *ephemeron, *allweak;
  GCObject *tobefnz;  // separated objects with "__gc", waiting to go back
  GCObject *fixedgc;  // unused
  UpVal uvhead;       // the circular list of every open upvalue
  Mbuffer buff;       // scratch space for concatenation and messages
  int gcpause, gcmajorinc, gcstepmul;  // percent
  lua_CFunction panic;  // for an error outside every protected run
  lua_State *mainthread;
  const lua_Number *version;
  // "not enough memory" and the event names, all fixed.
  TString *memerrmsg, *tmname[TM_N];
  Table *mt[LUA_NUMTAGS];  // the metatables of the kinds
};

struct lua_State {
  VS_GCHEADER;
  lu_byte status;
  StkId top;  // the first free slot
  global_State *l_G;
  CallInfo *ci;  // the running call
  CodePos oldpc;
  StkId stack_last;  // the end of the usable stack, EXTRA_STACK slots below its block's end
  StkId stack;
  int stacksize;
  // Calls in the stack that cannot yield; nested C calls.
  unsigned short nny, nCcalls;
  lu_byte hookmask, allowhook;
  int basehookcount, hookcount;
  lua_Hook hook;
  // This stack's open upvalues (highest slot first); the collector's link.
  GCObject *openupval, *gclist;
  lua_longjmp *errorJmp;  // the innermost protected run
  StackOffset errfunc;    // where the error handler is
  CallInfo base_ci;       // the thread's first call record
  // The console's two fields, after all others:
  int32_t nargs;                    // arguments of the running C or fast C function
  int32_t yielded_to_escape_slice;  // set when the budget check fired on this thread
};
static_assert(offsetof(lua_State, nargs) == 208 && sizeof(lua_State) == 216, "thread record");

// Any collectable object, seen as each of its kinds.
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

inline lu_mem gettotalbytes(const global_State *g) { return lu_mem(l_mem(g->totalbytes) + g->GCdebt); }

// Sets the debt, keeping the bytes in use as they are.
void luaE_setdebt(global_State *gs, l_mem debt);
void luaE_freethread(lua_State *, lua_State *dying);
// One more call record after the current one / the spare ones freed.
CallInfo *luaE_extendCI(lua_State *);
void luaE_freeCI(lua_State *);

// The record for a new call: the spare one after the current, or a new one.
inline CallInfo *next_ci(lua_State *L) {
  return L->ci = (L->ci->next ? L->ci->next : luaE_extendCI(L));
}
