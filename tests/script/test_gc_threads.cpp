// Threads freed with open upvalues: a coroutine left suspended or dead by
// an error still holds open upvalues over its stack slots. Closing the
// state frees everything in list order, so what such a slot points at may
// be gone before the thread is; and a sweep that frees a dead thread
// closes its upvalues while live closures may still hold them. Neither may
// read a freed object, and a closed upvalue must outlive its closures.
//
// The programs run in fresh states, one after the other, with each kind of
// collector and its test mode; every close must give every block back.
// (The reads of freed memory are caught by the sanitizer build.)
#include <gtest/gtest.h>

#include <string>

#include "script_fixture.h"
#include "test_globals.h"
#include "vlauxlib.h"

namespace {

struct Program {
  const char *name;
  const char *src;
};

// The bodies leave coroutines suspended or dead with open upvalues, with
// or without collections before the state closes. BIG is the count of
// ballast tables, which keep a cycle going over several steps (fewer in
// the test mode, where every allocation collects).
const Program kPrograms[] = {
    {"suspended, then a full collection and small steps",
     "local big = {} for i = 1, BIG do big[i] = {} end\n"
     "local co = cocreate(function(t) local f = function() return t end yield() end)\n"
     "coresume(co, {})\n"
     "collectgarbage()\n"
     "for i = 1, 30 do collectgarbage('step', 0) end\n"},
    {"suspended, closed at once",
     "local big = {} for i = 1, BIG do big[i] = {} end\n"
     "local co = cocreate(function(t) local f = function() return t end yield() end)\n"
     "coresume(co, {})\n"},
    {"dead by an error",
     "local big = {} for i = 1, BIG do big[i] = {} end\n"
     "local co = cocreate(function(t) local f = function() return t end local z = t.no.no end)\n"
     "assert(not coresume(co, {}))\n"
     "collectgarbage()\n"
     "for i = 1, 30 do collectgarbage('step', 0) end\n"},
    {"dead by an error, closed at once",
     "local co = cocreate(function(t) local f = function() return t end local z = t.no.no end)\n"
     "coresume(co, {})\n"},
    {"two coroutines share the upvalue",
     "local big = {} for i = 1, BIG do big[i] = {} end\n"
     "local a = cocreate(function(t) local f = function() return t end yield(f) end)\n"
     "local _, f = coresume(a, {x = 1})\n"
     "local b = cocreate(function(g) local keep = g yield() end)\n"
     "coresume(b, f)\n"
     "a, f = nil, nil\n"
     "collectgarbage()\n"
     "for i = 1, 30 do collectgarbage('step', 0) end\n"},
    {"a nested coroutine holds its parent's local",
     "local outer = cocreate(function(t)\n"
     "  local inner = cocreate(function() local u = t yield() end)\n"
     "  coresume(inner)\n"
     "  local f = function() return t, inner end\n"
     "  yield()\n"
     "end)\n"
     "coresume(outer, {})\n"
     "collectgarbage()\n"},
    {"a live closure outlives its dead thread",
     "local co = cocreate(function(t) shared = function() return t end yield() end)\n"
     "coresume(co, {x = 7})\n"
     "co = nil\n"
     "collectgarbage()\n"
     "for i = 1, 3 do collectgarbage('step', 0) end\n"
     "local junk = {} for i = 1, 300 do junk[i] = {} end\n"
     "collectgarbage()\n"
     "assert(shared().x == 7)\n"
     "shared().x = 8\n"
     "collectgarbage('step', 0)\n"
     "assert(shared().x == 8)\n"},
    {"several dead threads, upvalues closed during steps",
     "keep = {}\n"
     "for i = 1, 40 do\n"
     "  local co = cocreate(function(t) keep[i] = function() return t end yield() end)\n"
     "  coresume(co, {i})\n"
     "  local g = {} for j = 1, 50 do g[j] = {} end\n"
     "  collectgarbage('step', 0)\n"
     "end\n"
     "collectgarbage()\n"
     "for i = 1, 40 do assert(keep[i]()[1] == i) end\n"},
};

struct Mode {
  const char *name;
  int kind;
  bool stress;
};

const Mode kModes[] = {{"incremental", KGC_NORMAL, false},
                       {"incremental test mode", KGC_NORMAL, true},
                       {"generational", KGC_GEN, false},
                       {"generational test mode", KGC_GEN, true}};

// Opens a state, runs src to its end with the collector in mode, closes.
// An empty result is a clean run.
std::string run_in_new_state(CountingAlloc *alloc, const Mode &mode, std::string src) {
  for (size_t at; (at = src.find("BIG")) != std::string::npos;) src.replace(at, 3, mode.stress ? "60" : "500");
  lua_State *L = lua_newstate(CountingAlloc::fn, alloc);
  if (L == nullptr) return "no state";
  std::string problem;
  if (vs_test::register_test_globals(L) != LUA_OK) problem = "no globals";
  if (problem.empty()) {
    luaC_changemode(L, mode.kind);
    if (mode.stress) luaC_setstress(L, 1);
    int status = luaL_loadbufferx(L, src.data(), src.size(), "=src", "t");
    if (status == LUA_OK) status = lua_resume(L, nullptr, 0);
    if (status != LUA_OK) {
      const char *msg = lua_tostring(L, -1);
      problem = std::string("status ") + std::to_string(status) + ": " + (msg ? msg : "?");
    }
  }
  lua_close(L);
  if (alloc->live_bytes != 0 || alloc->live_blocks != 0)
    problem += " left " + std::to_string(alloc->live_bytes) + " bytes in " +
               std::to_string(alloc->live_blocks) + " blocks";
  if (alloc->size_mismatches != 0) problem += " size mismatches";
  return problem;
}

class ThreadsFreed : public ::testing::Test {
 protected:
  void SetUp() override {
    lua_reset_cpu_cycles();
    lua_cpu_prepare_for_resume();
    lua_set_cpu_cycles_slice_max(0x7fffffff);
  }
  void TearDown() override { lua_set_cpu_cycles_slice_max(139810); }
};

TEST_F(ThreadsFreed, TheReportedProgramInEveryCollectorMode) {
  const char *src =
      "local big = {} for i = 1, 20000 do big[i] = {} end\n"
      "local co = cocreate(function(t) local f = function() return t end yield() end)\n"
      "coresume(co, {})\n"
      "collectgarbage()\n"
      "for i = 1, 30 do collectgarbage('step', 0) end\n";
  for (const Mode &mode : kModes) {
    if (mode.stress && mode.kind == KGC_NORMAL) continue;  // quadratic on 20000 tables
    CountingAlloc alloc;
    EXPECT_EQ(run_in_new_state(&alloc, mode, src), "") << mode.name;
  }
}

TEST_F(ThreadsFreed, ProgramsThatLeaveThreadsBehindInAThousandStates) {
  CountingAlloc alloc;
  const int programs = int(sizeof kPrograms / sizeof kPrograms[0]);
  const int modes = int(sizeof kModes / sizeof kModes[0]);
  int failures = 0;
  for (int cycle = 0; cycle < 1000 && failures < 5; cycle++) {
    const Program &p = kPrograms[cycle % programs];
    const Mode &m = kModes[(cycle / programs) % modes];
    std::string problem = run_in_new_state(&alloc, m, p.src);
    if (!problem.empty()) {
      ADD_FAILURE() << "cycle " << cycle << ", " << p.name << ", " << m.name << ": " << problem;
      failures++;
    }
  }
}

}  // namespace
