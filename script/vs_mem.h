// The allocation interface (module luaM_). Every block of a state comes from
// its allocator through luaM_realloc_, which keeps the byte count and the
// collector's debt, and throws LUA_ERRMEM when the allocator fails.
#pragma once
#include "vs_limits.h"

// Resizes block from osize to nsize bytes; a null block with osize = the
// object kind (0 for plain memory) allocates. Never returns null for nsize > 0.
void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize);
// Grows a vector to twice its size (at least 4) up to limit, raising
// "too many <what> (limit is <limit>)" when it is already at the limit.
void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, int limit,
                    const char *what);
// Raises "memory allocation error: block too big".
[[noreturn]] void luaM_toobig(lua_State *L);

inline void *luaM_reallocv(lua_State *L, void *block, size_t on, size_t n, size_t e) {
  if (n + 1 > MAX_SIZET / e) luaM_toobig(L);
  return luaM_realloc_(L, block, on * e, n * e);
}
inline void luaM_freemem(lua_State *L, void *block, size_t size) { luaM_realloc_(L, block, size, 0); }
template <class T> inline void luaM_free(lua_State *L, T *block) { luaM_realloc_(L, block, sizeof(T), 0); }
template <class T> inline void luaM_freearray(lua_State *L, T *block, size_t n) {
  luaM_realloc_(L, block, n * sizeof(T), 0);
}
inline void *luaM_malloc(lua_State *L, size_t size) { return luaM_realloc_(L, nullptr, 0, size); }
template <class T> inline T *luaM_new(lua_State *L) {
  return static_cast<T *>(luaM_realloc_(L, nullptr, 0, sizeof(T)));
}
template <class T> inline T *luaM_newvector(lua_State *L, size_t n) {
  return static_cast<T *>(luaM_reallocv(L, nullptr, 0, n, sizeof(T)));
}
// A new collectable object of the given kind: the kind goes to the allocator.
inline void *luaM_newobject(lua_State *L, int kind, size_t size) {
  return luaM_realloc_(L, nullptr, size_t(kind), size);
}
template <class T> inline void luaM_reallocvector(lua_State *L, T *&v, size_t oldn, size_t n) {
  v = static_cast<T *>(luaM_reallocv(L, v, oldn, n, sizeof(T)));
}
// Makes room for element nelems of v (size grows as luaM_growaux_ says).
template <class T>
inline void luaM_growvector(lua_State *L, T *&v, int nelems, int &size, int limit, const char *what) {
  if (nelems + 1 > size) v = static_cast<T *>(luaM_growaux_(L, v, &size, sizeof(T), limit, what));
}
