// The auxiliary library (luaL_): argument checks, errors with a position,
// string buffers, references, loaders, metatables and the result helpers
// of library functions. Integer arguments are the integer part (floor) of
// the number; integer defaults are plain integers, returned unshifted.
#pragma once
#include <cstdio>

#include "vlua.h"

// Status of a loader that could not open or read its file.
enum { LUA_ERRFILE = LUA_ERRERR + 1 };

// A name and a C function, in null-terminated lists for luaL_setfuncs.
struct luaL_Reg {
  const char *name;
  lua_CFunction func;
};

// ---- positions and errors ----

// Pushes "source:line: " of the script function at level (1 = the caller
// of the running C function) and stores the line in vorn5_runtime_line;
// pushes "" when that level is no script function with a line.
void luaL_where(lua_State *L, int level);
// luaL_where(L, 1), then the formatted message; raises the two joined.
[[noreturn]] int luaL_error(lua_State *L, const char *format, ...);
// "bad argument #n to 'name' (reason)", through luaL_error; in a method
// call self does not count and a bad self gives "calling 'name' on bad
// self (reason)".
[[noreturn]] int luaL_argerror(lua_State *L, int arg, const char *reason);

// ---- argument checks (each failure goes through luaL_argerror) ----

void luaL_checkany(lua_State *L, int arg);
void luaL_checktype(lua_State *L, int arg, int kind);
// The raw 16.16 value of a number or of a string that is wholly a number.
lua_Number luaL_checknumber(lua_State *L, int arg);
lua_Number luaL_optnumber(lua_State *L, int arg, lua_Number def);
lua_Integer luaL_checkinteger(lua_State *L, int arg);
lua_Integer luaL_optinteger(lua_State *L, int arg, lua_Integer def);
lua_Unsigned luaL_checkunsigned(lua_State *L, int arg);
lua_Unsigned luaL_optunsigned(lua_State *L, int arg, lua_Unsigned def);
// A string, or a number turned into its text in its slot.
const char *luaL_checklstring(lua_State *L, int arg, size_t *len);
const char *luaL_optlstring(lua_State *L, int arg, const char *def, size_t *len);
// The index of the argument in the null-terminated list names (def, when
// given, stands for an absent or nil argument).
int luaL_checkoption(lua_State *L, int arg, const char *def, const char *const names[]);
// "stack overflow (what)" when the stack cannot take space more slots
// (plus LUA_MINSTACK for the error itself).
void luaL_checkstack(lua_State *L, int space, const char *what);
// A full userdata whose metatable is registry[type_name]: its block.
void *luaL_checkudata(lua_State *L, int arg, const char *type_name);
// The same, or null when it is not one.
void *luaL_testudata(lua_State *L, int arg, const char *type_name);

// "multiple Lua VMs detected" when L belongs to another copy of the core,
// "version mismatch ..." when version is not this core's.
void luaL_checkversion_(lua_State *L, int version);
inline void luaL_checkversion(lua_State *L) { luaL_checkversion_(L, LUA_VERSION_NUM); }

// ---- metatables and metafields ----

// Makes registry[type_name] an empty table when it is absent (1), else
// leaves it (0); pushes it either way.
int luaL_newmetatable(lua_State *L, const char *type_name);
// Sets registry[type_name] as the metatable of the value on top.
void luaL_setmetatable(lua_State *L, const char *type_name);
// Pushes `field` of the metatable of the value at index (raw) and returns
// 1, or pushes nothing and returns 0.
int luaL_getmetafield(lua_State *L, int index, const char *field);
// Calls that field with the value and one result; 0 when there is none.
int luaL_callmeta(lua_State *L, int index, const char *field);

// ---- values ----

// The length by the length operator (with "__len"), as its integer part;
// "object length is not a number" otherwise.
int luaL_len(lua_State *L, int index);
// Pushes the text of the value ("__tostring", numbers, strings, booleans,
// nil, else "type: 0x..."); returns it.
const char *luaL_tolstring(lua_State *L, int index, size_t *len);
// Pushes s with every plain occurrence of p replaced by r; returns it.
const char *luaL_gsub(lua_State *L, const char *text, const char *pattern, const char *replacement);
// Pushes t[fname] of the table at idx, first making it an empty table
// when it is not a table; 1 when it was a table already.
int luaL_getsubtable(lua_State *L, int index, const char *field);
// Calls openf(modname), stores its result in registry._LOADED[modname]
// (and in the global modname when glb is set) and leaves it pushed.
void luaL_requiref(lua_State *L, const char *name, lua_CFunction opener, int as_global);
// Stores each function of the list into the table below the top nup
// values, as a C closure over copies of them (a light C function when nup
// is 0), then pops the nup values.
void luaL_setfuncs(lua_State *L, const luaL_Reg *list, int nup);

// ---- tracebacks ----

// Pushes the stack traceback of thread L1 from level on ("stack
// traceback:" and a line per level; msg and a newline first when given).
// Past 22 levels only the first 10 and the last 11 are shown.
void luaL_traceback(lua_State *L, lua_State *thread, const char *message, int level);

// ---- references ----

enum { LUA_NOREF = -2, LUA_REFNIL = -1 };
// Pops the top value into the table at t under a fresh integer key and
// returns the key; nil gives LUA_REFNIL and is not stored.
int luaL_ref(lua_State *L, int holder);
// Frees ref for reuse (negative refs are ignored).
void luaL_unref(lua_State *L, int holder, int ref);

// ---- loading ----

