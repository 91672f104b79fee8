// The base library: its opener and the functions of it that carts never
// see (collectgarbage, dofile, error, loadfile, load, pcall, xpcall,
// print, tonumber). The rest of its list is the core's own (vlualib.h).
//
// What holds here:
//   - integer arguments are the floor of the number (luaL_checkinteger),
//     integer results are pushed through lua_pushinteger and so wrap past
//     32,767; nothing rounds;
//   - dofile, pcall and xpcall call with a continuation, so the code they
//     run may yield (the budget's forced yield included) and they finish
//     in the continuation after a resume; print's tostring calls and
//     load's reader run without one and so cannot yield;
//   - every chunk read from a file by name may be text or binary
//     (VS_STDLIB_FILE_MODE); load's default mode is the same.
// Errors unwind with longjmp through these frames: nothing here owns an
// object with a destructor.
#include <cstdio>
#include <cstring>

#include "vlualib.h"
#include "vorn5_fixmath.h"
#include "vs_stdlib.h"

// ---- collectgarbage ----

int luaB_collectgarbage(lua_State *L) {
  static const char *const options[] = {"stop",     "restart",      "collect",     "count",
                                        "step",     "setpause",     "setstepmul",  "setmajorinc",
                                        "isrunning", "generational", "incremental", nullptr};
  // The lua_gc code of each option, in the order of the names.
  static const int codes[] = {LUA_GCSTOP,       LUA_GCRESTART,     LUA_GCCOLLECT,   LUA_GCCOUNT,
                              LUA_GCSTEP,       LUA_GCSETPAUSE,    LUA_GCSETSTEPMUL, LUA_GCSETMAJORINC,
                              LUA_GCISRUNNING,  LUA_GCGEN,         LUA_GCINC};
  const int code = codes[luaL_checkoption(L, 1, "collect", options)];
  const int argument = luaL_optint(L, 2, 0);
  const int answer = lua_gc(L, code, argument);
  if (code == LUA_GCCOUNT) {
    // Kilobytes with the remaining bytes as the fraction (b / 1024 is
    // b * 64 in 16.16), then the remaining bytes.
    const int rest = lua_gc(L, LUA_GCCOUNTB, 0);
    lua_pushnumber(L, lua_Number((uint32_t(answer) << 16) + uint32_t(rest) * 64u));
    lua_pushinteger(L, rest);
    return 2;
  }
  if (code == LUA_GCSTEP || code == LUA_GCISRUNNING)
    lua_pushboolean(L, answer);
  else
    lua_pushinteger(L, answer);
  return 1;
}

namespace {

// ---- errors and protected calls ----

int luaB_error(lua_State *L) {
  const int level = luaL_optint(L, 2, 1);
  lua_settop(L, 1);
  if (level > 0 && lua_isstring(L, 1)) {
    luaL_where(L, level);  // "source:line: " of that level, or ""
    lua_insert(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// Slot 1 becomes the outcome of the protected call below it; the results
// (or the error value) follow. A yield that came back counts as success.
int give_outcome(lua_State *L, bool success) {
  if (!lua_checkstack(L, 1)) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "stack overflow");
    return 2;
  }
  lua_pushboolean(L, success);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// Where pcall and xpcall go on after a yield inside their call, or after
// an error that a resume carried back to them.
int protected_call_resumed(lua_State *L) {
  int context = 0;
  return give_outcome(L, lua_getctx(L, &context) == LUA_YIELD);
}

int luaB_pcall(lua_State *L) {
  luaL_checkany(L, 1);
  lua_pushnil(L);  // the outcome's slot, below the function
  lua_insert(L, 1);
  const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, protected_call_resumed);
  return give_outcome(L, status == LUA_OK);
}

int luaB_xpcall(lua_State *L) {
  const int given = lua_gettop(L);
  luaL_argcheck(L, given >= 2, 2, "value expected");
  // The handler goes below the function; its slot then takes the outcome.
  lua_pushvalue(L, 1);
  lua_copy(L, 2, 1);
  lua_replace(L, 2);
  const int status = lua_pcallk(L, given - 2, LUA_MULTRET, 1, 0, protected_call_resumed);
  return give_outcome(L, status == LUA_OK);
}

// ---- loading ----

// The end of load and loadfile: the chunk, its first upvalue set to the
// environment argument at env_slot when there is one (0: none); or nil
// and the message.
int loaded_chunk(lua_State *L, int status, int env_slot) {
  if (status != LUA_OK) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (env_slot != 0) {
    lua_pushvalue(L, env_slot);
    if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);  // a chunk without upvalues drops it
  }
  return 1;
}

// The slot where load keeps the reader's latest piece, so that the
// collector leaves it while the loader reads it.
constexpr int kPieceSlot = 5;

const char *next_piece(lua_State *L, void *, size_t *size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  lua_replace(L, kPieceSlot);
  return lua_tolstring(L, kPieceSlot, size);
}

int luaB_load(lua_State *L) {
  size_t length = 0;
  const char *text = lua_tolstring(L, 1, &length);
  const char *mode = luaL_optstring(L, 3, VS_STDLIB_FILE_MODE);
  const int env_slot = lua_isnone(L, 4) ? 0 : 4;
  int status;
  if (text != nullptr) {
    const char *name = luaL_optstring(L, 2, text);
    status = luaL_loadbufferx(L, text, length, name, mode);
  } else {
    const char *name = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, kPieceSlot);
    status = lua_load(L, next_piece, nullptr, name, mode);
  }
  return loaded_chunk(L, status, env_slot);
}

