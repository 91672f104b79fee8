// Running programs in a test state: the core's script functions and a
// print that collects its text, loading, and resuming slice by slice with
// a budget as the cart runtime does.
#pragma once
#include <string>

#include "script_fixture.h"
#include "test_globals.h"
#include "vlauxlib.h"
#include "vs_vm.h"

// A state with the test globals; the CPU counters are reset around each
// test and the budget is off until a test sets one.
class RunTest : public ScriptTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads src as the chunk "=src"; LUA_OK leaves the function on the stack.
  int load(const std::string &src);
  // Loads src and resumes the main thread until it ends or fails (or has
  // run max_slices slices); the status of the last resume. The error
  // message, if any, goes to *err.
  int run(const std::string &src, std::string *err = nullptr, int max_slices = 1000000);
  // What src prints; a failed run adds "error: MESSAGE\n".
  std::string out(const std::string &src);
  // One slice: new slice, no superyield, resume the main thread.
  int slice();
  int slices_run = 0;
};