// A memory block as a chunk named name (mode: which of "t" and "b" may be
// loaded; null allows both).
int luaL_loadbufferx(lua_State *L, const char *block, size_t size, const char *name, const char *mode);
// Loads s, named by its own text. Text only: a binary chunk is refused.
int luaL_loadstring(lua_State *L, const char *text);
// The file (standard input when filename is null) as "@filename" (or
// "=stdin"); a byte-order mark and a first line starting with '#' are
// skipped, the line count kept. LUA_ERRFILE with "cannot open/read/reopen
// name: reason" when the file fails.
int luaL_loadfilex(lua_State *L, const char *path, const char *mode);

// ---- results of library functions ----

// true; or nil, "fname: reason" (or the reason) and the error number.
int luaL_fileresult(lua_State *L, int ok, const char *name);
// The result of a system call: 0 gives true, "exit", 0; -1 gives what
// luaL_fileresult gives for a failure; else nil, "exit" and the status.
int luaL_execresult(lua_State *L, int status);

// ---- states ----

// A state over the C library's allocator, with a panic function that
// prints the error to standard error.
lua_State *luaL_newstate();
// Opens no library: it only makes the registry table "_PRELOAD".
void luaL_openlibs(lua_State *L);

// Runs body in a protected call with ud (a light userdata) as its first
// argument and the top nargs values (popped) after it, dropping its
// results. Host code that may allocate outside any protected call
// (registrations, reports) goes through this, so a memory error comes
// back as a status instead of ending in the panic function. It makes its
// own room, also on a thread that ended in an error. Returns the status;
// on an error the message is left on top (when not even the call itself
// finds room: LUA_ERRMEM, the values popped and, when there were any,
// "not enough memory" pushed).
int luaL_hostcall(lua_State *L, lua_CFunction body, void *ud, int nargs = 0);

// ---- string buffers ----
// The buffer starts in its own 1024-byte block; past that the text moves
// into a userdata box on the stack, which the buffer functions keep on
// top of the working values: push nothing between luaL_buffinit and
// luaL_pushresult but what luaL_addvalue takes.

enum { LUAL_BUFFERSIZE = 1024 };

struct luaL_Buffer {
  char *b;       // the text
  size_t size;   // its block's size
  size_t n;      // characters in use
  lua_State *L;
  char initb[LUAL_BUFFERSIZE];
};

void luaL_buffinit(lua_State *L, luaL_Buffer *buf);
// Room for `room` more characters; returns where they go (luaL_addsize
// then counts what was written there).
char *luaL_prepbuffsize(luaL_Buffer *buf, size_t room);
void luaL_addlstring(luaL_Buffer *buf, const char *text, size_t length);
void luaL_addstring(luaL_Buffer *buf, const char *text);
// Appends the string or number on top of the stack and pops it.
void luaL_addvalue(luaL_Buffer *buf);
// Pushes the text as one string (the box, if any, goes).
void luaL_pushresult(luaL_Buffer *buf);
// Counts `added` characters written into the room, then pushes the text.
void luaL_pushresultsize(luaL_Buffer *buf, size_t added);
// luaL_buffinit, then room for `room` characters.
char *luaL_buffinitsize(lua_State *L, luaL_Buffer *buf, size_t room);

inline char *luaL_prepbuffer(luaL_Buffer *B) { return luaL_prepbuffsize(B, LUAL_BUFFERSIZE); }
inline void luaL_addsize(luaL_Buffer *B, size_t s) { B->n += s; }
inline void luaL_addchar(luaL_Buffer *B, char c) {
  if (B->n >= B->size) luaL_prepbuffsize(B, 1);
  B->b[B->n++] = c;
}

// ---- shorthands ----

inline void luaL_argcheck(lua_State *L, bool cond, int arg, const char *reason) {
  if (!cond) luaL_argerror(L, arg, reason);
}
inline const char *luaL_checkstring(lua_State *L, int n) { return luaL_checklstring(L, n, nullptr); }
inline const char *luaL_optstring(lua_State *L, int n, const char *d) {
  return luaL_optlstring(L, n, d, nullptr);
}
inline int luaL_checkint(lua_State *L, int n) { return int(luaL_checkinteger(L, n)); }
inline int luaL_optint(lua_State *L, int n, int d) { return int(luaL_optinteger(L, n, d)); }
inline long luaL_checklong(lua_State *L, int n) { return long(luaL_checkinteger(L, n)); }
inline long luaL_optlong(lua_State *L, int n, long d) { return long(luaL_optinteger(L, n, d)); }
inline const char *luaL_typename(lua_State *L, int i) { return lua_typename(L, lua_type(L, i)); }
inline void luaL_getmetatable(lua_State *L, const char *n) { lua_getfield(L, LUA_REGISTRYINDEX, n); }
inline int luaL_loadbuffer(lua_State *L, const char *s, size_t sz, const char *n) {
  return luaL_loadbufferx(L, s, sz, n, nullptr);
}
inline int luaL_loadfile(lua_State *L, const char *f) { return luaL_loadfilex(L, f, nullptr); }
inline int luaL_dofile(lua_State *L, const char *f) {
  return luaL_loadfile(L, f) || lua_pcall(L, 0, LUA_MULTRET, 0);
}
inline int luaL_dostring(lua_State *L, const char *s) {
  return luaL_loadstring(L, s) || lua_pcall(L, 0, LUA_MULTRET, 0);
}
inline void luaL_newlibtable(lua_State *L, const luaL_Reg *l) {
  int n = 0;
  while (l[n].name != nullptr) n++;
  lua_createtable(L, 0, n);
}
inline void luaL_newlib(lua_State *L, const luaL_Reg *l) {
  luaL_newlibtable(L, l);
  luaL_setfuncs(L, l, 0);
}
