// Input streams and growable buffers (module luaZ_).
//
// A stream owns no memory: it keeps the reader's latest block as a window
// (p, n) of unread bytes. A reader that answers with no block or an empty
// one has reached the end; the window then stays empty.
#include "vs_stream.h"

#include <cstring>

#include "vs_mem.h"

namespace {

// Asks the reader for a new window; false at the end of the stream.
bool next_window(ZIO *z) {
  size_t got = 0;
  const char *block = z->reader(z->L, z->data, &got);
  if (block == nullptr || got == 0) return false;
  z->p = block;
  z->n = got;
  return true;
}

}  // namespace

void luaZ_init(lua_State *L, ZIO *z, lua_Reader fetch, void *fetchdata) {
  z->reader = fetch;
  z->data = fetchdata;
  z->L = L;
  z->p = nullptr;
  z->n = 0;
}

// Called by zgetc when the window is empty: the first byte of the next one.
int luaZ_fill(ZIO *stream) {
  if (!next_window(stream)) return EOZ;
  stream->n--;
  return static_cast<unsigned char>(*stream->p++);
}

size_t luaZ_read(ZIO *z, void *dst, size_t n) {
  char *out = static_cast<char *>(dst);
  size_t missing = n;
  while (missing > 0) {
    if (z->n == 0 && !next_window(z)) break;
    size_t chunk = missing < z->n ? missing : z->n;
    std::memcpy(out, z->p, chunk);
    out += chunk;
    z->p += chunk;
    z->n -= chunk;
    missing -= chunk;
  }
  return missing;
}

// A buffer's length never exceeds its size.
void luaZ_resizebuffer(lua_State *L, Mbuffer *b, size_t size) {
  luaM_reallocvector(L, b->buffer, b->buffsize, size);
  b->buffsize = size;
  if (b->n > size) b->n = size;
}

char *luaZ_openspace(lua_State *L, Mbuffer *b, size_t n) {
  if (b->buffsize < n) luaZ_resizebuffer(L, b, n < LUA_MINBUFFER ? size_t(LUA_MINBUFFER) : n);
  return b->buffer;
}
