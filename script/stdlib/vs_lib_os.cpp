// The os library: the C library's clock, time, date, environment, file and
// process calls, for a host that opens the libraries (no cart state and
// nothing in the player does).
//
// Invariants:
//   - A time is carried in a number's raw 32 bits: the low 32 bits of the
//     C time value go out as the raw number (so a script sees seconds /
//     65536), and a time argument's raw value, sign-extended, is the C
//     time value again.
//   - Seconds measured as doubles (clock, difftime) go out through
//     vs_math_fixed: truncated to 1/65536, saturated past the number range.
//   - Failures of the C library come back as results (nil, message, error
//     number), never as errors. A name or command holding a zero byte
//     cannot be handed over as given, so it fails with EINVAL instead of
//     reaching the C library cut short.
//   - The process stays in the "C" locale: setlocale answers for it and
//     changes nothing.
//   - Errors unwind with longjmp through these frames: nothing here owns
//     an object with a destructor.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "vorn5_fixmath.h"
#include "vs_stdlib.h"

namespace {

// The conversion letters date accepts after '%', each one strftime
// conversion.
constexpr char kDateLetters[] = "aAbBcdHIjmMpSUwWxXyYz%";
constexpr size_t kConversionRoom = 200;  // bytes one conversion may give

time_t time_arg(lua_State *L, int arg) { return time_t(luaL_checknumber(L, arg)); }

void push_time(lua_State *L, time_t t) { lua_pushnumber(L, fx_wrap(uint32_t(uint64_t(t)))); }

// The text argument at arg, or null when it holds a zero byte (which the C
// library would take as its end).
const char *whole_text(lua_State *L, int arg) {
  size_t len = 0;
  const char *text = luaL_checklstring(L, arg, &len);
  return std::strlen(text) == len ? text : nullptr;
}

int os_clock(lua_State *L) {
  lua_pushnumber(L, vs_math_fixed(double(std::clock()) / double(CLOCKS_PER_SEC)));
  return 1;
}

void set_int_field(lua_State *L, const char *key, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

void push_date_table(lua_State *L, const struct tm &parts) {
  lua_createtable(L, 0, 9);
  set_int_field(L, "sec", parts.tm_sec);
  set_int_field(L, "min", parts.tm_min);
  set_int_field(L, "hour", parts.tm_hour);
  set_int_field(L, "day", parts.tm_mday);
  set_int_field(L, "month", parts.tm_mon + 1);
  set_int_field(L, "year", parts.tm_year + 1900);
  set_int_field(L, "wday", parts.tm_wday + 1);
  set_int_field(L, "yday", parts.tm_yday + 1);
  if (parts.tm_isdst >= 0) {  // left out when the C library does not know
    lua_pushboolean(L, parts.tm_isdst);
    lua_setfield(L, -2, "isdst");
  }
}

// date(format, time): "!" first for UTC; "*t" for the table; otherwise the
// format copied with each '%' and its letter converted by strftime alone.
int os_date(lua_State *L) {
  size_t len = 0;
  const char *at = luaL_optlstring(L, 1, "%c", &len);
  const char *const end = at + len;
  const time_t t = lua_isnoneornil(L, 2) ? std::time(nullptr) : time_arg(L, 2);
  const bool utc = at < end && *at == '!';
  if (utc) at++;
  const struct tm *converted = utc ? std::gmtime(&t) : std::localtime(&t);
  if (converted == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  const struct tm parts = *converted;  // the C library's copy is shared
  if (end - at == 2 && at[0] == '*' && at[1] == 't') {
    push_date_table(L, parts);
    return 1;
  }
  luaL_Buffer out;
  luaL_buffinit(L, &out);
  for (; at < end; at++) {
    if (*at != '%') {
      luaL_addchar(&out, *at);
      continue;
    }
    const char letter = at + 1 < end ? at[1] : '\0';
    if (letter == '\0' || std::strchr(kDateLetters, letter) == nullptr)
      luaL_argerror(L, 1, lua_pushfstring(L, "invalid conversion specifier '%%%s'", at + 1));
    const char conversion[3] = {'%', letter, '\0'};
    char *room = luaL_prepbuffsize(&out, kConversionRoom);
    luaL_addsize(&out, std::strftime(room, kConversionRoom, conversion, &parts));
    at++;
  }
  luaL_pushresult(&out);
  return 1;
}

int os_difftime(lua_State *L) {
  const time_t later = time_arg(L, 1);
  const time_t earlier = lua_isnoneornil(L, 2) ? 0 : time_arg(L, 2);
  lua_pushnumber(L, vs_math_fixed(std::difftime(later, earlier)));
  return 1;
}

// execute(): whether a shell exists; execute(command): the C library's
// system on it (running a command is this function's whole job).
int os_execute(lua_State *L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, std::system(nullptr) != 0);
    return 1;
  }
  const char *command = whole_text(L, 1);
  if (command == nullptr) {
    errno = EINVAL;
    return luaL_execresult(L, -1);
  }
  return luaL_execresult(L, std::system(command));
}

// exit(code, close): true is success, false failure, a number its whole
// part, none success; the state is closed first when close is true.
int os_exit(lua_State *L) {
  int code = EXIT_SUCCESS;
  if (lua_isboolean(L, 1))
    code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else
    code = int(luaL_optinteger(L, 1, EXIT_SUCCESS));
  if (lua_toboolean(L, 2)) lua_close(L);
  std::exit(code);
}

int os_getenv(lua_State *L) {
  const char *name = whole_text(L, 1);
  lua_pushstring(L, name != nullptr ? std::getenv(name) : nullptr);  // nil when unset
  return 1;
}

int os_remove(lua_State *L) {
  const char *name = whole_text(L, 1);
  if (name == nullptr) {
    errno = EINVAL;
    return luaL_fileresult(L, 0, lua_tostring(L, 1));
  }
  return luaL_fileresult(L, std::remove(name) == 0, name);
}

int os_rename(lua_State *L) {
  const char *from = whole_text(L, 1);
  const char *to = whole_text(L, 2);
  if (from == nullptr || to == nullptr) {
    errno = EINVAL;
    return luaL_fileresult(L, 0, nullptr);
  }
  return luaL_fileresult(L, std::rename(from, to) == 0, nullptr);
}

// setlocale(locale, category): a query answers "C"; "C" and "POSIX" are
// the locale already in force; any other name is one the process lacks.
int os_setlocale(lua_State *L) {
  static const char *const categories[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
  size_t len = 0;
  const char *locale = luaL_optlstring(L, 1, nullptr, &len);
  luaL_checkoption(L, 2, "all", categories);
  const bool in_force = locale == nullptr || (len == 1 && locale[0] == 'C') ||
                        (len == 5 && std::memcmp(locale, "POSIX", 5) == 0);
  lua_pushstring(L, in_force ? "C" : nullptr);
  return 1;
}

// A field of a date table as a whole number; a field that is absent (or
// not a number) takes its default, or raises when it has none.
// The table is argument 1.
int date_field(lua_State *L, const char *key, int fallback, bool required) {
  lua_getfield(L, 1, key);
  int isnum = 0;
  const lua_Integer v = lua_tointegerx(L, -1, &isnum);
  lua_pop(L, 1);
  if (isnum) return int(v);
  if (required) luaL_error(L, "field '%s' missing in date table", key);
  return fallback;
}

// time(): now; time(table): the table's local date through mktime.
int os_time(lua_State *L) {
  time_t t;
  if (lua_isnoneornil(L, 1)) {
    t = std::time(nullptr);
  } else {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    struct tm parts;
    std::memset(&parts, 0, sizeof parts);
    parts.tm_sec = date_field(L, "sec", 0, false);
    parts.tm_min = date_field(L, "min", 0, false);
    parts.tm_hour = date_field(L, "hour", 12, false);
    parts.tm_mday = date_field(L, "day", 0, true);
    parts.tm_mon = date_field(L, "month", 0, true) - 1;
    parts.tm_year = date_field(L, "year", 0, true) - 1900;
    lua_getfield(L, 1, "isdst");
    parts.tm_isdst = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    t = std::mktime(&parts);
  }
  if (t == time_t(-1))
    lua_pushnil(L);
  else
    push_time(L, t);
  return 1;
}

int os_tmpname(lua_State *L) {
  char name[] = "/tmp/lua_XXXXXX";
  const int fd = mkstemp(name);
  if (fd == -1) return luaL_error(L, "unable to generate a unique filename");
  close(fd);
  lua_pushstring(L, name);
  return 1;
}

// Several entries a line, in the order of the table.
const luaL_Reg syslib[] = {
    {"clock", os_clock},   {"date", os_date},         {"difftime", os_difftime}, {"execute", os_execute},
    {"exit", os_exit},     {"getenv", os_getenv},     {"remove", os_remove},     {"rename", os_rename},
    {"setlocale", os_setlocale}, {"time", os_time},   {"tmpname", os_tmpname},   {nullptr, nullptr},
};

}  // namespace

int luaopen_os(lua_State *L) {
  luaL_newlib(L, syslib);
  return 1;
}
