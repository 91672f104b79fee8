// vmtool run [--libs] [--budget N] [--slices N] [--memory-limit BYTES] [--stats] FILE
//
// Runs FILE (source or a binary chunk) as the cart runtime will run a cart: a state with a counting
// allocator, the test functions below and the core's script functions as
// globals (with --libs instead the standard libraries, opened as a
// stand-alone interpreter opens them: base into the globals, every other
// library in package.loaded and under its global name), then the main thread resumed slice by slice with a budget of N
// cycles a slice (no limit by default) until it ends, fails or has run
// --slices slices. A failed run prints "error: STATUS MESSAGE". --stats
// prints a line per slice and a last line
// "cycles: C slices: S instructions: I". With --memory-limit the allocator
// refuses a request that would take the state past BYTES (the error is
// then "not enough memory", after an emergency collection), as the cart
// runtime's refuses past its ceiling. The script functions' own charges
// (spend_cpu) go to the slice as in the cart runtime, so the budget covers
// them.
//
// Test functions: print (the text of each argument, tab-separated, then a
// newline), yield (the coroutine yield), pairs and ipairs (the core's
// pairs and ipairs), type (the core's type), coresume (the core's resume,
// which returns nothing for a coroutine the budget suspended).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charging_alloc.h"
#include "console_stubs.h"
#include "test_globals.h"
#include "vlauxlib.h"
#include "vs_stdlib.h"
#include "vs_vm.h"

int vmtool_run(int argc, char **argv);

namespace {

int run_usage() {
  std::fprintf(stderr,
               "usage: vmtool run [--libs] [--budget N] [--slices N] [--memory-limit BYTES] [--stats] FILE\n");
  return 2;
}

// Turning a number into text allocates: the report runs protected, with
// the status and (argument 2) the error value.
int print_error_body(lua_State *L) {
  int status = *static_cast<const int *>(lua_touserdata(L, 1));
  size_t len = 0;
  const char *msg = lua_tolstring(L, 2, &len);
  std::printf("error: %d ", status);
  if (msg != nullptr)
    std::fwrite(msg, 1, len, stdout);
  else
    std::printf("(%s)", luaL_typename(L, 2));
  std::fputc('\n', stdout);
  return 0;
}

void print_error(lua_State *L, int status) {
  // A failed thread's stack top may lie past its call record's room.
  if (!lua_checkstack(L, 1)) {
    std::printf("error: %d (no room for the message)\n", status);
    return;
  }
  lua_pushvalue(L, -1);
  if (luaL_hostcall(L, print_error_body, &status, 1) != LUA_OK) {
    std::printf("error: %d (no room for the message)\n", status);
    lua_pop(L, 1);
  }
}

int open_libraries_body(lua_State *L) {
  vs_stdlib_openall(L);
  return 0;
}

}  // namespace

int vmtool_run(int argc, char **argv) {
  long long budget = 0x7fffffff;
  long long max_slices = -1;
  bool stats = false;
  bool libs = false;
  long long memory_limit = -1;
  const char *file = nullptr;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--budget" || a == "--slices") && i + 1 < argc) {
      char *end;
      long long v = std::strtoll(argv[++i], &end, 0);
      if (*end != '\0' || v <= 0 || v > 0x7fffffff) return run_usage();
      (a == "--budget" ? budget : max_slices) = v;
    } else if (a == "--memory-limit" && i + 1 < argc) {
      char *end;
      memory_limit = std::strtoll(argv[++i], &end, 0);
      if (*end != '\0' || memory_limit <= 0) return run_usage();
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--libs") {
      libs = true;
    } else if (file == nullptr && a.size() > 0 && a[0] != '-') {
      file = argv[i];
    } else {
      return run_usage();
    }
  }
  if (file == nullptr) return run_usage();
  std::string text;
  if (!vs_test::read_file(file, &text)) {
    std::fprintf(stderr, "vmtool: cannot read %s\n", file);
    return 2;
  }
  std::string chunkname = std::string("@") + file;

  // Blocks are charged as the cart runtime charges them, and the limit
  // counts those charges.
  ChargingAlloc alloc;
  alloc.limit = memory_limit;
  stub_spend_charges_slice = lua_add_cpu_cycles;
  lua_State *L = lua_newstate(ChargingAlloc::fn, &alloc);
  if (L == nullptr) {
    std::fprintf(stderr, "vmtool: cannot create a state\n");
    return 2;
  }
  int rc = 0;
  vs_test::print_to_stdout = true;
  const int opened =
      libs ? luaL_hostcall(L, open_libraries_body, nullptr) : vs_test::register_test_globals(L);
  if (opened != LUA_OK) {
    std::fprintf(stderr, "vmtool: cannot register the %s\n", libs ? "libraries" : "test globals");
    lua_close(L);
    return 2;
  }
  // Source text or a binary chunk (vmtool dump).
  int status = luaL_loadbufferx(L, text.data(), text.size(), chunkname.c_str(), "bt");
  if (status != LUA_OK) {
    print_error(L, status);
    rc = 1;
  } else {
    luaV_setcounting(stats);
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(int(budget));
    long long slices = 0;
    uint64_t counted = 0;
    for (;;) {
      lua_cpu_prepare_for_slice();
      lua_cpu_prepare_for_resume();
      status = lua_resume(L, nullptr, 0);
      slices++;
      if (stats) {
        uint64_t n = luaV_instructioncount();
        std::printf("slice: %lld cycles: %" PRIu32 " instructions: %" PRIu64 "\n", slices,
                    uint32_t(cpu_cycles_slice), n - counted);
        counted = n;
      }
      if (status != LUA_YIELD || slices == max_slices) break;
    }
    lua_cpu_prepare_for_slice();
    if (status != LUA_OK && status != LUA_YIELD) {
      print_error(L, status);
      rc = 1;
    }
    if (stats)
      std::printf("cycles: %" PRIu32 " slices: %lld instructions: %" PRIu64 "\n",
                  uint32_t(lua_get_cpu_cycles()), slices, luaV_instructioncount());
    luaV_setcounting(false);
  }
  std::fflush(stdout);
  lua_close(L);
  if (alloc.raw != 0 || alloc.blocks != 0) {
    std::fprintf(stderr, "vmtool: %lld bytes in %lld blocks not freed\n", alloc.raw, alloc.blocks);
    rc = 3;
  }
  return rc;
}
