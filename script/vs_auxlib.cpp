// The auxiliary library: what C functions build on top of the C API.
//
// Everything here goes through the C API; nothing reaches into the core's
// records. The pieces:
//   - positions: `luaL_where` names the script function at a level by
//     "source:line: " and stores that line in `vorn5_runtime_line`, which
//     the console's error report reads; `luaL_error` and `luaL_argerror`
//     raise through it, so every library error carries the position of
//     the script code that called the failing C function;
//   - naming a function for messages and tracebacks: the calling
//     instruction names it when it can (`lua_getinfo` "n"); a C function
//     called from C is looked up among the globals, two tables deep
//     (`pushglobalfuncname`, `findfield`);
//   - argument checks: each reads through one numeric or text reader and
//     fails through `luaL_argerror`; integers are the integer part (floor)
//     of the 16.16 number, integer defaults plain integers returned as
//     they are;
//   - tables found or made by name in a holder (`named_table`), which
//     metatables by type name and the registry's "_LOADED" and "_PRELOAD"
//     share;
//   - tracebacks, value texts, references, loaders, the result helpers of
//     library functions, states and string buffers.
// Numbers handed to the formatter for "%d" and "%f" are 16.16 values, so
// lines and argument numbers go through fx_from_int.
// Errors unwind with longjmp through these frames, so nothing here owns an
// object with a destructor.
#include "vlauxlib.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vorn5_fixmath.h"

namespace {

// ---- naming functions ----

// The line of the script function at level, 0 when there is none (no such
// level, a C function, or no line information).
int line_at_level(lua_State *L, int level, lua_Debug *info) {
  if (!lua_getstack(L, level, info)) return 0;
  lua_getinfo(L, "Sl", info);
  return info->currentline > 0 ? info->currentline : 0;
}

// Looks through the table on top of the stack for a string key whose value
// is raw-equal to the value at `wanted` (an absolute index), `depth`
// tables deep. On success the name (nested keys joined by ".") is left
// pushed above the table and 1 returned; else the stack is as it was.
int findfield(lua_State *L, int wanted, int depth) {
  if (depth <= 0 || !lua_istable(L, -1)) return 0;
  const int table = lua_gettop(L);
  const int key = table + 1;
  const int value = table + 2;
  lua_pushnil(L);
  while (lua_next(L, table)) {
    if (lua_type(L, key) == LUA_TSTRING) {
      if (lua_rawequal(L, wanted, value)) {
        lua_settop(L, key);  // the key is the name
        return 1;
      }
      if (findfield(L, wanted, depth - 1)) {  // the inner name lies above the value
        lua_pushfstring(L, "%s.%s", lua_tostring(L, key), lua_tostring(L, -1));
        lua_replace(L, key);
        lua_settop(L, key);
        return 1;
      }
    }
    lua_settop(L, key);  // the key stays for the next step
  }
  return 0;
}

// Pushes the global name of the function of `info` ("name" or
// "table.name") and returns 1; else leaves the stack as it was and
// returns 0.
int pushglobalfuncname(lua_State *L, lua_Debug *info) {
  const int base = lua_gettop(L);
  const int fn = base + 1;
  lua_getinfo(L, "f", info);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const bool found = findfield(L, fn, 2) != 0;
  if (found) lua_replace(L, fn);  // the name takes the function's place
  lua_settop(L, found ? fn : base);
  return found ? 1 : 0;
}

// The name of the function of `info` for a message: as its call names it,
// else its global name (left pushed), else "?".
const char *name_for_message(lua_State *L, lua_Debug *info) {
  if (info->name != nullptr) return info->name;
  return pushglobalfuncname(L, info) ? lua_tostring(L, -1) : "?";
}

[[noreturn]] void wrong_type(lua_State *L, int arg, const char *expected) {
  const char *got = luaL_typename(L, arg);
  luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", expected, got));
}

// ---- tables by name ----

// Pushes holder[name] when it is a table, or else a new empty table stored
// there; with `any_value`, any value but nil counts as present. True when
// it was present.
bool named_table(lua_State *L, int holder, const char *name, bool any_value) {
  const int at = lua_absindex(L, holder);
  lua_getfield(L, at, name);
  const int kind = lua_type(L, -1);
  if (kind == LUA_TTABLE || (any_value && kind != LUA_TNIL)) return true;
  lua_pop(L, 1);
  lua_createtable(L, 0, 0);
  lua_pushvalue(L, -1);
  lua_setfield(L, at, name);
  return false;
}

}  // namespace

