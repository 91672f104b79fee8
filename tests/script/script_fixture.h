// Shared helpers of the script core tests: a counting allocator that checks
// every size it is given back, and protected runs of test code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

struct CountingAlloc {
  struct Request {
    size_t kind;  // osize of a new block: the object kind, 0 for plain memory
    size_t size;
  };
  long long live_bytes = 0;
  long long live_blocks = 0;
  long long size_mismatches = 0;  // frees or resizes with a wrong old size
  long long fail_countdown = -1;  // fail the n-th next allocation (0 = the next)
  long long limit = -1;           // fail requests that would pass this many live bytes
  long long refuse_next = 0;      // refuse this many of the next growing requests
  long long refused = 0;          // growing requests refused so far
  long long frees = 0;            // blocks freed so far
  bool record = false;
  std::vector<Request> requests;  // new blocks, while record is set
  // While set, freed blocks are kept until the allocator goes away, so an
  // address never comes back: a test can tell a freed object by its address.
  bool quarantine = false;
  std::vector<char *> held;

  CountingAlloc() = default;
  CountingAlloc(const CountingAlloc &) = delete;
  CountingAlloc &operator=(const CountingAlloc &) = delete;
  ~CountingAlloc() {
    for (char *p : held) std::free(p);
  }

  static void *fn(void *ud, void *block, size_t osize, size_t nsize) {
    return static_cast<CountingAlloc *>(ud)->alloc(block, osize, nsize);
  }

  void *alloc(void *block, size_t osize, size_t nsize) {
    size_t old = 0;
    if (block != nullptr) {
      std::memcpy(&old, static_cast<char *>(block) - 16, sizeof old);
      if (old != osize) size_mismatches++;
    }
    if (nsize == 0) {
      if (block != nullptr) {
        live_bytes -= (long long)old;
        live_blocks--;
        frees++;
        release(static_cast<char *>(block) - 16);
      }
      return nullptr;
    }
    if (nsize > old) {  // only growth can fail
      if (refuse_next > 0) {
        refuse_next--;
        refused++;
        return nullptr;
      }
      if (fail_countdown == 0) return nullptr;
      if (fail_countdown > 0) fail_countdown--;
      if (limit >= 0 && live_bytes + (long long)(nsize - old) > limit) {
        refused++;
        return nullptr;
      }
    }
    char *base = block ? static_cast<char *>(block) - 16 : nullptr;
    char *p;
    if (quarantine && base != nullptr) {
      p = static_cast<char *>(std::malloc(nsize + 16));
      if (p == nullptr) return nullptr;
      std::memcpy(p, base, std::min(old, nsize) + 16);
      release(base);
    } else {
      p = static_cast<char *>(std::realloc(base, nsize + 16));
    }
    if (p == nullptr) return nullptr;
    std::memcpy(p, &nsize, sizeof nsize);
    live_bytes += (long long)nsize - (long long)old;
    if (block == nullptr) {
      live_blocks++;
      if (record) requests.push_back({osize, nsize});
    }
    return p + 16;
  }

  void release(char *base) {
#ifndef VORN5_SANITIZE
    if (quarantine) {
      held.push_back(base);
      return;
    }
#endif
    // (AddressSanitizer keeps freed blocks out of use by itself, and it
    // reports any touch of them.)
    std::free(base);
  }
};

// Runs f() protected; returns the status of the run.
template <class F> int protect(lua_State *L, F &&f) {
  struct Box {
    F *f;
  } box{&f};
  return luaD_rawrunprotected(
      L, [](lua_State *, void *ud) { (*static_cast<Box *>(ud)->f)(); }, &box);
}

// The message on top of the stack after a runtime error.
inline const char *top_message(lua_State *L) {
  return ttisstring(L->top - 1) ? svalue(L->top - 1) : "(not a string)";
}

inline TValue num(lua_Number raw) {
  TValue v;
  setnvalue(&v, raw);
  return v;
}
inline TValue numi(int n) { return num(fx_from_int(n)); }

class ScriptTest : public ::testing::Test {
 protected:
  CountingAlloc alloc;
  lua_State *L = nullptr;

  void SetUp() override {
    L = lua_newstate(CountingAlloc::fn, &alloc);
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L != nullptr) lua_close(L);
    EXPECT_EQ(alloc.live_bytes, 0);
    EXPECT_EQ(alloc.live_blocks, 0);
    EXPECT_EQ(alloc.size_mismatches, 0);
  }

  TValue str(const char *s) {
    TValue v;
    setsvalue(L, &v, luaS_new(L, s));
    return v;
  }
  // rawset as the C API does it: store, clear the absence cache, barrier.
  void rawset(Table *t, const TValue &k, const TValue &v) {
    TValue *slot = luaH_set(L, t, &k);
    setobj2t(L, slot, &v);
    t->flags = 0;
    luaC_barrierback(L, t, &v);
  }
  const TValue *rawget(Table *t, const TValue &k) { return luaH_get(t, &k); }
};
