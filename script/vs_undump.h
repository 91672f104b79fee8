// Binary chunks (module luaU_): the precompiled form of a function, with
// 4-byte 16.16 numbers: the writer luaU_dump and the reader luaU_undump.
#pragma once
#include "vs_object.h"
#include "vs_stream.h"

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
// Reads a chunk whose signature byte the loader has consumed and pushes
// its closure (with as many upvalues as the main function declares, none
// of them made yet). The code is checked before anything can run it. Any
// fault raises LUA_ERRSYNTAX with "NAME: WHY precompiled chunk" (WHY one
// of "truncated", "not a", "version mismatch in", "incompatible",
// "corrupted"); buff is the loader's scratch buffer.
Closure *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff, const char *name);
