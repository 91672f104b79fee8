// An allocator that charges blocks as the cart runtime's script allocator
// does: the console's memory statistic and limit count these charges, not
// the bytes. Each block carries its charge in front of it.
//
//   new block: plain memory (kind 0) nsize / 2; strings nsize - 8; tables
//   and closures nsize / 2; userdata, threads, prototypes, upvalues 32;
//   resize: 0 stays 0, a charge of osize / 2 becomes nsize / 2, else nsize.
#pragma once
#include <cstdlib>
#include <cstring>

#include "vlua.h"

struct ChargingAlloc {
  long long charged = 0;   // the console's heap_bytes
  long long raw = 0;       // bytes asked for
  long long peak_charged = 0;
  long long allocated = 0; // bytes of every growing request, in all
  long long limit = -1;     // refuse growth that would charge past this; none when negative
  long long blocks = 0;     // blocks held

  bool refused(long long dcharge) const { return limit >= 0 && dcharge > 0 && charged + dcharge > limit; }

  static long long charge_new(size_t kind, size_t nsize) {
    switch (kind) {
      case 0: return (long long)nsize / 2;
      case LUA_TSTRING: return (long long)nsize - 8;
      case LUA_TTABLE:
      case LUA_TFUNCTION: return (long long)nsize / 2;
      case LUA_TUSERDATA:
      case LUA_TTHREAD:
      case 9:    // prototypes
      case 10:   // upvalues
        return 32;
      default: return (long long)nsize / 2;
    }
  }

  static void *fn(void *ud, void *block, size_t osize, size_t nsize) {
    return static_cast<ChargingAlloc *>(ud)->alloc(block, osize, nsize);
  }

  void *alloc(void *block, size_t osize, size_t nsize) {
    if (block == nullptr) {
      if (nsize == 0) return nullptr;
      long long c = charge_new(osize, nsize);
      if (refused(c)) return nullptr;
      char *p = static_cast<char *>(std::malloc(nsize + 16));
      if (p == nullptr) return nullptr;
      blocks++;
      std::memcpy(p, &c, sizeof c);
      add(c, (long long)nsize, (long long)nsize);
      return p + 16;
    }
    char *base = static_cast<char *>(block) - 16;
    long long old;
    std::memcpy(&old, base, sizeof old);
    if (nsize == 0) {
      add(-old, -(long long)osize, 0);
      blocks--;
      std::free(base);
      return nullptr;
    }
    long long c = old == 0                        ? 0
                  : old == (long long)osize / 2 ? (long long)nsize / 2
                                                : (long long)nsize;
    if (nsize > osize && refused(c - old)) return nullptr;
    char *p = static_cast<char *>(std::realloc(base, nsize + 16));
    if (p == nullptr) return nullptr;
    std::memcpy(p, &c, sizeof c);
    add(c - old, (long long)nsize - (long long)osize,
        nsize > osize ? (long long)(nsize - osize) : 0);
    return p + 16;
  }

  void add(long long dcharge, long long draw, long long grown) {
    charged += dcharge;
    raw += draw;
    allocated += grown;
    if (charged > peak_charged) peak_charged = charged;
  }
};
