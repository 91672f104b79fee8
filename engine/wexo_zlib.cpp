// zlib-format streams through zlib: dynamic Huffman blocks with LZ77 over a
// small window (512 bytes unless set otherwise).
#include "wexo_zlib.h"

#include <zlib.h>

#include "wexo_mem.h"

namespace {

// Base-2 logarithm of the compressor's window, 9 for 512 bytes. wexo_compress reads it at each
// call, so a change counts from the next block on.
int window_bits = 9;
constexpr size_t BLOCK_LIMIT = WEXO_BLOCK_LIMIT;

}  // namespace

void wexo_set_zlib_window_size(int32_t size) {
  // Size 1000 gives 10 bits: 512 is too small, 1024 is enough. Sizes up to 512, negative ones too,
  // stay at 9; sizes above 32768 stop at 15.
  int bits = 9;
  while (bits < 15 && (int32_t(1) << bits) < size) bits++;
  window_bits = bits;
}

int wexo_compress(const void *data, int32_t len, uint8_t **out, int32_t *out_len) {
  if (!out || !out_len || len < 0 || (!data && len > 0)) return Z_STREAM_ERROR;
  *out = nullptr;
  *out_len = 0;
  z_stream z = {};
  int result = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) return result;
  // Sized for the worst case, so that one deflate call with Z_FINISH can take the whole input.
  const uLong bound = deflateBound(&z, uLong(len));
  uint8_t *block = bound <= WEXO_BLOCK_LIMIT ? static_cast<uint8_t *>(wexo_malloc_(bound)) : nullptr;
  if (!block) {
    deflateEnd(&z);
    return Z_MEM_ERROR;
  }
  z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
  z.avail_in = uInt(len);
  z.next_out = block;
  z.avail_out = uInt(bound);
  result = deflate(&z, Z_FINISH);
  const uLong total = z.total_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) {
    wexo_free(block);
    // Z_OK here means unfinished output; passed on as it is, it would read as success.
    return result == Z_OK ? Z_BUF_ERROR : result;
  }
  *out = block;
  *out_len = int32_t(total);
  return 0;
}

int wexo_decompress(const void *data, int32_t len, uint8_t **out, int32_t *out_len) {
  if (!out || !out_len || len < 0 || (!data && len > 0)) return Z_STREAM_ERROR;
  *out = nullptr;
  *out_len = 0;
  z_stream z = {};
  // 15 bits accept any window a zlib header can declare, so decompression does not depend on
  // window_bits.
  int result = inflateInit2(&z, 15);
  if (result != Z_OK) return result;
  // A first guess: 100 bytes of input start with 656. The 256 keeps the block non-empty when len
  // is 0.
  size_t capacity = size_t(len) * 4 + 256;
  if (capacity > BLOCK_LIMIT) capacity = BLOCK_LIMIT;
  uint8_t *block = static_cast<uint8_t *>(wexo_malloc_(capacity));
  z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
  z.avail_in = uInt(len);
  result = block ? Z_OK : Z_MEM_ERROR;
  while (result == Z_OK) {
    if (z.total_out == capacity) {
      // Full: grow, up to the allocator's limit.
      if (capacity >= BLOCK_LIMIT) {
        result = Z_BUF_ERROR;
        break;
      }
      const size_t grown = capacity * 2 > BLOCK_LIMIT ? BLOCK_LIMIT : capacity * 2;
      uint8_t *bigger = static_cast<uint8_t *>(wexo_realloc(block, grown));
      if (!bigger) {
        result = Z_MEM_ERROR;
        break;
      }
      block = bigger;
      capacity = grown;
    }
    z.next_out = block + z.total_out;
    z.avail_out = uInt(capacity - z.total_out);
    result = inflate(&z, Z_NO_FLUSH);
    // Output has room here, so a stall with no input left means truncation. The next line would
    // otherwise turn it into Z_OK and the loop would not end.
    if (result == Z_BUF_ERROR && z.avail_in == 0) result = Z_DATA_ERROR;  // the stream is cut short
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  const uLong total = z.total_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END) {
    wexo_free(block);
    return result == Z_OK ? Z_DATA_ERROR : result;
  }
  *out = block;
  *out_len = int32_t(total);
  return 0;
}
