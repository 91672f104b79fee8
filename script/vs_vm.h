// Parts of the interpreter's interface (module luaV_) that the object
// modules already need.
#pragma once
#include "vs_string.h"

// Raw equality: same tag, then numbers and booleans by their 32-bit values,
// long strings by their bytes, everything else by identity.
inline bool luaV_rawequalobj(const TValue *t1, const TValue *t2) {
  if (!ttisequal(t1, t2)) return false;
  switch (ttype(t1)) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TLCF:
    case LUA_TFCF: return fvalue(t1) == fvalue(t2);
    case LUA_TLNGSTR: return luaS_eqlngstr(rawtsvalue(t1), rawtsvalue(t2)) != 0;
    default: return gcvalue(t1) == gcvalue(t2);
  }
}
