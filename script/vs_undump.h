// Binary chunks (module luaU_): the precompiled form of a function, with
// 4-byte 16.16 numbers. The writer is luaU_dump; the reader is to come.
#pragma once
#include "vs_object.h"

// The header: signature, version 5.2, format 0, little-endian, sizes of
// int (4), size_t (8), Instruction (4) and number (4), integral numbers,
// and a tail that catches text-mode conversions.
enum { LUAC_HEADERSIZE = 18 };
#define LUA_SIGNATURE "\x1bLua"
#define LUAC_TAIL "\x19\x93\r\n\x1a\n"

// Writes the 18 header bytes into h.
void luaU_header(lu_byte *h);
// Writes the chunk of prototype f through w; strip leaves out the debug
// information. Returns the first non-zero result of w, else 0.
int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip);
