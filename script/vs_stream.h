// Buffered input streams and growable buffers (module luaZ_).
#pragma once
#include "vs_limits.h"

enum { EOZ = -1 };  // end of stream

struct Zio {
  size_t n;          // bytes still unread
  const char *p;     // current position in the block
  lua_Reader reader;
  void *data;        // the reader's data
  lua_State *L;
};
using ZIO = Zio;

void luaZ_init(lua_State *, ZIO *z, lua_Reader fetch, void *fetchdata);
// Asks the reader for the next block; its first byte, or EOZ at the end.
int luaZ_fill(ZIO *stream);
// Reads n bytes into dst; returns the count that could not be read.
size_t luaZ_read(ZIO *z, void *dst, size_t n);
inline int zgetc(ZIO *z) {
  if (z->n > 0) {
    z->n--;
    return static_cast<unsigned char>(*z->p++);
  }
  return luaZ_fill(z);
}

struct Mbuffer {
  char *buffer;
  size_t n;         // bytes in use
  size_t buffsize;  // bytes allocated
};

inline void luaZ_initbuffer(lua_State *, Mbuffer *b) {
  b->buffer = nullptr;
  b->n = 0;
  b->buffsize = 0;
}
inline char *luaZ_buffer(Mbuffer *b) { return b->buffer; }
inline size_t luaZ_sizebuffer(const Mbuffer *b) { return b->buffsize; }
inline size_t luaZ_bufflen(const Mbuffer *b) { return b->n; }
inline void luaZ_resetbuffer(Mbuffer *b) { b->n = 0; }
void luaZ_resizebuffer(lua_State *L, Mbuffer *b, size_t size);
inline void luaZ_freebuffer(lua_State *L, Mbuffer *b) { luaZ_resizebuffer(L, b, 0); }
// Makes room for n bytes (at least LUA_MINBUFFER) and returns the buffer.
char *luaZ_openspace(lua_State *L, Mbuffer *b, size_t n);