// ---- positions and errors ----

void luaL_where(lua_State *L, int level) {
  lua_Debug info;
  const int line = line_at_level(L, level, &info);
  if (line > 0) vorn5_runtime_line = line;
  // Without a line the format is empty and the arguments go unread.
  lua_pushfstring(L, line > 0 ? "%s:%d: " : "", info.short_src, fx_from_int(line));
}

int luaL_error(lua_State *L, const char *format, ...) {
  luaL_where(L, 1);
  va_list args;
  va_start(args, format);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  lua_error(L);
}

int luaL_argerror(lua_State *L, int arg, const char *reason) {
  lua_Debug info;
  const bool has_record = lua_getstack(L, 0, &info) != 0;
  if (!has_record) luaL_error(L, "bad argument #%d (%s)", fx_from_int(arg), reason);
  lua_getinfo(L, "n", &info);
  const bool method = std::strcmp(info.namewhat, "method") == 0;
  const int shown = method ? arg - 1 : arg;  // self is no counted argument
  if (method && shown == 0) luaL_error(L, "calling '%s' on bad self (%s)", info.name, reason);
  const char *who = name_for_message(L, &info);
  luaL_error(L, "bad argument #%d to '%s' (%s)", fx_from_int(shown), who, reason);
}

// ---- argument checks ----

void luaL_checkany(lua_State *L, int arg) {
  if (lua_type(L, arg) == LUA_TNONE) luaL_argerror(L, arg, "value expected");
}

void luaL_checktype(lua_State *L, int arg, int kind) {
  if (lua_type(L, arg) != kind) wrong_type(L, arg, lua_typename(L, kind));
}

lua_Number luaL_checknumber(lua_State *L, int arg) {
  int ok = 0;
  const lua_Number raw = lua_tonumberx(L, arg, &ok);
  if (!ok) wrong_type(L, arg, lua_typename(L, LUA_TNUMBER));
  return raw;
}

lua_Number luaL_optnumber(lua_State *L, int arg, lua_Number def) {
  return lua_isnoneornil(L, arg) ? def : luaL_checknumber(L, arg);
}

// The integer forms read the number and keep its integer part.
lua_Integer luaL_checkinteger(lua_State *L, int arg) {
  return lua_Integer(fx_to_int(luaL_checknumber(L, arg)));
}

lua_Integer luaL_optinteger(lua_State *L, int arg, lua_Integer def) {
  return lua_isnoneornil(L, arg) ? def : luaL_checkinteger(L, arg);
}

lua_Unsigned luaL_checkunsigned(lua_State *L, int arg) {
  return lua_Unsigned(uint32_t(fx_to_int(luaL_checknumber(L, arg))));
}

lua_Unsigned luaL_optunsigned(lua_State *L, int arg, lua_Unsigned def) {
  return lua_isnoneornil(L, arg) ? def : luaL_checkunsigned(L, arg);
}

const char *luaL_checklstring(lua_State *L, int arg, size_t *len) {
  const char *text = lua_tolstring(L, arg, len);  // a number becomes its text in its slot
  if (text == nullptr) wrong_type(L, arg, lua_typename(L, LUA_TSTRING));
  return text;
}

const char *luaL_optlstring(lua_State *L, int arg, const char *def, size_t *len) {
  if (!lua_isnoneornil(L, arg)) return luaL_checklstring(L, arg, len);
  if (len != nullptr) *len = def != nullptr ? std::strlen(def) : 0;
  return def;
}

