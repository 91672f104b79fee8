/*
 * Puts a small header with a magic word and the block's size in front of every block taken from
 * the standard heap, and hands out the address just after it. The allocating functions share one
 * helper that writes the header; resizing and freeing step back from the caller's pointer to find
 * it, and go on only when the magic matches. A block from here must therefore come back here, not
 * go straight to the standard library.
 */
#include "wexo_mem.h"

#include "wexo_config.h"
#include "wexo_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int wexo_items_created = 0;

namespace {

struct block_header {
  uint32_t magic;
  uint32_t size;
};
static_assert(sizeof(block_header) == 8, "the block header is two words");

block_header *header_of(void *block) {
  return reinterpret_cast<block_header *>(static_cast<unsigned char *>(block) - sizeof(block_header));
}

// Requests are sizes of at most the limit; anything larger (or a header that
// would overflow) is refused before the standard library is asked.
void *allocate(size_t len, bool clear) {
  if (len == 0 || len > WEXO_BLOCK_LIMIT) return nullptr;
  void *raw = clear ? std::calloc(1, len + sizeof(block_header)) : std::malloc(len + sizeof(block_header));
  if (!raw) return nullptr;
  block_header *h = static_cast<block_header *>(raw);
  h->magic = WEXO_BLOCK_MAGIC;
  h->size = static_cast<uint32_t>(len);
  return h + 1;
}

}  // namespace

void *wexo_malloc(size_t len) {
  // Tested before the addition, which could otherwise wrap. A request for 0 bytes succeeds with
  // 16, unlike wexo_calloc(0).
  if (len > WEXO_BLOCK_LIMIT - 16) return nullptr;
  return allocate(len + 16, true);
}

void *wexo_calloc(size_t len) { return allocate(len, true); }

void *wexo_malloc_(size_t len) { return allocate(len, false); }

void *wexo_realloc(void *block, size_t len) {
  if (!block) return wexo_malloc(len);
  if (len == 0 || len > WEXO_BLOCK_LIMIT) return nullptr;
  block_header *h = header_of(block);
  if (h->magic != WEXO_BLOCK_MAGIC) return nullptr;
  // The magic moves along with the contents, so only the size is renewed. Bytes gained by growing
  // are not cleared.
  void *raw = std::realloc(h, len + sizeof(block_header));
  if (!raw) return nullptr;  // the old block stays valid and owned by the caller
  h = static_cast<block_header *>(raw);
  h->size = static_cast<uint32_t>(len);
  return h + 1;
}

void wexo_memset(void *p, int byte, size_t n) { std::memset(p, byte, n); }

void wexo_free(void *block) {
  if (!block || cconfig.deferred_dealloc) return;
  block_header *h = header_of(block);
  if (h->magic != WEXO_BLOCK_MAGIC) {
    std::printf("wexo_free fail %x %x\n", h->magic, h->size);
    std::fflush(stdout);
    wexo_debugf("wexo_free fail %x %x\n", h->magic, h->size);
    return;
  }
  // Only whole words are overwritten: a 10-byte block gets two patterns, and its last 2 bytes stay
  // as they were.
  uint32_t words = h->size / 4;
  unsigned char *p = static_cast<unsigned char *>(block);
  const uint32_t pattern = 0xdeadbeefu;
  for (uint32_t i = 0; i < words; i++) std::memcpy(p + 4 * i, &pattern, 4);
  h->magic = WEXO_BLOCK_FREED_MAGIC;
  h->size = WEXO_BLOCK_FREED_SIZE;
  std::free(h);
}
