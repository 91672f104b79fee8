// Fuzz target of the string library's pattern functions and format: one
// input is an operation byte and up to three pieces split by 0xff bytes
// (subject, pattern or format, replacement), run in a fresh state with a
// memory cap through find, match, gmatch, gsub (string, table or function
// replacement) or format. Errors are fine; a crash, a sanitizer report or
// an input that runs on (each call is bounded by the matcher's step
// budget) is a fault.
//
// Built two ways:
//  * fuzz_strlib: the loop driver of fuzz_driver.h (the CTest run, a few
//    seconds, also under the sanitizers). Its seeds come from the string
//    literals of the .lua files it is given:
//      fuzz_strlib [-seconds N] [-runs N] [-seed S] [-save FILE] FILE_OR_FOLDER...
//  * fuzz_strlib_libfuzzer (a clang build with -DVORN5_FUZZ=ON):
//    LLVMFuzzerTestOneInput for libFuzzer (`make fuzz-strlib`).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "vlauxlib.h"
#include "vs_stdlib.h"

namespace {

struct Input {
  unsigned op = 0;
  std::string piece[3];
};

Input split(const uint8_t *data, size_t size) {
  Input in;
  if (size == 0) return in;
  in.op = data[0];
  int k = 0;
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0xff && k < 2) {
      k++;
      continue;
    }
    in.piece[k].push_back(char(data[i]));
  }
  return in;
}

int replace_with_length(lua_State *L) {
  size_t n = 0;
  luaL_tolstring(L, 1, &n);
  if (n % 3 == 0) return 0;  // nil: the match stays
  lua_pushinteger(L, lua_Integer(n));
  return 1;
}

// Runs the operation with the pieces; its arguments are on the stack.
int body(lua_State *L) {
  const Input *in = static_cast<const Input *>(lua_touserdata(L, 1));
  luaL_requiref(L, "string", luaopen_string, 1);
  const int lib = lua_gettop(L);
  static const char *const names[] = {"find", "match", "gmatch", "gsub", "format"};
  const unsigned which = in->op % 5;
  lua_getfield(L, lib, names[which]);
  const std::string &a = in->piece[0], &b = in->piece[1], &c = in->piece[2];
  if (which == 4) {  // format: the pattern piece is the format, then mixed values
    lua_pushlstring(L, b.data(), b.size());
    lua_pushlstring(L, a.data(), a.size());
    lua_pushnumber(L, lua_Number(0x7fffffff - int32_t(in->op * 4099u)));
    lua_pushlstring(L, c.data(), c.size());
    lua_pushinteger(L, lua_Integer(in->op));
    lua_pushnumber(L, lua_Number(int32_t(in->op * 0x01010101u)));
    lua_call(L, 5, 1);
    return 0;
  }
  lua_pushlstring(L, a.data(), a.size());
  lua_pushlstring(L, b.data(), b.size());
  if (which == 3) {
    switch ((in->op / 5) % 3) {
      case 0: lua_pushlstring(L, c.data(), c.size()); break;
      case 1:
        lua_createtable(L, 0, 1);
        lua_pushlstring(L, c.data(), c.size());
        lua_setfield(L, -2, "a");
        break;
      default: lua_pushcfunction(L, replace_with_length); break;
    }
    lua_pushinteger(L, lua_Integer(in->op / 15) - 4);  // the maximum, sometimes negative
    lua_call(L, 4, 2);
    return 0;
  }
  if (which == 2) {
    lua_call(L, 2, 1);
    for (int k = 0; k < 64; k++) {  // a bounded walk of the iterator
      lua_pushvalue(L, -1);
      lua_call(L, 0, 1);
      const bool done = lua_isnil(L, -1);
      lua_pop(L, 1);
      if (done) break;
    }
    return 0;
  }
  lua_pushinteger(L, lua_Integer(int8_t(in->op)) / 8);  // init, negative too
  lua_pushboolean(L, (in->op & 0x80) != 0);             // find's plain flag
  lua_call(L, 4, LUA_MULTRET);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in = split(data, size);
  vs_fuzz::Capped cap;
  lua_State *L = lua_newstate(vs_fuzz::Capped::fn, &cap);
  if (L == nullptr) return 0;
  luaL_hostcall(L, body, &in);
  lua_close(L);
  return 0;
}

#ifndef VORN5_LIBFUZZER

#include <cstdio>

#include "test_globals.h"

namespace {

// Inputs made of the double-quoted literals of a source: each literal in
// turn as the pattern, with its neighbours as subject and replacement,
// under every operation.
void add_seed(const std::string &path, std::vector<std::string> *seeds) {
  std::string text;
  if (!vs_test::read_file(path.c_str(), &text)) return;
  std::vector<std::string> literals;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '"') continue;
    std::string lit;
    size_t j = i + 1;
    for (; j < text.size() && text[j] != '"' && text[j] != '\n'; j++) lit.push_back(text[j]);
    literals.push_back(lit);
    i = j;
  }
  for (size_t k = 0; k + 2 < literals.size(); k++) {
    std::string s(1, char(k * 7));
    s += literals[k + 1] + "\xff" + literals[k] + "\xff" + literals[k + 2];
    seeds->push_back(s);
  }
}

const char *const kPieces[] = {"%",  "(",  ")",   "[",   "]",  "^",  "$",  "*",   "+",   "-",  "?",
                               ".",  "%b", "%f[", "%1",  "%2", "%a", "%d", "%w",  "\xff", "\x80", "\x1e",
                               "%0", "()", "[^",  "a-z", "%%", "%s", "%5.2f", "%q", "%-+ #0", "%99.99"};

std::string mutate(std::mt19937 &rng, const std::vector<std::string> &seeds) {
  std::string s = seeds[rng() % seeds.size()];
  const int rounds = 1 + int(rng() % 6);
  for (int r = 0; r < rounds; r++) vs_fuzz::basic_edit(rng, &s, kPieces, sizeof kPieces / sizeof kPieces[0]);
  if (rng() % 8 == 0 && !s.empty()) s[0] = char(rng());  // another operation
  return s;
}

}  // namespace

int main(int argc, char **argv) { return vs_fuzz::run_main("fuzz_strlib", argc, argv, add_seed, mutate); }

#endif