int luaL_checkoption(lua_State *L, int arg, const char *def, const char *const names[]) {
  const char *word = def != nullptr ? luaL_optlstring(L, arg, def, nullptr) : luaL_checklstring(L, arg, nullptr);
  for (int k = 0; names[k] != nullptr; k++)
    if (std::strcmp(names[k], word) == 0) return k;
  luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", word));
}

void luaL_checkstack(lua_State *L, int space, const char *what) {
  if (!lua_checkstack(L, space + LUA_MINSTACK))
    luaL_error(L, what != nullptr ? "stack overflow (%s)" : "stack overflow", what);
}

void *luaL_testudata(lua_State *L, int arg, const char *type_name) {
  // Only a full userdata can carry a metatable of its own.
  if (lua_type(L, arg) != LUA_TUSERDATA || !lua_getmetatable(L, arg)) return nullptr;
  lua_getfield(L, LUA_REGISTRYINDEX, type_name);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same ? lua_touserdata(L, arg) : nullptr;
}

void *luaL_checkudata(lua_State *L, int arg, const char *type_name) {
  void *block = luaL_testudata(L, arg, type_name);
  if (block == nullptr) wrong_type(L, arg, type_name);
  return block;
}

void luaL_checkversion_(lua_State *L, int version) {
  const lua_Number *core = lua_version(L);
  if (core != lua_version(nullptr)) luaL_error(L, "multiple Lua VMs detected");
  const lua_Number wanted = fx_from_int(version);
  if (*core != wanted) luaL_error(L, "version mismatch: app. needs %f, Lua core provides %f", wanted, *core);
}

// ---- metatables ----

int luaL_newmetatable(lua_State *L, const char *type_name) {
  // One made before stays (pushed), whatever it is.
  return named_table(L, LUA_REGISTRYINDEX, type_name, true) ? 0 : 1;
}

void luaL_setmetatable(lua_State *L, const char *type_name) {
  lua_getfield(L, LUA_REGISTRYINDEX, type_name);
  lua_setmetatable(L, -2);
}

int luaL_getmetafield(lua_State *L, int index, const char *field) {
  if (!lua_getmetatable(L, index)) return 0;
  const int mt = lua_gettop(L);
  lua_pushstring(L, field);
  lua_rawget(L, mt);
  const bool present = lua_type(L, -1) != LUA_TNIL;
  if (present)
    lua_replace(L, mt);  // the field alone stays
  else
    lua_settop(L, mt - 1);
  return present ? 1 : 0;
}

int luaL_callmeta(lua_State *L, int index, const char *field) {
  const int self = lua_absindex(L, index);
  if (!luaL_getmetafield(L, self, field)) return 0;
  lua_pushvalue(L, self);
  lua_call(L, 1, 1);
  return 1;
}

// ---- values ----

int luaL_len(lua_State *L, int index) {
  lua_len(L, index);
  int ok = 0;
  const lua_Integer n = lua_tointegerx(L, -1, &ok);
  if (!ok) luaL_error(L, "object length is not a number");
  lua_pop(L, 1);
  return int(n);
}

const char *luaL_tolstring(lua_State *L, int index, size_t *len) {
  if (luaL_callmeta(L, index, "__tostring")) return lua_tolstring(L, -1, len);
  switch (const int kind = lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: lua_pushvalue(L, index); break;
    case LUA_TNIL:
    case LUA_TBOOLEAN: {
      static const char *const words[] = {"nil", "false", "true"};
      lua_pushstring(L, words[kind == LUA_TNIL ? 0 : 1 + lua_toboolean(L, index)]);
      break;
    }
    default: lua_pushfstring(L, "%s: %p", lua_typename(L, kind), lua_topointer(L, index));
  }
  return lua_tolstring(L, -1, len);
}