int luaB_loadfile(lua_State *L) {
  const char *file = luaL_optstring(L, 1, nullptr);
  const char *mode = luaL_optstring(L, 2, VS_STDLIB_FILE_MODE);
  const int env_slot = lua_isnone(L, 3) ? 0 : 3;
  return loaded_chunk(L, luaL_loadfilex(L, file, mode), env_slot);
}

// Every value above the file name is a result of the chunk.
int chunk_results(lua_State *L) { return lua_gettop(L) - 1; }

int luaB_dofile(lua_State *L) {
  const char *file = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, file, VS_STDLIB_FILE_MODE) != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, chunk_results);
  return chunk_results(L);
}

// ---- print and tonumber ----

int luaB_print(lua_State *L) {
  const int count = lua_gettop(L);
  lua_getglobal(L, "tostring");
  const int tostring_slot = count + 1;
  for (int k = 1; k <= count; k++) {
    lua_pushvalue(L, tostring_slot);
    lua_pushvalue(L, k);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    if (text == nullptr) luaL_error(L, "'tostring' must return a string to 'print'");
    if (k > 1) std::fputc('\t', stdout);
    std::fwrite(text, 1, length, stdout);
    lua_pop(L, 1);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

bool is_blank(char c) { return c != '\0' && std::strchr(" \f\n\r\t\v", c) != nullptr; }

// The value of a digit or letter (a or A is 10 ... z or Z is 35); 99 for
// any other byte.
int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The whole number that text[0 .. length) spells in base, blanks around
// it and a sign allowed, in 32-bit wrapping arithmetic; false when the
// text is anything else.
bool read_in_base(const char *text, size_t length, int base, uint32_t *out) {
  const char *p = text;
  const char *end = text + length;
  while (p < end && is_blank(*p)) p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end || digit_value((unsigned char)*p) >= 36) return false;  // no digit at all
  uint32_t n = 0;
  for (; p < end; p++) {
    const int d = digit_value((unsigned char)*p);
    if (d >= base) break;
    n = n * uint32_t(base) + uint32_t(d);
  }
  while (p < end && is_blank(*p)) p++;
  if (p != end) return false;
  *out = negative ? 0u - n : n;
  return true;
}

int luaB_tonumber(lua_State *L) {
  if (lua_isnoneornil(L, 2)) {
    int converted = 0;
    const lua_Number n = lua_tonumberx(L, 1, &converted);
    if (converted) {
      lua_pushnumber(L, n);
      return 1;
    }
    luaL_checkany(L, 1);  // an absent value is an error, anything else nil
    lua_pushnil(L);
    return 1;
  }
  const int base = luaL_checkint(L, 2);
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);  // a number stands for its text
  luaL_argcheck(L, base >= 2 && base <= 36, 2, "base out of range");
  uint32_t n = 0;
  if (read_in_base(text, length, base, &n))
    lua_pushinteger(L, lua_Integer(int32_t(n)));
  else
    lua_pushnil(L);
  return 1;
}

// In the order of the library's list; all but nine are the core's own.
const luaL_Reg base_funcs[] = {
    {"assert", luaB_assert},       {"collectgarbage", luaB_collectgarbage}, {"dofile", luaB_dofile},
    {"error", luaB_error},         {"getmetatable", luaB_getmetatable},     {"ipairs", luaB_ipairs},
    {"loadfile", luaB_loadfile},   {"load", luaB_load},                     {"next", luaB_next},
    {"pairs", luaB_pairs},         {"pcall", luaB_pcall},                   {"print", luaB_print},
    {"rawequal", luaB_rawequal},   {"rawlen", luaB_rawlen},                 {"rawget", luaB_rawget},
    {"rawset", luaB_rawset},       {"select", luaB_select},                 {"setmetatable", luaB_setmetatable},
    {"tonumber", luaB_tonumber},   {"tostring", luaB_tostring},             {"type", luaB_type},
    {"xpcall", luaB_xpcall},       {nullptr, nullptr},
};

}  // namespace

int luaopen_base(lua_State *L) {
  lua_pushglobaltable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "_G");
  luaL_setfuncs(L, base_funcs, 0);
  lua_pushliteral(L, "Lua 5.2");
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
