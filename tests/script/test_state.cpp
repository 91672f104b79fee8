// States, threads, memory accounting and the error core.
#include <cstdio>

#include "script_fixture.h"

namespace {

class State : public ScriptTest {};

TEST_F(State, SizesAskedOfTheAllocatorAreThoseOfTheStockBuild) {
  alloc.record = true;
  auto last = [&] { return alloc.requests.back(); };
  // Looks at the latest request only, then clears the list, so a step that allocates nothing fails
  // on the empty list instead of passing on an old entry. A failed ASSERT leaves just the lambda,
  // and the test goes on. New objects are requested with their type as kind, plain arrays with 0.
  auto expect_new = [&](size_t kind, size_t size, const char *what) {
    ASSERT_FALSE(alloc.requests.empty()) << what;
    EXPECT_EQ(last().kind, kind) << what;
    EXPECT_EQ(last().size, size) << what;
    alloc.requests.clear();
  };
  Table *t = luaH_new(L);
  expect_new(LUA_TTABLE, 56, "table");
  luaH_resize(L, t, 4, 0);
  expect_new(0, 4 * 16, "array slots");
  luaH_resize(L, t, 4, 2);
  expect_new(0, 2 * 40, "nodes");
  // The 24-byte header is followed by the characters and a terminating zero.
  luaS_newlstr(L, "abcdefg", 7);
  expect_new(LUA_TSTRING, 24 + 7 + 1, "short string");
  std::string text(50, 'x');
  luaS_newlstr(L, text.data(), text.size());
  expect_new(LUA_TSTRING, 24 + 50 + 1, "long string");
  // A script closure holds 8-byte pointers to its upvalues, a C closure the 16-byte values
  // themselves.
  luaF_newLclosure(L, 2);
  expect_new(LUA_TFUNCTION, 32 + 2 * 8, "script closure");
  luaF_newCclosure(L, 3);
  expect_new(LUA_TFUNCTION, 32 + 3 * 16, "C closure");
  luaS_newudata(L, 10, nullptr);
  expect_new(LUA_TUSERDATA, 40 + 10, "userdata");
  luaF_newupval(L);
  expect_new(LUA_TUPVAL, 40, "upvalue");
  luaF_newproto(L);
  expect_new(LUA_TPROTO, 128, "prototype");
  luaE_extendCI(L);
  expect_new(0, 80, "call record");
  lua_newthread(L);
  // A new thread takes two blocks, the thread first and then its stack; the list was cleared
  // before, so exactly these two are in it.
  ASSERT_EQ(alloc.requests.size(), 2u);
  EXPECT_EQ(alloc.requests[0].kind, size_t(LUA_TTHREAD));
  EXPECT_EQ(alloc.requests[0].size, 216u);  // the stock 208 and the two added fields
  expect_new(0, 40 * 16, "thread stack");
  L->top--;
}

TEST(StateCreation, MainBlockAndStartupBytes) {
  CountingAlloc a;
  a.record = true;
  lua_State *L = lua_newstate(CountingAlloc::fn, &a);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(a.requests[0].kind, size_t(LUA_TTHREAD));
  // The state's own byte count must include the main block, which was allocated before there was a
  // state to count it.
  EXPECT_EQ(gettotalbytes(G(L)), lu_mem(a.live_bytes));
  lua_close(L);
  EXPECT_EQ(a.live_bytes, 0);
  EXPECT_EQ(a.size_mismatches, 0);
}

TEST(StateCreation, EveryFailingAllocationLeavesNothingBehind) {
  int failures = 0;
  // Each round starts with a fresh allocator and moves the failing allocation one further, from 0
  // on. The loop has no bound of its own: it ends at the first k that lets lua_newstate finish.
  // Until then a null result must come with every earlier block given back.
  for (long long k = 0;; k++) {
    CountingAlloc a;
    a.fail_countdown = k;
    lua_State *L = lua_newstate(CountingAlloc::fn, &a);
    EXPECT_EQ(a.size_mismatches, 0) << k;
    if (L != nullptr) {
      lua_close(L);
      EXPECT_EQ(a.live_bytes, 0);
      break;
    }
    EXPECT_EQ(a.live_bytes, 0) << "failing allocation " << k;
    EXPECT_EQ(a.live_blocks, 0) << "failing allocation " << k;
    failures++;
  }
  EXPECT_GT(failures, 50);  // the state is made of many blocks
}

TEST_F(State, RegistryHoldsTheMainThreadAndTheGlobals) {
  Table *reg = registry_table(L);
  ASSERT_EQ(reg->sizearray, 2);
  // Registry indices count from 1 and the C array from 0, hence the - 1.
  EXPECT_TRUE(ttisthread(&reg->array[LUA_RIDX_MAINTHREAD - 1]));
  EXPECT_EQ(thvalue(&reg->array[LUA_RIDX_MAINTHREAD - 1]), L);
  EXPECT_TRUE(ttistable(&reg->array[LUA_RIDX_GLOBALS - 1]));
  EXPECT_EQ(G(L)->mainthread, L);
  EXPECT_TRUE(G(L)->gcrunning);
  EXPECT_EQ(G(L)->gcpause, 200);
  EXPECT_EQ(G(L)->gcstepmul, 200);
  EXPECT_EQ(G(L)->gcstate, GCSpause);
  for (Table *mt : G(L)->mt) EXPECT_EQ(mt, nullptr);
  // The main thread: 40 slots, the base call with 20 free slots.
  EXPECT_EQ(L->stacksize, 40);
  // The last 5 of the 40 slots lie beyond stack_last as a reserve. Slot 0 is taken by the base
  // call, so the top starts at slot 1.
  EXPECT_EQ(L->stack_last, L->stack + 35);
  EXPECT_EQ(L->ci, &L->base_ci);
  EXPECT_EQ(L->top, L->stack + 1);
  EXPECT_EQ(L->ci->top, L->top + LUA_MINSTACK);
  EXPECT_EQ(L->nny, 1);
  EXPECT_EQ(L->nargs, 0);
  EXPECT_EQ(L->yielded_to_escape_slice, 0);
}

TEST_F(State, NewThreadsArePushedAndShareTheGlobalState) {
  ptrdiff_t top = savestack(L, L->top);  // the collector step may move the stack
  L->basehookcount = 7;
  lua_State *L1 = lua_newthread(L);
  EXPECT_EQ(L->top, restorestack(L, top) + 1);
  EXPECT_EQ(thvalue(restorestack(L, top)), L1);
  EXPECT_EQ(G(L1), G(L));
  EXPECT_EQ(L1->stacksize, 40);
  EXPECT_EQ(L1->ci, &L1->base_ci);
  EXPECT_EQ(L1->status, LUA_OK);
  EXPECT_EQ(L1->nny, 1);
  EXPECT_EQ(L1->basehookcount, 7);
  EXPECT_EQ(L1->nargs, 0);
  EXPECT_EQ(L1->yielded_to_escape_slice, 0);
  // A thread with call records, open upvalues and a grown stack is freed
  // whole; closing through any thread closes the state.
  luaE_extendCI(L1);
  for (int i = 0; i < 10; i++) setnvalue(L1->top++, i);
  luaF_findupval(L1, L1->top - 3);
  // The move happens while an upvalue is open, so its pointer into the stack has to be adjusted
  // for the close below to work.
  luaD_growstack(L1, 100);
  lua_close(L1);
  // The close through L1 freed the main thread too, so L would point at released memory.
  L = nullptr;
}

TEST_F(State, ManyMixedObjectsReturnEveryByteOnClose) {
  // The collector stays stopped: every object is still there when the state
  // closes (the collector's own tests are in test_gc.cpp).
  G(L)->gcrunning = 0;
  // Nothing on the stack refers to this table or to most objects made below; a running collector
  // could free them in the middle of the loop.
  Table *keep = luaH_new(L);
  char name[32];
  int nthreads = 0;
  for (int i = 0; i < 100000; i++) {
    TValue v;
    switch (i % 10) {
      case 0:
        snprintf(name, sizeof name, "s%d", i);
        setsvalue(L, &v, luaS_new(L, name));
        break;
      case 1: {
        // At least 42 characters, above the 40-byte limit for interning, so each round makes a new
        // object.
        std::string long_text(41 + i % 100, char('a' + i % 26));
        setsvalue(L, &v, luaS_newlstr(L, long_text.data(), long_text.size()));
        break;
      }
      case 2: {
        Table *t = luaH_new(L);
        TValue one = numi(1);
        for (int k = 1; k <= i % 7; k++) luaH_setint(L, t, k, &one);
        if (i % 3 == 0) rawset(t, numi(-i), numi(i));
        sethvalue(L, &v, t);
        break;
      }
      case 3:
        setclCvalue(L, &v, &luaF_newCclosure(L, i % 4)->c);
        for (int k = 0; k < i % 4; k++) setnilvalue(&clCvalue(&v)->upvalue[k]);
        break;
      case 4: {
        LClosure *c = &luaF_newLclosure(L, 1)->l;
        c->upvals[0] = luaF_newupval(L);
        setclLvalue(L, &v, c);
        break;
      }
      case 5:
        setuvalue(L, &v, luaS_newudata(L, size_t(i % 50), nullptr));
        break;
      case 6: {
        Proto *p = luaF_newproto(L);
        // The count must match the vector, because freeing the prototype returns sizecode
        // instructions to the allocator.
        p->sizecode = 1 + i % 5;
        p->code = luaM_newvector<Instruction>(L, size_t(p->sizecode));
        setptvalue(L, &v, p);
        break;
      }
      case 7:
        // True for one i in a thousand, which gives the 100 threads expected at the end; the other
        // rounds store a number.
        if (i % 1000 == 7) {
          lua_State *L1 = lua_newthread(L);
          // Pops the new thread, so the stack does not fill up over the rounds.
          L->top--;
          setnvalue(L1->top++, i);
          luaF_findupval(L1, L1->top - 1);  // left open: closed when freed
          nthreads++;
          setthvalue(L, &v, L1);
        } else {
          setnvalue(&v, i);
        }
        break;
      case 8: {
        UpVal *uv = luaF_newupval(L);
        setnvalue(uv->v, i);
        setnvalue(&v, i);
        break;
      }
      default:
        setbvalue(&v, i & 1);
    }
    // Every fourth value is kept: i = 0, 4, ... 99996 gives the keys 1 to 25000 without a gap, the
    // length checked below. The rest stays unreachable but must still be freed on close.
    if (i % 4 == 0) luaH_setint(L, keep, i / 4 + 1, &v);
  }
  // Eight of the ten cases make an object each round, 80000 in all; the upvalues of case 4 and the
  // code vectors of case 6 add 10000 each.
  EXPECT_GE(alloc.live_blocks, 90000);
  EXPECT_EQ(gettotalbytes(G(L)), lu_mem(alloc.live_bytes));
  EXPECT_EQ(luaH_getn(keep), 25000);
  EXPECT_EQ(nthreads, 100);
}

TEST_F(State, DebtAccountingFollowsTheAllocator) {
  global_State *g = G(L);
  EXPECT_EQ(gettotalbytes(g), lu_mem(alloc.live_bytes));
  l_mem debt0 = g->GCdebt;
  luaH_new(L);
  EXPECT_EQ(g->GCdebt, debt0 + 56);
  // The total is the sum of a base count and the debt. Setting the debt shifts bytes between the
  // two, so the total must still match the allocator.
  luaE_setdebt(g, -GCSTEPSIZE);
  EXPECT_EQ(g->GCdebt, -GCSTEPSIZE);
  EXPECT_EQ(gettotalbytes(g), lu_mem(alloc.live_bytes));
  // A step with the collector stopped only moves the next step away.
  g->gcrunning = 0;
  luaE_setdebt(g, 5);
  luaC_checkGC(L);
  EXPECT_EQ(g->GCdebt, -GCSTEPSIZE);
  EXPECT_EQ(gettotalbytes(g), lu_mem(alloc.live_bytes));
  g->gcrunning = 1;
}

TEST_F(State, MemoryErrors) {
  for (int running : {0, 1}) {
    // Runs once with the collector stopped and once with it on, when Lua may try a full collection
    // before giving up. In both cases the failed request must not change the byte count.
    G(L)->gcrunning = lu_byte(running);
    alloc.limit = alloc.live_bytes + 100;
    EXPECT_EQ(protect(L, [&] { luaS_newudata(L, 1000, nullptr); }), LUA_ERRMEM);
    alloc.limit = -1;
    EXPECT_EQ(gettotalbytes(G(L)), lu_mem(alloc.live_bytes));
  }
  // Vector growth has its own limits.
  int *v = nullptr;
  int size = 0;
  luaM_growvector(L, v, 0, size, 32767, "labels/gotos");
  EXPECT_EQ(size, 4);
  // Goes straight to the limit instead of doubling up to it. size is then set by hand, so that the
  // next growth finds a full vector at its limit.
  luaM_reallocvector(L, v, size_t(size), 32767);
  size = 32767;
  EXPECT_EQ(protect(L, [&] { luaM_growvector(L, v, 32767, size, 32767, "labels/gotos"); }),
            LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "too many labels/gotos (limit is 32767)");
  // The collector does not own this vector, so it is freed here, with the size it really has.
  luaM_freearray(L, v, size_t(size));
  // At 16 bytes per element the byte size would overflow size_t, so the request is refused as a
  // runtime error and never reaches the allocator.
  EXPECT_EQ(protect(L, [&] { luaM_newvector<TValue>(L, MAX_SIZET / 8); }), LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "memory allocation error: block too big");
}

TEST_F(State, StackOverflow) {
  int status = protect(L, [&] { luaD_growstack(L, LUAI_MAXSTACK); });
  EXPECT_EQ(status, LUA_ERRRUN);
  EXPECT_STREQ(top_message(L), "stack overflow");
  // Past the limit the stack gets some extra room, so that the error can still be handled. While
  // that room is in use, another growth request counts as an error in error handling.
  EXPECT_EQ(L->stacksize, int(ERRORSTACKSIZE));
  // A second overflow while the first is handled: error in error handling.
  EXPECT_EQ(protect(L, [&] { luaD_growstack(L, 1); }), LUA_ERRERR);
  // Drops the messages first, since shrinking keeps room for the slots in use.
  L->top = L->stack + 1;
  luaD_shrinkstack(L);
  EXPECT_LT(L->stacksize, 100);
}

// ---- the error core ----

TEST_F(State, ThrowsReachTheInnermostProtectedRun) {
  int inner = -1;
  // Different counts show which run restores what: the inner run starts at 10, is left at 50 by
  // the throw and comes back to 10; the outer one then comes back to 3. Without this, C calls cut
  // off by a throw would stay counted.
  L->nCcalls = 3;
  int outer = protect(L, [&] {
    L->nCcalls = 10;
    inner = protect(L, [&] {
      L->nCcalls = 50;
      luaD_throw(L, LUA_ERRSYNTAX);
    });
    EXPECT_EQ(L->nCcalls, 10);  // restored by the inner run
    luaD_throw(L, LUA_YIELD);
  });
  EXPECT_EQ(inner, LUA_ERRSYNTAX);
  EXPECT_EQ(outer, LUA_YIELD);
  EXPECT_EQ(L->nCcalls, 3);
  EXPECT_EQ(L->errorJmp, nullptr);
  EXPECT_EQ(protect(L, [] {}), LUA_OK);
  for (int status : {LUA_ERRRUN, LUA_ERRMEM, LUA_ERRGCMM, LUA_ERRERR})
    EXPECT_EQ(protect(L, [&] { luaD_throw(L, status); }), status);
}

TEST_F(State, AThreadWithoutAProtectedRunPassesItsErrorToTheMainThread) {
  lua_State *L1 = lua_newthread(L);
  StkId main_top = L->top;
  // protect guards L only, and L1 has no protected run of its own. The throw on L1 therefore marks
  // that thread with the error, copies its message to the main thread and continues there, where
  // protect catches it.
  int status = protect(L, [&] {
    setsvalue2s(L1, L1->top, luaS_new(L1, "boom"));
    L1->top++;
    luaD_throw(L1, LUA_ERRRUN);
  });
  EXPECT_EQ(status, LUA_ERRRUN);
  EXPECT_EQ(L1->status, LUA_ERRRUN);  // the thread is dead
  EXPECT_EQ(L->top, main_top + 1);
  EXPECT_STREQ(svalue(L->top - 1), "boom");
}

int panic_handler(lua_State *L) {
  std::fprintf(stderr, "panic: %s\n", svalue(L->top - 1));
  return 0;
}

TEST(ErrorCore, ThrowWithNoProtectedRunPanicsAndAborts) {
  // In this style the child process runs the test binary anew up to the death statement, instead
  // of going on from a fork. The state is created inside the statement, and the last argument is
  // matched against the child's stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CountingAlloc a;
        lua_State *L = lua_newstate(CountingAlloc::fn, &a);
        G(L)->panic = panic_handler;
        luaO_pushfstring(L, "unprotected %s", "error");
        luaD_throw(L, LUA_ERRRUN);
      },
      "panic: unprotected error");
}

