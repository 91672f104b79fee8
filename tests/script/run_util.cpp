/*
 * Runs script text on the main thread of a test state. load leaves the chunk on the stack, run
 * resumes it through slice until it stops yielding, and out joins the printed text with the error
 * message. SetUp and TearDown both set the CPU counters and limit because those calls take no
 * state, so values would carry over between tests.
 */
#include "run_util.h"


void RunTest::SetUp() {
  ScriptTest::SetUp();
  ASSERT_EQ(vs_test::register_test_globals(L), LUA_OK);
  vs_test::printed().clear();
  lua_reset_cpu_cycles();
  lua_cpu_prepare_for_resume();
  lua_set_cpu_cycles_slice_max(0x7fffffff);
}

void RunTest::TearDown() {
  lua_reset_cpu_cycles();
  lua_cpu_prepare_for_resume();
  lua_set_cpu_cycles_slice_max(139810);
  luaV_setcounting(false);
  ScriptTest::TearDown();
}

int RunTest::load(const std::string &src) {
  // As the cart runtime does before each load: a thread left suspended or
  // dead by the previous program can run the next one.
  lua_reset_call_state_vorn5(L);
  lua_settop(L, 0);
  return luaL_loadbufferx(L, src.data(), src.size(), "=src", "t");
}

int RunTest::slice() {
  lua_cpu_prepare_for_slice();
  lua_cpu_prepare_for_resume();
  slices_run++;
  return lua_resume(L, nullptr, 0);
}

int RunTest::run(const std::string &src, std::string *err, int max_slices) {
  int status = load(src);
  slices_run = 0;
  if (status == LUA_OK) {
    do {
      status = slice();
    } while (status == LUA_YIELD && slices_run < max_slices);
  }
  if (status != LUA_OK && status != LUA_YIELD) {
    const char *msg = lua_tostring(L, -1);
    if (err) *err = msg ? msg : "(no message)";
  }
  return status;
}

std::string RunTest::out(const std::string &src) {
  std::string err;
  int status = run(src, &err);
  std::string text = vs_test::take_printed();
  // A run cut off at max_slices ends as LUA_YIELD, so it also gets an error line, with no message.
  if (status != LUA_OK) text += "error: " + err + "\n";
  return text;
}
