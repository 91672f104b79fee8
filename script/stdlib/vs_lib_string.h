// Shared between the two halves of the string library: the pattern
// functions (vs_lib_pattern.cpp) that the library table of
// vs_lib_string.cpp lists.
#pragma once
#include "vlauxlib.h"

int str_find(lua_State *L);
int str_match(lua_State *L);
int gmatch(lua_State *L);
int str_gsub(lua_State *L);

// A position argument made absolute: a negative one counts from the end
// (-1 is the last byte), one before the start becomes 0.
inline size_t vs_absolute_position(lua_Integer pos, size_t length) {
  if (pos >= 0) return size_t(pos);
  if (size_t(0) - size_t(pos) > length) return 0;
  return length - (size_t(0) - size_t(pos)) + 1;
}