TEST(CpuCounters, SliceAndFrame) {
  // The counters are globals and not part of a state, so the test begins from zero. Preparing a
  // slice moves the 70 cycles to the frame count and empties the slice; 5 more then read as 75,
  // the sum of both.
  lua_reset_cpu_cycles();
  lua_add_cpu_cycles(100);
  lua_add_cpu_cycles(-30);
  EXPECT_EQ(lua_get_cpu_cycles(), 70);
  EXPECT_EQ(lua_cpu_prepare_for_slice(), 70);
  EXPECT_EQ(cpu_cycles_slice, 0);
  EXPECT_EQ(cpu_cycles_frame, 70);
  lua_add_cpu_cycles(5);
  EXPECT_EQ(lua_get_cpu_cycles(), 75);
  lua_cpu_superyield();
  EXPECT_EQ(cpu_superyield, 0x40000000);
  lua_cpu_prepare_for_resume();
  EXPECT_EQ(cpu_superyield, 0);
  EXPECT_EQ(cpu_cycles_slice_max, 139810);
  lua_set_cpu_cycles_slice_max(279620);
  EXPECT_EQ(cpu_cycles_slice_max, 279620);
  // Put back for later tests, as this global outlives the test.
  lua_set_cpu_cycles_slice_max(139810);
  lua_reset_cpu_cycles();
  EXPECT_EQ(lua_get_cpu_cycles(), 0);
}

}  // namespace
