// The globals of the test programs (vmtool run and the unit tests): the
// core's script functions under their global names, and the test
// functions print, yield, pairs, ipairs, type, coresume and collectgarbage.
#pragma once
#include <string>

#include "test_util.h"
#include "vlua.h"

namespace vs_test {

// Where print writes: standard output, or the buffer printed().
extern bool print_to_stdout;
std::string &printed();
inline std::string take_printed() {
  std::string s;
  s.swap(printed());
  return s;
}

// print: the text of each argument, tab-separated, then a newline.
int test_print(lua_State *L);

// Registers them all, inside a protected call of its own; the status (a
// failure leaves its message on top).
int register_test_globals(lua_State *L);

// The whole of a file; false when it cannot be read.
using test_util::read_file;

}  // namespace vs_test
