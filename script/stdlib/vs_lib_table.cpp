// The table library: its opener, concat and sort. insert, pack, unpack
// and remove are the core's own (vlualib.h: tinsert and tremove are the
// cart functions add and deli, with their argument order and charges).
//
// Both functions read and write the table raw and take its length from
// the length operator (luaL_len: the whole part, so 32,768 and more reads
// as a negative length and the range is empty).
//
// sort is a quicksort taken step by step as described at `sort_range`:
// which of two equal elements ends first, and the moment an inconsistent
// order function is caught ("invalid order function for sorting"), depend
// on its exact sequence of comparisons, so it must not be replaced by
// another sort. The order function is called without a continuation: code
// in it cannot yield (the budget's forced yield fails there).
#include "vlualib.h"
#include "vorn5_fixmath.h"
#include "vs_stdlib.h"

namespace {

// ---- concat ----

void add_entry(lua_State *L, luaL_Buffer *text, int k) {
  lua_rawgeti(L, 1, k);
  if (!lua_isstring(L, -1))
    luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1),
               fx_from_int(k));
  luaL_addvalue(text);
}

int tconcat(lua_State *L) {
  size_t separator_length = 0;
  const char *separator = luaL_optlstring(L, 2, "", &separator_length);
  luaL_checktype(L, 1, LUA_TTABLE);
  const int first = luaL_optint(L, 3, 1);
  const int last = lua_isnoneornil(L, 4) ? luaL_len(L, 1) : luaL_checkint(L, 4);
  luaL_Buffer text;
  luaL_buffinit(L, &text);
  // Positions are whole parts of 16.16 numbers, so k + 1 cannot overflow.
  for (int k = first; k <= last; k++) {
    add_entry(L, &text, k);
    if (k != last) luaL_addlstring(&text, separator, separator_length);
  }
  luaL_pushresult(&text);
  return 1;
}

// ---- sort ----
// Stack: 1 the table, 2 the order function or nil, then working values.

constexpr int kOrderSlot = 2;

// Whether the value at index a sorts before the one at index b (absolute
// or negative indices): the order function's first result, or the
// less-than operator without one.
bool before(lua_State *L, int a, int b) {
  if (lua_isnil(L, kOrderSlot)) return lua_compare(L, a, b, LUA_OPLT) != 0;
  const int a_abs = lua_absindex(L, a);
  const int b_abs = lua_absindex(L, b);
  lua_pushvalue(L, kOrderSlot);
  lua_pushvalue(L, a_abs);
  lua_pushvalue(L, b_abs);
  lua_call(L, 2, 1);
  const bool yes = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return yes;
}

// Pops the top two values v1 (below) and v2 (top) into the table:
// t[x] = v2 and t[y] = v1. With t[x] and t[y] pushed in that order it
// swaps them.
void put_back_crossed(lua_State *L, int x, int y) {
  lua_rawseti(L, 1, x);
  lua_rawseti(L, 1, y);
}

[[noreturn]] void bad_order(lua_State *L) { luaL_error(L, "invalid order function for sorting"); }

// Sorts t[lo .. hi]. For each range: order its two ends, then make the
// middle element the median of the three (a middle before the low end
// swaps with it, else a high end before the middle swaps with it); ranges
// of two or three elements are done then. The middle element is the
// pivot: it moves to hi - 1, and i walks up from lo and j down from hi - 1
// swapping the pairs on the wrong sides, each walk caught when it runs
// onto its end of the range (only an order function that contradicts
// itself gets there). The pivot then goes to where i stopped; the smaller
// side is sorted by a nested call and the larger one by the loop, so the
// nesting stays logarithmic. A swap stores the values its comparison
// read.
void sort_range(lua_State *L, int lo, int hi) {
  while (lo < hi) {
    lua_rawgeti(L, 1, lo);
    lua_rawgeti(L, 1, hi);
    if (before(L, -1, -2))
      put_back_crossed(L, lo, hi);
    else
      lua_pop(L, 2);
    if (hi - lo == 1) return;
    const int mid = (lo + hi) / 2;
    lua_rawgeti(L, 1, mid);
    lua_rawgeti(L, 1, lo);
    if (before(L, -2, -1)) {
      put_back_crossed(L, mid, lo);
    } else {
      lua_pop(L, 1);  // t[mid] stays for the second comparison
      lua_rawgeti(L, 1, hi);
      if (before(L, -1, -2))
        put_back_crossed(L, mid, hi);
      else
        lua_pop(L, 2);
    }
    if (hi - lo == 2) return;
    // The pivot stays on the stack for the walks, and goes to hi - 1.
    lua_rawgeti(L, 1, mid);
    const int pivot = lua_gettop(L);
    lua_pushvalue(L, pivot);
    lua_rawgeti(L, 1, hi - 1);
    put_back_crossed(L, mid, hi - 1);
    int i = lo;
    int j = hi - 1;
    for (;;) {
      // Up to the first element not below the pivot, which stays pushed.
      for (;;) {
        lua_rawgeti(L, 1, ++i);
        if (!before(L, -1, pivot)) break;
        if (i >= hi) bad_order(L);
        lua_pop(L, 1);
      }
      // Down to the first element the pivot is not below, pushed too.
      for (;;) {
        lua_rawgeti(L, 1, --j);
        if (!before(L, pivot, -1)) break;
        if (j <= lo) bad_order(L);
        lua_pop(L, 1);
      }
      if (j < i) break;
      put_back_crossed(L, i, j);
    }
    lua_settop(L, pivot - 1);
    lua_rawgeti(L, 1, hi - 1);
    lua_rawgeti(L, 1, i);
    put_back_crossed(L, hi - 1, i);
    if (i - lo < hi - i) {
      sort_range(L, lo, i - 1);
      lo = i + 1;
    } else {
      sort_range(L, i + 1, hi);
      hi = i - 1;
    }
  }
}

int sort(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int n = luaL_len(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, kOrderSlot)) luaL_checktype(L, kOrderSlot, LUA_TFUNCTION);
  lua_settop(L, kOrderSlot);
  sort_range(L, 1, n);
  return 0;
}

const luaL_Reg tab_funcs[] = {
    {"concat", tconcat}, {"insert", tinsert}, {"pack", pack},
    {"unpack", unpack},  {"remove", tremove}, {"sort", sort},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_table(lua_State *L) {
  luaL_newlib(L, tab_funcs);
  return 1;
}
