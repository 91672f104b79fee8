// The console's messages in their plain form, until the error reports map
// lines to code tabs and the print engine draws text: a message goes to
// standard output in exec mode while no program runs, else it only moves the
// print cursor; a report prints the script's message alone.
#include <cstdio>

#include "vlauxlib.h"
#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "vorn5_report.h"
#include "vorn5_runtime.h"

void vorn_print_col(const char *text, int) {
  const vorn5_cart_state &cs = pstate.cart_state;
  if (pstate.exec_mode && (cs.machine_mode == 0 || app.export_mode)) {
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return;
  }
  cursor_cr();
}

void vorn_print(const char *text) { vorn_print_col(text, 6); }

void vorn_print_2_col(const char *format, int a, int b, int colour) {
  std::snprintf(global_str, sizeof global_str, format, a, b);
  vorn_print_col(global_str, colour);
}

void vorn_print_2(const char *format, int a, int b) { vorn_print_2_col(format, a, b, 6); }

namespace {

// The message on top of L as text; a value that is no string or number is
// named by its type. Converting a number allocates, so it runs protected.
int print_top_body(lua_State *L) {
  const int t = lua_type(L, 2);
  if (t == LUA_TSTRING || t == LUA_TNUMBER)
    vorn_print_col(lua_tostring(L, 2), 6);
  else
    vorn_print_col(lua_pushfstring(L, "(error object is a %s value)", lua_typename(L, t)), 6);
  return 0;
}

void print_top(lua_State *L) {
  if (!L || !lua_checkstack(L, 2)) return;
  lua_pushvalue(L, -1);
  if (luaL_hostcall(L, print_top_body, nullptr, 1) != LUA_OK) lua_pop(L, 1);
}

}  // namespace

void report_syntax_error(lua_State *L, int) {
  vorn5_run_failures++;
  print_top(L);
}

void report_runtime_error(lua_State *L) {
  vorn5_run_failures++;
  print_top(L);
}
