// The allocation interface.
#include "vs_mem.h"

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_gc.h"

enum { MINSIZEARRAY = 4 };

void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, int limit,
                    const char *what) {
  int newsize;
  if (*size >= limit / 2) {
    // The limit is shown as a script integer, like the parser's own limits.
    if (*size >= limit) luaG_runerror(L, "too many %s (limit is %d)", what, fx_from_int(limit));
    newsize = limit;
  } else {
    newsize = *size * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  void *newblock = luaM_reallocv(L, block, size_t(*size), size_t(newsize), size_elem);
  *size = newsize;
  return newblock;
}

void luaM_toobig(lua_State *L) { luaG_runerror(L, "memory allocation error: block too big"); }

void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize) {
  global_State *g = G(L);
  size_t realosize = block ? osize : 0;
  // The collector itself never grows a block, so no collection starts
  // inside another.
  if (g->gcstress && nsize > realosize && g->gcrunning && g->gckind != KGC_EMERGENCY)
    luaC_allocgc(L);
  void *newblock = g->frealloc(g->ud, block, osize, nsize);
  if (newblock == nullptr && nsize > 0) {
    // One emergency collection and a retry while the collector runs.
    if (g->gcrunning && g->gckind != KGC_EMERGENCY) {
      luaC_fullgc(L, 1);
      newblock = g->frealloc(g->ud, block, osize, nsize);
    }
    if (newblock == nullptr) luaD_throw(L, LUA_ERRMEM);
  }
  lua_assert((nsize == 0) == (newblock == nullptr));
  g->GCdebt += l_mem(nsize) - l_mem(realosize);
  return newblock;
}
