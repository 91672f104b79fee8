// Buffered input streams and growable buffers.
#include "vs_stream.h"

#include <cstring>

#include "vs_mem.h"

void luaZ_init(lua_State *L, ZIO *z, lua_Reader reader, void *data) {
  z->L = L;
  z->reader = reader;
  z->data = data;
  z->n = 0;
  z->p = nullptr;
}

int luaZ_fill(ZIO *z) {
  size_t size;
  const char *block = z->reader(z->L, z->data, &size);
  if (block == nullptr || size == 0) return EOZ;
  z->n = size - 1;  // the first byte is taken now
  z->p = block;
  return static_cast<unsigned char>(*z->p++);
}

size_t luaZ_read(ZIO *z, void *b, size_t n) {
  char *dst = static_cast<char *>(b);
  while (n > 0) {
    if (z->n == 0) {
      if (luaZ_fill(z) == EOZ) return n;  // bytes still missing
      z->n++;  // luaZ_fill took a byte: give it back
      z->p--;
    }
    size_t m = n <= z->n ? n : z->n;
    std::memcpy(dst, z->p, m);
    z->n -= m;
    z->p += m;
    dst += m;
    n -= m;
  }
  return 0;
}

void luaZ_resizebuffer(lua_State *L, Mbuffer *b, size_t size) {
  luaM_reallocvector(L, b->buffer, b->buffsize, size);
  b->buffsize = size;
  if (b->n > size) b->n = size;
}

char *luaZ_openspace(lua_State *L, Mbuffer *b, size_t n) {
  if (n > b->buffsize) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    luaZ_resizebuffer(L, b, n);
  }
  return b->buffer;
}
