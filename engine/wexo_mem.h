// Engine allocator and the live-object counter.
#pragma once
#include <cstddef>
#include <cstdint>

// Every engine create function adds one, every destroy function takes one away.
extern int wexo_items_created;

// Blocks carry an 8-byte header (magic, recorded size) in front of the pointer.
enum : uint32_t {
  WEXO_BLOCK_MAGIC = 0xc0d0b10cu,
  WEXO_BLOCK_FREED_MAGIC = 0x00abba00u,
  WEXO_BLOCK_FREED_SIZE = 0x00cddc00u,
  WEXO_BLOCK_LIMIT = 0x40000000u,
};

void *wexo_malloc(size_t len);        // len + 16 zeroed bytes; null above the limit
void *wexo_calloc(size_t len);        // len zeroed bytes; null for 0 or above the limit
void *wexo_malloc_(size_t len);       // len bytes, not cleared
void *wexo_realloc(void *block, size_t len);
void wexo_free(void *block);
void wexo_memset(void *p, int byte, size_t n);