const char *luaL_gsub(lua_State *L, const char *text, const char *pattern, const char *replacement) {
  luaL_Buffer out;
  luaL_buffinit(L, &out);
  const size_t plen = std::strlen(pattern);
  const char *rest = text;
  if (plen > 0) {  // an empty pattern occurs nowhere
    for (const char *hit; (hit = std::strstr(rest, pattern)) != nullptr; rest = hit + plen) {
      luaL_addlstring(&out, rest, size_t(hit - rest));
      luaL_addlstring(&out, replacement, std::strlen(replacement));
    }
  }
  luaL_addlstring(&out, rest, std::strlen(rest));
  luaL_pushresult(&out);
  return lua_tolstring(L, -1, nullptr);
}

int luaL_getsubtable(lua_State *L, int index, const char *field) { return named_table(L, index, field, false) ? 1 : 0; }

void luaL_requiref(lua_State *L, const char *name, lua_CFunction opener, int as_global) {
  lua_pushcclosure(L, opener, 0);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  const int module = lua_gettop(L);
  named_table(L, LUA_REGISTRYINDEX, "_LOADED", false);
  lua_pushvalue(L, module);
  lua_setfield(L, module + 1, name);
  lua_settop(L, module);
  if (as_global) {
    lua_pushvalue(L, module);
    lua_setglobal(L, name);
  }
}

void luaL_setfuncs(lua_State *L, const luaL_Reg *list, int nup) {
  luaL_checkversion(L);
  luaL_checkstack(L, nup, "too many upvalues");
  const int first_up = lua_gettop(L) - nup + 1;
  const int table = first_up - 1;
  for (const luaL_Reg *entry = list; entry->name != nullptr; entry++) {
    for (int k = 0; k < nup; k++) lua_pushvalue(L, first_up + k);
    lua_pushcclosure(L, entry->func, nup);  // a light function when nup is 0
    lua_setfield(L, table, entry->name);
  }
  lua_settop(L, table);
}

// ---- tracebacks ----

namespace {

// A traceback of more than kMostLevels levels shows the levels up to
// kCutAt - 1, then "...", then the last kTailLevels + 1.
enum { kMostLevels = 22, kCutAt = 11, kTailLevels = 10 };

// The number of the deepest level of the thread with a call record (0 when it has
// only level 0 or none): doubling probes, then halving between a level that
// has a record and one that has none.
int deepest_level(lua_State *thread) {
  lua_Debug info;
  int known = 1, missing = 1;
  while (lua_getstack(thread, missing, &info)) {
    known = missing;
    missing *= 2;
  }
  while (known + 1 < missing) {
    const int mid = known + (missing - known) / 2;
    if (lua_getstack(thread, mid, &info))
      known = mid;
    else
      missing = mid;
  }
  return missing - 1;
}

// Pushes what a traceback line calls the function of `info`: its name when
// its call gives one, the main chunk, a script function by where it was
// defined, a C function by its global name, else "?".
void push_function_words(lua_State *L, lua_Debug *info) {
  const char *format = "?";
  const char *text = nullptr;
  int line = 0;
  bool global = false;
  if (*info->namewhat != '\0') {
    format = "function '%s'";
    text = info->name;
  } else if (std::strcmp(info->what, "main") == 0) {
    format = "main chunk";
  } else if (std::strcmp(info->what, "C") != 0) {
    format = "function <%s:%d>";
    text = info->short_src;
    line = fx_from_int(info->linedefined);
  } else if (pushglobalfuncname(L, info)) {
    global = true;
    format = "function '%s'";
    text = lua_tostring(L, -1);
  }
  lua_pushfstring(L, format, text, line);
  if (global) lua_replace(L, -2);  // over the bare name
}

}  // namespace

