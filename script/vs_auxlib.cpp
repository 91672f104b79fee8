// The auxiliary library, built on the C API alone: argument checks,
// positioned errors, tracebacks, metatables, buffers, references, loaders
// and the result helpers of library functions.
//
// Errors here unwind with longjmp: no frame holds an object with a
// destructor, and a FILE is closed on every path that returns.
#include "vlauxlib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vs_state.h"

// ---- positions and errors ----

namespace {

// Finds the value at objidx among the string keys of the table on top,
// one table deeper at most per level; leaves its name ("k" or "t.k").
int findfield(lua_State *L, int objidx, int level) {
  if (level == 0 || !lua_istable(L, -1)) return 0;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      if (lua_rawequal(L, objidx, -1)) {
        lua_pop(L, 1);  // the value goes, the name stays
        return 1;
      }
      if (findfield(L, objidx, level - 1)) {
        lua_remove(L, -2);  // the table goes
        lua_pushliteral(L, ".");
        lua_insert(L, -2);
        lua_concat(L, 3);
        return 1;
      }
    }
    lua_pop(L, 1);
  }
  return 0;
}

// The global name of ar's function ("name" or "table.name"), left alone on
// the stack; 0 and the stack as it was when it has none.
int pushglobalfuncname(lua_State *L, lua_Debug *ar) {
  int top = lua_gettop(L);
  lua_getinfo(L, "f", ar);
  lua_pushglobaltable(L);
  if (findfield(L, top + 1, 2)) {
    lua_copy(L, -1, top + 1);
    lua_pop(L, 2);
    return 1;
  }
  lua_settop(L, top);
  return 0;
}

[[noreturn]] void typeerror(lua_State *L, int narg, const char *tname) {
  const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
  luaL_argerror(L, narg, msg);
}

[[noreturn]] void tag_error(lua_State *L, int narg, int tag) { typeerror(L, narg, lua_typename(L, tag)); }

}  // namespace

void luaL_where(lua_State *L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      // The formatter takes 16.16 values: the line shows as a plain number.
      lua_pushfstring(L, "%s:%d: ", ar.short_src, fx_from_int(ar.currentline));
      vorn5_runtime_line = ar.currentline;
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State *L, const char *fmt, ...) {
  luaL_where(L, 1);
  va_list argp;
  va_start(argp, fmt);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  lua_error(L);
}

int luaL_argerror(lua_State *L, int narg, const char *extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) luaL_error(L, "bad argument #%d (%s)", fx_from_int(narg), extramsg);
  lua_getinfo(L, "n", &ar);
  if (std::strcmp(ar.namewhat, "method") == 0) {
    narg--;  // self does not count
    if (narg == 0) luaL_error(L, "calling '%s' on bad self (%s)", ar.name, extramsg);
  }
  if (ar.name == nullptr) ar.name = pushglobalfuncname(L, &ar) ? lua_tostring(L, -1) : "?";
  luaL_error(L, "bad argument #%d to '%s' (%s)", fx_from_int(narg), ar.name, extramsg);
}

// ---- tracebacks ----

namespace {

enum { LEVELS1 = 12, LEVELS2 = 10 };  // levels kept before and after a cut

// The number of the deepest level of L: doubling steps, then a binary
// search for the first missing level.
int countlevels(lua_State *L) {
  lua_Debug ar;
  int li = 1, le = 1;
  while (lua_getstack(L, le, &ar)) {
    li = le;
    le *= 2;
  }
  while (li < le) {
    int m = (li + le) / 2;
    if (lua_getstack(L, m, &ar))
      li = m + 1;
    else
      le = m;
  }
  return le - 1;
}

}  // namespace

