// The garbage collector: a full collection of a heap at the console's
// memory limit.
//
// Goal: at most 3 ms for a full collection of a heap that the cart
// runtime's allocator charges 2 MiB (its limit is 0x204000 bytes with the
// token overhead). The heap is what a cart builds: tables with array and
// hash parts, strings short and long, closures with upvalues, userdata,
// and nested tables; everything stays reachable, so every collection marks
// and sweeps the whole heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "charging_alloc.h"
#include "vs_do.h"
#include "vs_func.h"
#include "vs_gc.h"
#include "vs_mem.h"
#include "vs_string.h"
#include "vs_table.h"

namespace {

void push(lua_State *L, const TValue &v) {
  luaD_checkstack(L, 1);
  setobj2s(L, L->top, &v);
  L->top++;
}

void store(lua_State *L, Table *t, int k, const TValue &v) {
  push(L, v);  // anchored while the table grows
  TValue val = L->top[-1];
  luaH_setint(L, t, k, &val);
  L->top--;
}

// Fills the heap with a cart-like mix until the charge reaches target.
void build_heap(lua_State *L, ChargingAlloc *a, long long target) {
  luaD_checkstack(L, 1);
  Table *root = luaH_new(L);
  sethvalue(L, L->top, root);
  L->top++;
  int n = 0;
  char name[48];
  while (a->charged < target) {
    TValue v;
    switch (n % 8) {
      case 0:
      case 1: {  // an object: a few named fields
        Table *t = luaH_new(L);
        sethvalue(L, &v, t);
        store(L, root, ++n, v);
        for (int f = 0; f < 4; f++) {
          std::snprintf(name, sizeof name, "field%d", f + (n % 13));
          TValue key, val;
          setsvalue(L, &key, luaS_new(L, name));
          push(L, key);
          setnvalue(&val, fx_from_int(f));
          setobj2t(L, luaH_set(L, t, &key), &val);
          L->top--;
        }
        continue;
      }
      case 2: {  // a list of numbers
        Table *t = luaH_new(L);
        sethvalue(L, &v, t);
        store(L, root, ++n, v);
        for (int i = 1; i <= 16; i++) {
          TValue num;
          setnvalue(&num, fx_from_int(i));
          luaH_setint(L, t, i, &num);
        }
        continue;
      }
      case 3:
        std::snprintf(name, sizeof name, "name %d", n);
        setsvalue(L, &v, luaS_new(L, name));
        break;
      case 4: {
        std::string text(60 + n % 40, char('a' + n % 26));
        setsvalue(L, &v, luaS_newlstr(L, text.data(), text.size()));
        break;
      }
      case 5: {  // a closure with two closed upvalues
        LClosure *c = &luaF_newLclosure(L, 2)->l;
        setclLvalue(L, &v, c);
        store(L, root, ++n, v);
        for (int i = 0; i < 2; i++) {
          c->upvals[i] = luaF_newupval(L);
          setnvalue(c->upvals[i]->v, fx_from_int(i));
        }
        continue;
      }
      case 6: setuvalue(L, &v, luaS_newudata(L, 24, nullptr)); break;
      default: {  // a nested table of tables
        Table *t = luaH_new(L);
        sethvalue(L, &v, t);
        store(L, root, ++n, v);
        for (int i = 1; i <= 4; i++) {
          TValue inner;
          sethvalue(L, &inner, luaH_new(L));
          store(L, t, i, inner);
        }
        continue;
      }
    }
    store(L, root, ++n, v);
  }
}

void BM_FullCollectionAtTheMemoryLimit(benchmark::State &state) {
  ChargingAlloc a;
  lua_State *L = lua_newstate(ChargingAlloc::fn, &a);
  lua_gc(L, LUA_GCSETPAUSE, 100);
  lua_gc(L, LUA_GCSETSTEPMUL, 200);
  lua_gc(L, LUA_GCSTOP, 0);
  if (state.range(0) == KGC_GEN) lua_gc(L, LUA_GCGEN, 0);
  build_heap(L, &a, 2 * 1024 * 1024);
  lua_gc(L, LUA_GCCOLLECT, 0);
  for (auto _ : state) lua_gc(L, LUA_GCCOLLECT, 0);
  state.counters["charged_KiB"] = double(a.charged) / 1024;
  state.counters["raw_KiB"] = double(a.raw) / 1024;
  long long objects = 0;
  for (GCObject *o = G(L)->allgc; o != nullptr; o = gch(o)->next) objects++;
  for (int i = 0; i < G(L)->strt.size; i++)
    for (GCObject *o = G(L)->strt.hash[i]; o != nullptr; o = gch(o)->next) objects++;
  state.counters["objects"] = double(objects);
  lua_close(L);
}
BENCHMARK(BM_FullCollectionAtTheMemoryLimit)
    ->Arg(KGC_NORMAL)
    ->Arg(KGC_GEN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