void luaL_traceback(lua_State *L, lua_State *thread, const char *message, int level) {
  const int base = lua_gettop(L);
  const int deepest = deepest_level(thread);
  const bool cut = deepest > kMostLevels;
  if (message != nullptr) lua_pushfstring(L, "%s\n", message);
  lua_pushstring(L, "stack traceback:");
  lua_Debug info;
  for (; lua_getstack(thread, level, &info); level++) {
    if (cut && level == kCutAt) {
      lua_pushstring(L, "\n\t...");
      level = deepest - kTailLevels - 1;  // the loop steps on to the tail
      continue;
    }
    lua_getinfo(thread, "Slnt", &info);
    const int line = info.currentline;
    if (line > 0)
      lua_pushfstring(L, "\n\t%s:%d: in ", info.short_src, fx_from_int(line));
    else
      lua_pushfstring(L, "\n\t%s: in ", info.short_src);
    push_function_words(L, &info);
    if (info.istailcall) lua_pushstring(L, "\n\t(...tail calls...)");
    lua_concat(L, lua_gettop(L) - base);  // the text so far, as one string
  }
  lua_concat(L, lua_gettop(L) - base);
}

// ---- references ----
// t[0] heads the list of freed keys (0 when it is empty); a freed key's
// slot holds the next one.

