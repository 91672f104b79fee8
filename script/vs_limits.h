// The script core's basic types, limits and small helpers, shared by
// every module of the core.
#pragma once
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "vlua.h"
#include "vorn5_fixmath.h"

using lu_byte = unsigned char;
using lu_int32 = uint32_t;
using lu_mem = size_t;      // a byte count that is never negative
using l_mem = ptrdiff_t;    // a byte count that may be (the collector's debt)
using Instruction = uint32_t;

constexpr size_t MAX_SIZET = ~size_t(0);
constexpr lu_mem MAX_LUMEM = ~lu_mem(0);
constexpr l_mem MAX_LMEM = l_mem(MAX_LUMEM >> 1);
// The largest int that still leaves room for a few additions.
constexpr int MAX_INT = INT_MAX - 2;

// Checks that hold by construction; compiled out in release builds.
#ifdef NDEBUG
#define lua_assert(cond) static_cast<void>(0)
#else
#define lua_assert(cond) assert(cond)
#endif
#define api_check(L, cond, msg) lua_assert((cond) && msg)

// Explicit conversions, spelled as the core's older code spells them.
#define cast(t, e) ((t)(e))
template <class T> constexpr lu_byte cast_byte(T v) { return static_cast<lu_byte>(v); }
template <class T> constexpr int cast_int(T v) { return static_cast<int>(v); }
template <class T> constexpr lua_Number cast_num(T v) { return static_cast<lua_Number>(v); }

enum {
  // Stacks: usable slots of one thread, the room an overflow error may
  // use, the slots kept free above the usable end, a new thread's size.
  LUAI_MAXSTACK = 1000000,
  ERRORSTACKSIZE = LUAI_MAXSTACK + 200,
  EXTRA_STACK = 5,
  BASIC_STACK_SIZE = 2 * LUA_MINSTACK,
  LUAI_MAXCCALLS = 200,          // nested C calls
  LUAI_MAXSHORTLEN = 40,         // the longest string that is interned
  MINSTRTABSIZE = 32,            // string-table buckets of a new state
  LUA_MINBUFFER = 32,            // the least a growable buffer allocates
  // Collector settings (percent) and the debt that buys one step.
  LUAI_GCPAUSE = 200,
  LUAI_GCMAJOR = 200,
  LUAI_GCMUL = 200,
  GCSTEPSIZE = 2400,
};

// The fixed error object of a failed allocation.
inline constexpr char MEMERRMSG[] = "not enough memory";

// Character classes of the "C" locale, whatever locale the process has.
inline bool vs_isdigit(int c) { return c >= '0' && c <= '9'; }
inline bool vs_isxdigit(int c) {
  return vs_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool vs_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int vs_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Work that grows with the size of an operand, where an instruction or a
// function is otherwise charged a flat cost: bytes compared, values copied
// or stored, keys probed or slots passed. Each costs one cycle per 64 units
// past the first 64 on top of the flat cost, so operands of ordinary size
// cost nothing more and no single operation runs long for a few cycles.
constexpr size_t kFreeBulkUnits = 64;
constexpr uint32_t kMaxBulkCycles = 0x40000000;  // past any budget, and no wrap
inline uint32_t vs_bulk_cycles(size_t units) {
  if (units < 2 * kFreeBulkUnits) return 0;
  const size_t cycles = (units - kFreeBulkUnits) / kFreeBulkUnits;
  return cycles < kMaxBulkCycles ? uint32_t(cycles) : kMaxBulkCycles;
}
// A cycle count raised by c, held at INT32_MAX rather than wrapping.
inline uint32_t vs_cycles_plus(uint32_t cycles, uint32_t c) {
  const uint64_t sum = uint64_t(cycles) + c;
  return int32_t(cycles) >= 0 && sum > uint64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(sum);
}
// The charge made straight into the slice counter (from code that does not
// run inside the instruction loop's own count).
inline void vs_charge_bulk(size_t units) {
  if (units >= 2 * kFreeBulkUnits)
    cpu_cycles_slice = int32_t(vs_cycles_plus(uint32_t(cpu_cycles_slice), vs_bulk_cycles(units)));
}
