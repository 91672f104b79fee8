// zlib-format compression of byte blocks (dormant: nothing in the player calls it).
#pragma once
#include <cstdint>

// Compresses len bytes into a new block (free it with wexo_free). 0 on
// success, else the codec's (negative) error. The window is 512 bytes
// unless set otherwise.
int wexo_compress(const void *data, int32_t len, uint8_t **out, int32_t *out_len);
// Inflates a complete zlib stream into a new block (at most 1 GiB; free it
// with wexo_free). 0 on success, else non-zero.
int wexo_decompress(const void *data, int32_t len, uint8_t **out, int32_t *out_len);
// The compressor's window: rounded up to a power of two in 512..32768.
void wexo_set_zlib_window_size(int32_t size);
