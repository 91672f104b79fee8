// The allocation interface (module luaM_).
//
// Every block of a state passes through luaM_realloc_, which keeps the
// state's count of bytes in use (totalbytes + GCdebt) equal to what the
// allocator handed out. A growing request the allocator refuses gets one
// emergency collection and a second try while the collector runs; after
// that, or at once with the collector stopped, the request raises a memory
// error. Shrinking and freeing never fail. The collector itself never
// grows a block, so no collection ever starts inside another.
#include "vs_mem.h"

#include "vs_debug.h"
#include "vs_do.h"
#include "vs_gc.h"

namespace {

constexpr int kFirstVectorSize = 4;

// May a refused request be retried after an emergency collection (and may
// the test mode collect before a request)? Not inside a collection.
inline bool may_collect(const global_State *gs) {
  return gs->gcrunning && gs->gckind != KGC_EMERGENCY;
}

}  // namespace

void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, int limit,
                    const char *what) {
  const int now = *size;
  int grown;
  if (now < limit / 2) {
    grown = now * 2 < kFirstVectorSize ? kFirstVectorSize : now * 2;
  } else if (now < limit) {
    grown = limit;
  } else {
    // The limit is shown as a script integer, as the parser's own are.
    luaG_runerror(L, "too many %s (limit is %d)", what, fx_from_int(limit));
  }
  void *moved = luaM_reallocv(L, block, size_t(now), size_t(grown), size_elem);
  *size = grown;
  return moved;
}

void luaM_toobig(lua_State *L) { luaG_runerror(L, "memory allocation error: block too big"); }

void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize) {
  global_State *gs = G(L);
  // osize is the kind of a new object when there is no block yet.
  const size_t had = block != nullptr ? osize : 0;
  const bool grows = nsize > had;
  if (grows && gs->gcstress && may_collect(gs)) luaC_allocgc(L);
  void *result = gs->frealloc(gs->ud, block, osize, nsize);
  if (result == nullptr && nsize > 0) {
    if (may_collect(gs)) {
      luaC_fullgc(L, 1);
      result = gs->frealloc(gs->ud, block, osize, nsize);
    }
    if (result == nullptr) luaD_throw(L, LUA_ERRMEM);
  }
  gs->GCdebt += l_mem(nsize) - l_mem(had);
  return result;
}