namespace {

// A key for a new reference in the table at `table` (an absolute index).
int fresh_key(lua_State *L, int table) {
  lua_rawgeti(L, table, 0);
  const int freed = int(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (freed == 0) return int(lua_rawlen(L, table)) + 1;
  lua_rawgeti(L, table, freed);  // the list goes on with what freed held
  lua_rawseti(L, table, 0);
  return freed;
}

}  // namespace

int luaL_ref(lua_State *L, int holder) {
  if (lua_type(L, -1) == LUA_TNIL) {  // nil has its fixed reference
    lua_settop(L, -2);
    return LUA_REFNIL;
  }
  const int table = lua_absindex(L, holder);
  const int key = fresh_key(L, table);
  lua_rawseti(L, table, key);
  return key;
}

void luaL_unref(lua_State *L, int holder, int ref) {
  if (ref < 0) return;
  const int table = lua_absindex(L, holder);
  lua_rawgeti(L, table, 0);
  lua_rawseti(L, table, ref);  // ref's slot links to the old head
  lua_pushnumber(L, fx_from_int(ref));
  lua_rawseti(L, table, 0);
}

// ---- loading ----

namespace {

// The first byte of a precompiled chunk.
enum { kChunkMark = 0x1B };

// A block handed to the loader in one piece.
struct BlockFeed {
  const char *text;
  size_t left;
};

const char *feed_block(lua_State *, void *ud, size_t *size) {
  BlockFeed *feed = static_cast<BlockFeed *>(ud);
  *size = feed->left;
  feed->left = 0;
  return *size > 0 ? feed->text : nullptr;
}

// A file read in blocks. What the start of the file needed read ahead is
// `held` in the block and handed out first.
struct FileFeed {
  FILE *f;
  size_t held;
  int read_errno;  // the system error of the first failed read
  char block[LUAL_BUFFERSIZE];
};

void note_read_error(FileFeed *feed) {
  if (std::ferror(feed->f) && feed->read_errno == 0) feed->read_errno = errno != 0 ? errno : EIO;
}

int next_byte(FileFeed *feed) {
  const int c = std::getc(feed->f);
  if (c == EOF) note_read_error(feed);
  return c;
}

const char *feed_file(lua_State *, void *ud, size_t *size) {
  FileFeed *feed = static_cast<FileFeed *>(ud);
  if (feed->held > 0) {
    *size = feed->held;
    feed->held = 0;
  } else {
    *size = std::fread(feed->block, 1, sizeof feed->block, feed->f);
    if (*size == 0) note_read_error(feed);
  }
  return *size > 0 ? feed->block : nullptr;
}

// The first character of the program text: a UTF-8 byte-order mark is
// dropped (the bytes of one that breaks off are held as text), and so is a
// first line starting with '#' (*skipped_line tells).
int first_char(FileFeed *feed, bool *skipped_line) {
  static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
  feed->held = 0;
  int c = next_byte(feed);
  for (size_t k = 0; k < sizeof mark && c == mark[k]; k++) {
    feed->block[feed->held++] = char(c);
    c = next_byte(feed);
  }
  if (feed->held == sizeof mark) feed->held = 0;  // a whole mark
  *skipped_line = c == '#';
  if (*skipped_line) {
    do c = next_byte(feed);
    while (c != EOF && c != '\n');
    c = next_byte(feed);
  }
  return c;
}

// "cannot <what> <name>: <reason>" replaces the chunk name at name_index.
int file_error(lua_State *L, const char *what, int name_index, int err) {
  const char *why = std::strerror(err);
  const char *name = lua_tolstring(L, name_index, nullptr) + 1;  // past '@' or '='
  lua_pushfstring(L, "cannot %s %s: %s", what, name, why);
  lua_remove(L, name_index);
  return LUA_ERRFILE;
}

}  // namespace

int luaL_loadbufferx(lua_State *L, const char *block, size_t size, const char *name, const char *mode) {
  BlockFeed feed{block, size};
  return lua_load(L, feed_block, &feed, name, mode);
}

int luaL_loadstring(lua_State *L, const char *text) {
  return luaL_loadbufferx(L, text, std::strlen(text), text, "t");  // named by its own text
}

int luaL_loadfilex(lua_State *L, const char *path, const char *mode) {
  const int name_index = lua_gettop(L) + 1;
  lua_pushfstring(L, path != nullptr ? "@%s" : "=stdin", path);
  FileFeed feed;
  feed.held = 0;
  feed.read_errno = 0;
  feed.f = path != nullptr ? std::fopen(path, "r") : stdin;
  if (feed.f == nullptr) return file_error(L, "open", name_index, errno);
  bool skipped_line = false;
  int c = first_char(&feed, &skipped_line);
  if (skipped_line) feed.block[feed.held++] = '\n';  // the comment's line still counts
  if (c == kChunkMark && path != nullptr) {
    // A precompiled chunk: read again from the start, in binary mode.
    feed.f = std::freopen(path, "rb", feed.f);
    if (feed.f == nullptr) return file_error(L, "reopen", name_index, errno);
    c = first_char(&feed, &skipped_line);
  }
  if (c != EOF) feed.block[feed.held++] = char(c);
  const int status = lua_load(L, feed_file, &feed, lua_tolstring(L, name_index, nullptr), mode);
  const bool failed = std::ferror(feed.f) != 0;
  const int err = feed.read_errno != 0 ? feed.read_errno : EIO;
  if (path != nullptr) std::fclose(feed.f);
  if (failed) {
    lua_settop(L, name_index);  // what the load left goes
    return file_error(L, "read", name_index, err);
  }
  lua_remove(L, name_index);
  return status;
}

// ---- results of library functions ----

int luaL_fileresult(lua_State *L, int ok, const char *name) {
  const int err = errno;  // before anything here can change it
  if (ok != 0) {
    lua_pushboolean(L, true);
    return 1;
  }
  const char *why = std::strerror(err);
  lua_pushnil(L);
  if (name != nullptr)
    lua_pushfstring(L, "%s: %s", name, why);
  else
    lua_pushstring(L, why);
  lua_pushnumber(L, fx_from_int(err));
  return 3;
}

int luaL_execresult(lua_State *L, int status) {
  if (status == -1) return luaL_fileresult(L, 0, nullptr);  // the command could not run
  // true or nil, "exit" and the status as it came.
  if (status != 0)
    lua_pushnil(L);
  else
    lua_pushboolean(L, true);
  lua_pushstring(L, "exit");
  lua_pushnumber(L, fx_from_int(status));
  return 3;
}

// ---- states ----

namespace {

// The C library's allocator under the core's contract.
void *l_alloc(void *, void *block, size_t, size_t nsize) {
  if (nsize > 0) return std::realloc(block, nsize);
  std::free(block);
  return nullptr;
}

int panic(lua_State *L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tolstring(L, -1, nullptr));
  return 0;  // the core aborts
}

}  // namespace