void luaL_traceback(lua_State *L, lua_State *L1, const char *msg, int level) {
  lua_Debug ar;
  int top = lua_gettop(L);
  int numlevels = countlevels(L1);
  int mark = (numlevels > LEVELS1 + LEVELS2) ? LEVELS1 : 0;
  if (msg) lua_pushfstring(L, "%s\n", msg);
  lua_pushliteral(L, "stack traceback:");
  while (lua_getstack(L1, level++, &ar)) {
    if (level == mark) {  // the middle is left out
      lua_pushliteral(L, "\n\t...");
      level = numlevels - LEVELS2;
      continue;
    }
    lua_getinfo(L1, "Slnt", &ar);
    lua_pushfstring(L, "\n\t%s:", ar.short_src);
    if (ar.currentline > 0) lua_pushfstring(L, "%d:", fx_from_int(ar.currentline));
    lua_pushliteral(L, " in ");
    if (*ar.namewhat != '\0') {
      lua_pushfstring(L, "function '%s'", ar.name);
    } else if (*ar.what == 'm') {
      lua_pushliteral(L, "main chunk");
    } else if (*ar.what == 'C') {
      if (pushglobalfuncname(L, &ar)) {
        lua_pushfstring(L, "function '%s'", lua_tostring(L, -1));
        lua_remove(L, -2);
      } else {
        lua_pushliteral(L, "?");
      }
    } else {
      lua_pushfstring(L, "function <%s:%d>", ar.short_src, fx_from_int(ar.linedefined));
    }
    if (ar.istailcall) lua_pushliteral(L, "\n\t(...tail calls...)");
    lua_concat(L, lua_gettop(L) - top);
  }
  lua_concat(L, lua_gettop(L) - top);
}

// ---- argument checks ----

void luaL_checkany(lua_State *L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

void luaL_checktype(lua_State *L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

namespace {

// A numeric argument read by one of the C API's readers; the number
// error when it is neither a number nor a string that is wholly one.
template <class T> T checknumeric(lua_State *L, int narg, T (*read)(lua_State *, int, int *)) {
  int isnum;
  T d = read(L, narg, &isnum);
  if (!isnum) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

}  // namespace

lua_Number luaL_checknumber(lua_State *L, int narg) { return checknumeric(L, narg, lua_tonumberx); }
lua_Integer luaL_checkinteger(lua_State *L, int narg) { return checknumeric(L, narg, lua_tointegerx); }
lua_Unsigned luaL_checkunsigned(lua_State *L, int narg) { return checknumeric(L, narg, lua_tounsignedx); }

// Absent or nil gives the default, unshifted.
lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checknumber(L, narg);
}
lua_Integer luaL_optinteger(lua_State *L, int narg, lua_Integer def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checkinteger(L, narg);
}
lua_Unsigned luaL_optunsigned(lua_State *L, int narg, lua_Unsigned def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checkunsigned(L, narg);
}

const char *luaL_checklstring(lua_State *L, int narg, size_t *len) {
  const char *s = lua_tolstring(L, narg, len);
  if (!s) tag_error(L, narg, LUA_TSTRING);
  return s;
}

const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

int luaL_checkoption(lua_State *L, int narg, const char *def, const char *const lst[]) {
  const char *name = def ? luaL_optstring(L, narg, def) : luaL_checkstring(L, narg);
  for (int i = 0; lst[i]; i++)
    if (std::strcmp(lst[i], name) == 0) return i;
  luaL_argerror(L, narg, lua_pushfstring(L, "invalid option '%s'", name));
}

void luaL_checkstack(lua_State *L, int space, const char *msg) {
  if (!lua_checkstack(L, space + LUA_MINSTACK)) {  // room for the error too
    if (msg) luaL_error(L, "stack overflow (%s)", msg);
    luaL_error(L, "stack overflow");
  }
}

void *luaL_testudata(lua_State *L, int ud, const char *tname) {
  void *p = lua_touserdata(L, ud);
  if (p == nullptr || lua_type(L, ud) != LUA_TUSERDATA || !lua_getmetatable(L, ud)) return nullptr;
  luaL_getmetatable(L, tname);
  if (!lua_rawequal(L, -1, -2)) p = nullptr;
  lua_pop(L, 2);
  return p;
}

void *luaL_checkudata(lua_State *L, int ud, const char *tname) {
  void *p = luaL_testudata(L, ud, tname);
  if (p == nullptr) typeerror(L, ud, tname);
  return p;
}

void luaL_checkversion_(lua_State *L, int ver) {
  const lua_Number *v = lua_version(L);
  if (v != lua_version(nullptr))
    luaL_error(L, "multiple Lua VMs detected");
  else if (*v != fx_from_int(ver))
    luaL_error(L, "version mismatch: app. needs %f, Lua core provides %f", fx_from_int(ver), *v);
}

// ---- metatables and metafields ----

int luaL_newmetatable(lua_State *L, const char *tname) {
  luaL_getmetatable(L, tname);
  if (!lua_isnil(L, -1)) return 0;  // already there
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, tname);
  return 1;
}

void luaL_setmetatable(lua_State *L, const char *tname) {
  luaL_getmetatable(L, tname);
  lua_setmetatable(L, -2);
}

int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State *L, int obj, const char *event) {
  obj = lua_absindex(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// ---- values ----

int luaL_len(lua_State *L, int idx) {
  int isnum;
  lua_len(L, idx);
  int l = int(lua_tointegerx(L, -1, &isnum));
  if (!isnum) luaL_error(L, "object length is not a number");
  lua_pop(L, 1);
  return l;
}

const char *luaL_tolstring(lua_State *L, int idx, size_t *len) {
  if (!luaL_callmeta(L, idx, "__tostring")) {
    switch (lua_type(L, idx)) {
      case LUA_TNUMBER:
      case LUA_TSTRING: lua_pushvalue(L, idx); break;
      case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
      case LUA_TNIL: lua_pushliteral(L, "nil"); break;
      default: lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx)); break;
    }
  }
  return lua_tolstring(L, -1, len);
}

