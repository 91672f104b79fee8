// Internal limits, basic types and helpers of the script core.
#pragma once
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "vlua.h"
#include "vorn5_fixmath.h"

typedef unsigned char lu_byte;
typedef uint32_t lu_int32;
typedef size_t lu_mem;       // memory counts that are never negative
typedef ptrdiff_t l_mem;     // memory counts that may be negative (debt)
typedef uint32_t Instruction;

#define MAX_SIZET (~size_t(0))
#define MAX_LUMEM (~lu_mem(0))
#define MAX_LMEM (l_mem(MAX_LUMEM >> 1))
// Largest int with room to spare for the '+1' of some computations.
#define MAX_INT (INT_MAX - 2)

#ifdef NDEBUG
#define lua_assert(c) ((void)0)
#else
#define lua_assert(c) assert(c)
#endif
#define api_check(L, c, msg) lua_assert((c) && msg)

#define cast(t, e) ((t)(e))
#define cast_byte(i) cast(lu_byte, (i))
#define cast_int(i) cast(int, (i))
#define cast_num(i) cast(lua_Number, (i))

// Limits that the later modules share.
enum {
  LUAI_MAXSTACK = 1000000,       // usable stack slots of one thread
  ERRORSTACKSIZE = LUAI_MAXSTACK + 200,
  EXTRA_STACK = 5,               // slots above the usable end of a stack
  BASIC_STACK_SIZE = 2 * LUA_MINSTACK,
  LUAI_MAXCCALLS = 200,          // nested C calls
  LUAI_MAXSHORTLEN = 40,         // longest interned string
  MINSTRTABSIZE = 32,            // initial string-table buckets
  LUA_MINBUFFER = 32,            // smallest growable buffer
  LUAI_GCPAUSE = 200,
  LUAI_GCMAJOR = 200,
  LUAI_GCMUL = 200,
  GCSTEPSIZE = 2400,             // bytes of debt per collector step
};

#define MEMERRMSG "not enough memory"

// The character classes of the "C" locale, whatever the process locale is.
inline bool vs_isdigit(int c) { return c >= '0' && c <= '9'; }
inline bool vs_isxdigit(int c) {
  return vs_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool vs_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int vs_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