lua_State *luaL_newstate() {
  lua_State *fresh = lua_newstate(l_alloc, nullptr);
  if (fresh != nullptr) lua_atpanic(fresh, panic);
  return fresh;
}

void luaL_openlibs(lua_State *L) {
  named_table(L, LUA_REGISTRYINDEX, "_PRELOAD", false);
  lua_settop(L, -2);
}

int luaL_hostcall(lua_State *L, lua_CFunction body, void *ud, int nargs) {
  // A thread that ended in an error may have no room left above its top.
  if (!lua_checkstack(L, 2)) {
    lua_settop(L, -nargs - 1);
    if (nargs > 0) lua_pushliteral(L, "not enough memory");  // interned already
    return LUA_ERRMEM;
  }
  // body and ud go under the nargs values: body(ud, ...) then runs protected.
  lua_pushcclosure(L, body, 0);
  lua_pushlightuserdata(L, ud);
  const int first_arg = lua_gettop(L) - nargs - 1;
  lua_insert(L, first_arg);  // ud
  lua_insert(L, first_arg);  // body below it
  return lua_pcallk(L, nargs + 1, 0, 0, 0, nullptr);
}

// ---- string buffers ----
// The text lives in the buffer's own block until it outgrows it, then in a
// userdata box: every growth makes a new box on top of the stack, copies
// the text and removes the old box. Between the operations the box, when
// there is one, is the top of the stack.

namespace {

bool boxed(const luaL_Buffer *buf) { return buf->b != buf->initb; }

// Room for `extra` more characters after the text. A box made here is
// pushed above `above` values that lie over the current box.
char *make_room(luaL_Buffer *buf, size_t extra, int above) {
  if (buf->size - buf->n >= extra) return buf->b + buf->n;
  const size_t needed = buf->n + extra;
  if (needed < buf->n) luaL_error(buf->L, "buffer too large");
  const size_t doubled = buf->size <= SIZE_MAX / 2 ? buf->size * 2 : needed;
  const size_t size = doubled > needed ? doubled : needed;
  char *box = static_cast<char *>(lua_newuserdata(buf->L, size));
  std::memcpy(box, buf->b, buf->n);
  if (boxed(buf)) lua_remove(buf->L, -2 - above);
  buf->b = box;
  buf->size = size;
  return box + buf->n;
}

}  // namespace

void luaL_buffinit(lua_State *L, luaL_Buffer *buf) {
  buf->L = L;
  buf->b = buf->initb;
  buf->size = sizeof buf->initb;
  buf->n = 0;
}

char *luaL_buffinitsize(lua_State *L, luaL_Buffer *buf, size_t room) {
  luaL_buffinit(L, buf);
  return make_room(buf, room, 0);
}

char *luaL_prepbuffsize(luaL_Buffer *buf, size_t room) { return make_room(buf, room, 0); }

void luaL_addlstring(luaL_Buffer *buf, const char *text, size_t length) {
  std::memcpy(make_room(buf, length, 0), text, length);
  buf->n += length;
}

void luaL_addstring(luaL_Buffer *buf, const char *text) { luaL_addlstring(buf, text, std::strlen(text)); }

void luaL_addvalue(luaL_Buffer *buf) {
  size_t len = 0;
  const char *s = lua_tolstring(buf->L, -1, &len);  // anchored by its slot while copied
  const bool fits = buf->size - buf->n >= len;
  std::memcpy(fits ? buf->b + buf->n : make_room(buf, len, 1), s, len);
  buf->n += len;
  lua_remove(buf->L, fits ? -1 : -2);  // a new box sits above the value
}

void luaL_pushresult(luaL_Buffer *buf) {
  lua_pushlstring(buf->L, buf->b, buf->n);
  if (boxed(buf)) lua_remove(buf->L, -2);
}

void luaL_pushresultsize(luaL_Buffer *buf, size_t added) {
  buf->n += added;
  luaL_pushresult(buf);
}