const char *luaL_gsub(lua_State *L, const char *s, const char *p, const char *r) {
  size_t l = std::strlen(p);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const char *wild;
  while (l > 0 && (wild = std::strstr(s, p)) != nullptr) {
    luaL_addlstring(&b, s, size_t(wild - s));
    luaL_addstring(&b, r);
    s = wild + l;
  }
  luaL_addstring(&b, s);
  luaL_pushresult(&b);
  return lua_tostring(L, -1);
}

int luaL_getsubtable(lua_State *L, int idx, const char *fname) {
  lua_getfield(L, idx, fname);
  if (lua_istable(L, -1)) return 1;
  lua_pop(L, 1);
  idx = lua_absindex(L, idx);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, idx, fname);
  return 0;
}

void luaL_requiref(lua_State *L, const char *modname, lua_CFunction openf, int glb) {
  lua_pushcfunction(L, openf);
  lua_pushstring(L, modname);
  lua_call(L, 1, 1);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, modname);
  lua_pop(L, 1);
  if (glb) {
    lua_pushvalue(L, -1);
    lua_setglobal(L, modname);
  }
}

void luaL_setfuncs(lua_State *L, const luaL_Reg *l, int nup) {
  luaL_checkversion(L);
  luaL_checkstack(L, nup, "too many upvalues");
  for (; l->name != nullptr; l++) {
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -nup);
    lua_pushcclosure(L, l->func, nup);
    lua_setfield(L, -(nup + 2), l->name);
  }
  lua_pop(L, nup);
}

// ---- references ----

namespace {
const int kFreelist = 0;  // t[0] heads the list of free references
}

int luaL_ref(lua_State *L, int t) {
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;
  }
  t = lua_absindex(L, t);
  lua_rawgeti(L, t, kFreelist);
  int ref = int(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (ref != 0) {  // reuse a freed one
    lua_rawgeti(L, t, ref);
    lua_rawseti(L, t, kFreelist);
  } else {
    ref = int(lua_rawlen(L, t)) + 1;
  }
  lua_rawseti(L, t, ref);
  return ref;
}

void luaL_unref(lua_State *L, int t, int ref) {
  if (ref < 0) return;
  t = lua_absindex(L, t);
  lua_rawgeti(L, t, kFreelist);
  lua_rawseti(L, t, ref);  // t[ref] = t[0]
  lua_pushinteger(L, ref);
  lua_rawseti(L, t, kFreelist);  // t[0] = ref
}

// ---- loading ----

