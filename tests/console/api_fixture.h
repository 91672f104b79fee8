// A fresh script state on the console machine for calling the script API's
// globals from C: arguments of any kind, the results left on the stack, and
// what a call charged (the slice counter and the API share).
#pragma once
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "vlua.h"
#include "vorn5_runtime.h"
#include "wexo_stub.h"

namespace {

constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }

// One argument: a raw 16.16 number, a text, or nil.
struct Arg {
  enum { NUMBER, TEXT, NIL } kind;
  int32_t raw;
  const char *text;
  Arg(int32_t r) : kind(NUMBER), raw(r), text(nullptr) {}
  Arg(const char *t) : kind(TEXT), raw(0), text(t) {}
  static Arg nil() {
    Arg a(0);
    a.kind = NIL;
    return a;
  }
};

struct ApiTest : MachineTest {
  void SetUp() override {
    MachineTest::SetUp();
    app.host_framerate_control = 1;
    reset_lua_machine();
    L = L0;
  }
  void TearDown() override {
    if (L0_cart) lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    wexo_stub_trace = 0;
    MachineTest::TearDown();
  }

  // Calls the global with the arguments, all results wanted, from a slice
  // counter of 1000 and an empty API share; leaves the results on the stack
  // and gives their count (-1 after an error, whose message is `error`).
  int call(const char *global, const std::vector<Arg> &args) {
    lua_settop(L, 0);
    lua_getglobal(L, global);
    for (const Arg &a : args) {
      if (a.kind == Arg::NUMBER) lua_pushnumber(L, a.raw);
      else if (a.kind == Arg::TEXT) lua_pushstring(L, a.text);
      else lua_pushnil(L);
    }
    lua_reset_cpu_cycles();
    lua_add_cpu_cycles(1000);
    pstate.api_cycles = 0;
    if (lua_pcall(L, int(args.size()), -1, 0) != LUA_OK) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
      return -1;
    }
    return lua_gettop(L);
  }
  int32_t net_cycles() const { return cpu_cycles_slice - 1000; }
  int32_t result(int i) { return lua_tonumber(L, i); }

  lua_State *L = nullptr;
  std::string error;
};

}  // namespace
