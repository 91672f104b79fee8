// A program that churns through 100 MiB, run slice by slice under the
// collector schedule of the cart runtime: before each section of a slice
// the collector is restarted, does a step of 200 KiB (or a full collection
// once the memory limit was struck 65 times), collects in full when the
// heap is over the limit, and is stopped while the program runs; the
// allocator charges blocks as the cart runtime's does and asks for a yield
// when the charge passes the limit, so that another section runs after a
// collection. The heap must stay within the console's limit throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "charging_alloc.h"
#include "test_globals.h"
#include "vlauxlib.h"
#include "vs_gc.h"

namespace {

constexpr long long kLimit = 0x204000;  // heap bytes plus token overhead
constexpr int kSliceBudget = 279620;    // 0x800000 cycles a second at 30 frames
constexpr int kMaxSections = 8192;

struct CartMemory {
  ChargingAlloc charge;
  long long overhead = 0;  // 12 bytes a token of the program
  bool alloc_retry = false;
  long long retries = 0;

  static void *fn(void *ud, void *block, size_t osize, size_t nsize) {
    CartMemory *m = static_cast<CartMemory *>(ud);
    void *p = m->charge.alloc(block, osize, nsize);
    if (nsize > 0 && m->charge.charged + m->overhead > kLimit) {
      m->alloc_retry = true;  // a yield at the next instruction, then a collection
      m->retries++;
      lua_cpu_superyield();
    }
    return p;
  }
};

struct Schedule {
  int strikes = 0;          // frames that found the heap over the limit
  long long full = 0;       // full collections the limit forced
  long long emergency = 0;  // emergency ones after those
  bool out_of_memory = false;
};

// One section of a slice: the collector's turn, then the program's.
int section(lua_State *L, CartMemory *m, Schedule *s, bool *struck, long long *peak_between) {
  lua_gc(L, LUA_GCRESTART, 0);
  bool running = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
  if (running) {
    if (s->strikes >= 65)
      lua_gc(L, LUA_GCCOLLECT, 0);
    else
      lua_gc(L, LUA_GCSTEP, 200);
  }
  if (m->charge.charged + m->overhead > kLimit && running) {
    if (!*struck) {
      s->strikes++;
      *struck = true;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    s->full++;
    if (m->charge.charged + m->overhead > kLimit) {
      luaC_fullgc(L, 1);
      s->emergency++;
    }
    if (m->charge.charged + m->overhead > kLimit) {
      s->out_of_memory = true;
      return LUA_ERRMEM;
    }
  }
  lua_gc(L, LUA_GCSTOP, 0);
  *peak_between = std::max(*peak_between, m->charge.charged + m->overhead);
  lua_cpu_prepare_for_resume();
  return lua_resume(L, nullptr, 0);
}

struct ChurnRun {
  int status = -1;
  std::string printed;
  long long allocated = 0;
  long long peak = 0;              // the highest charge, at any time
  long long peak_between = 0;      // the highest charge when a section began to run
  long long retries = 0;
  int frames = 0;
  Schedule sched;
};

// Runs the churn script with churn_frame = frame (0: no frames of its own)
// frame by frame, each frame one slice of sections.
ChurnRun run_churn(int frame) {
  ChurnRun r;
  std::string text;
  EXPECT_TRUE(vs_test::read_file(VORN5_GC_CHURN_SCRIPT, &text));
  CartMemory mem;
  lua_State *L = lua_newstate(CartMemory::fn, &mem);
  EXPECT_NE(L, nullptr);
  if (L == nullptr) return r;
  lua_gc(L, LUA_GCSETPAUSE, 100);
  lua_gc(L, LUA_GCSETSTEPMUL, 200);
  vs_test::register_test_globals(L);
  lua_pushinteger(L, frame);
  lua_setglobal(L, "churn_frame");
  EXPECT_EQ(luaL_loadbufferx(L, text.data(), text.size(), "=churn", "t"), LUA_OK);
  mem.overhead = 12 * 160;  // about the tokens of the program
  lua_reset_cpu_cycles();
  lua_set_cpu_cycles_slice_max(kSliceBudget);
  int status = LUA_YIELD;
  while (status == LUA_YIELD && r.frames < 100000) {
    r.frames++;
    lua_cpu_prepare_for_slice();
    bool struck = false;
    for (int k = 0; k < kMaxSections; k++) {
      mem.alloc_retry = false;
      status = section(L, &mem, &r.sched, &struck, &r.peak_between);
      if (status != LUA_YIELD || !mem.alloc_retry) break;
    }
  }
  lua_cpu_prepare_for_slice();
  lua_set_cpu_cycles_slice_max(139810);
  r.status = status;
  if (status != LUA_OK && lua_isstring(L, -1)) r.printed = lua_tostring(L, -1);
  r.printed += vs_test::take_printed();
  r.allocated = mem.charge.allocated;
  r.peak = mem.charge.peak_charged + mem.overhead;
  r.retries = mem.retries;
  lua_close(L);
  EXPECT_EQ(mem.charge.charged, 0);
  return r;
}

TEST(GcChurn, FramesOfAChurningCartStayWithinTheMemoryLimit) {
  // About 150 KiB of objects a frame: the step of 200 KiB between slices
  // keeps up, and the limit never has to force a collection.
  ChurnRun r = run_churn(400);
  EXPECT_EQ(r.status, LUA_OK);
  EXPECT_EQ(r.printed, "alive\t512\n");
  EXPECT_GE(r.allocated, 100ll << 20);
  EXPECT_EQ(r.frames, 2800 * 100 / 400 + 1);
  EXPECT_LE(r.peak, kLimit);
  EXPECT_EQ(r.retries, 0);
  EXPECT_EQ(r.sched.full, 0);
  std::printf("frames %d, peak %lld bytes, %lld MiB allocated\n", r.frames, r.peak,
              r.allocated >> 20);
}

TEST(GcChurn, AChurnThatOutrunsItsStepsIsCollectedBetweenSections) {
  // No frames of its own: each slice runs the whole budget and makes far
  // more than the limit. The allocator asks for a yield at the limit and
  // the next section collects, so the program never runs out of memory and
  // the charge passes the limit only by the instruction that reached it.
  ChurnRun r = run_churn(0);
  EXPECT_EQ(r.status, LUA_OK) << r.printed;
  EXPECT_FALSE(r.sched.out_of_memory);
  EXPECT_EQ(r.printed, "alive\t512\n");
  EXPECT_GE(r.allocated, 100ll << 20);
  EXPECT_LE(r.peak_between, kLimit);
  EXPECT_LE(r.peak, kLimit + 4096);
  EXPECT_GT(r.retries, 0);
  EXPECT_EQ(r.sched.emergency, 0);  // a full collection always sufficed
  std::printf("frames %d, peak %lld bytes, %lld retries, %lld full collections, %d strikes\n",
              r.frames, r.peak, r.retries, r.sched.full, r.sched.strikes);
}

}  // namespace