namespace {

struct LoadS {
  const char *s;
  size_t size;
};

const char *getS(lua_State *, void *ud, size_t *size) {
  LoadS *ls = static_cast<LoadS *>(ud);
  if (ls->size == 0) return nullptr;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

const int kBinaryMark = 0x1b;  // the first byte of a binary chunk

struct LoadF {
  int n;  // characters waiting in buff before the file's own
  FILE *f;
  char buff[LUAL_BUFFERSIZE];
};

const char *getF(lua_State *, void *ud, size_t *size) {
  LoadF *lf = static_cast<LoadF *>(ud);
  if (lf->n > 0) {  // what the header check read comes first
    *size = size_t(lf->n);
    lf->n = 0;
  } else {
    if (std::feof(lf->f)) return nullptr;
    *size = std::fread(lf->buff, 1, sizeof lf->buff, lf->f);
  }
  return lf->buff;
}

int errfile(lua_State *L, const char *what, int fnameindex) {
  const char *serr = std::strerror(errno);
  const char *filename = lua_tostring(L, fnameindex) + 1;  // without '@' or '='
  lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

// Skips a UTF-8 byte-order mark and returns the character after it. The
// bytes of a partial mark stay in lf->buff, to be read before the rest.
int skipBOM(LoadF *lf) {
  static const unsigned char bom[] = {0xEF, 0xBB, 0xBF};
  lf->n = 0;
  for (unsigned char b : bom) {
    int c = std::getc(lf->f);
    if (c == EOF || c != b) return c;
    lf->buff[lf->n++] = char(c);
  }
  lf->n = 0;  // a whole mark: dropped
  return std::getc(lf->f);
}

// Skips a first line starting with '#' with its newline; the caller puts
// a newline back, so that line numbers stay those of the file. *cp is the
// first character after what was skipped; 1 when a line was skipped.
int skipcomment(LoadF *lf, int *cp) {
  int c = *cp = skipBOM(lf);
  if (c != '#') return 0;
  do {
    c = std::getc(lf->f);
  } while (c != EOF && c != '\n');
  *cp = std::getc(lf->f);  // past the newline, which the caller puts back
  return 1;
}

}  // namespace

int luaL_loadbufferx(lua_State *L, const char *buff, size_t size, const char *name, const char *mode) {
  LoadS ls;
  ls.s = buff;
  ls.size = size;
  return lua_load(L, getS, &ls, name, mode);
}

int luaL_loadstring(lua_State *L, const char *s) { return luaL_loadbufferx(L, s, std::strlen(s), s, "t"); }

int luaL_loadfilex(lua_State *L, const char *filename, const char *mode) {
  int fnameindex = lua_gettop(L) + 1;  // the chunk name's slot
  // Everything that can raise comes before the file is opened.
  if (filename == nullptr)
    lua_pushliteral(L, "=stdin");
  else
    lua_pushfstring(L, "@%s", filename);
  LoadF lf;
  if (filename == nullptr) {
    lf.f = stdin;
  } else {
    lf.f = std::fopen(filename, "r");
    if (lf.f == nullptr) return errfile(L, "open", fnameindex);
  }
  int c;
  if (skipcomment(&lf, &c)) lf.buff[lf.n++] = '\n';  // keeps the line count
  if (c == kBinaryMark && filename) {  // a binary chunk: read it as bytes
    lf.f = std::freopen(filename, "rb", lf.f);
    if (lf.f == nullptr) return errfile(L, "reopen", fnameindex);
    skipcomment(&lf, &c);
  }
  if (c != EOF) lf.buff[lf.n++] = char(c);
  int status = lua_load(L, getF, &lf, lua_tostring(L, -1), mode);
  int readstatus = std::ferror(lf.f);
  if (filename) std::fclose(lf.f);
  if (readstatus) {
    lua_settop(L, fnameindex);  // drops what lua_load left
    return errfile(L, "read", fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

// ---- results of library functions ----

int luaL_fileresult(lua_State *L, int stat, const char *fname) {
  int en = errno;  // before any call can change it
  if (stat) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  if (fname)
    lua_pushfstring(L, "%s: %s", fname, std::strerror(en));
  else
    lua_pushstring(L, std::strerror(en));
  lua_pushinteger(L, en);
  return 3;
}

int luaL_execresult(lua_State *L, int stat) {
  if (stat == -1) return luaL_fileresult(L, 0, nullptr);
  if (stat == 0)
    lua_pushboolean(L, 1);
  else
    lua_pushnil(L);
  lua_pushliteral(L, "exit");
  lua_pushinteger(L, stat);
  return 3;
}

// ---- states ----

namespace {

void *l_alloc(void *, void *ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
}

int panic(lua_State *L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;  // the core aborts after this
}

int hostcall_body(lua_State *L) {
  lua_CFunction f = *static_cast<lua_CFunction *>(lua_touserdata(L, 1));
  lua_remove(L, 1);  // ud and the values are its arguments
  f(L);
  return 0;
}

}  // namespace

lua_State *luaL_newstate() {
  lua_State *L = lua_newstate(l_alloc, nullptr);
  if (L) lua_atpanic(L, &panic);
  return L;
}

void luaL_openlibs(lua_State *L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_pop(L, 1);
}

int luaL_hostcall(lua_State *L, lua_CFunction f, void *ud, int nargs) {
  // Pushing three plain values allocates nothing once the room is there;
  // the call itself grows the stack under protection.
  if (!lua_checkstack(L, 3)) {
    lua_pop(L, nargs);
    setsvalue2s(L, L->top, G(L)->memerrmsg);  // fixed: no allocation
    L->top++;
    return LUA_ERRMEM;
  }
  lua_pushcfunction(L, hostcall_body);
  lua_insert(L, -(nargs + 1));
  lua_pushlightuserdata(L, &f);
  lua_insert(L, -(nargs + 1));
  lua_pushlightuserdata(L, ud);
  lua_insert(L, -(nargs + 1));
  return lua_pcall(L, nargs + 2, 0, 0);
}

// ---- string buffers ----

namespace {

inline bool buffonstack(const luaL_Buffer *B) { return B->b != B->initb; }

}  // namespace

void luaL_buffinit(lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->b = B->initb;
  B->n = 0;
  B->size = LUAL_BUFFERSIZE;
}

char *luaL_prepbuffsize(luaL_Buffer *B, size_t sz) {
  lua_State *L = B->L;
  if (B->size - B->n < sz) {
    size_t newsize = B->size * 2;
    if (newsize - B->n < sz) newsize = B->n + sz;
    if (newsize < B->n || newsize - B->n < sz) luaL_error(L, "buffer too large");
    char *newbuff = static_cast<char *>(lua_newuserdata(L, newsize));
    std::memcpy(newbuff, B->b, B->n);
    if (buffonstack(B)) lua_remove(L, -2);  // the old box goes
    B->b = newbuff;
    B->size = newsize;
  }
  return &B->b[B->n];
}

void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l) {
  char *b = luaL_prepbuffsize(B, l);
  std::memcpy(b, s, l);
  luaL_addsize(B, l);
}

void luaL_addstring(luaL_Buffer *B, const char *s) { luaL_addlstring(B, s, std::strlen(s)); }

void luaL_pushresult(luaL_Buffer *B) {
  lua_State *L = B->L;
  lua_pushlstring(L, B->b, B->n);
  if (buffonstack(B)) lua_remove(L, -2);
}

void luaL_pushresultsize(luaL_Buffer *B, size_t sz) {
  luaL_addsize(B, sz);
  luaL_pushresult(B);
}

void luaL_addvalue(luaL_Buffer *B) {
  lua_State *L = B->L;
  size_t l;
  const char *s = lua_tolstring(L, -1, &l);
  if (buffonstack(B)) lua_insert(L, -2);  // the value goes below the box
  luaL_addlstring(B, s, l);
  lua_remove(L, buffonstack(B) ? -2 : -1);
}

char *luaL_buffinitsize(lua_State *L, luaL_Buffer *B, size_t sz) {
  luaL_buffinit(L, B);
  return luaL_prepbuffsize(B, sz);
}
