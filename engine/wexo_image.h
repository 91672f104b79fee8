// Image files: PNG (the live format, through libpng), and the uncompressed
// TGA and 24-bit BMP readers and writers (nothing in the player uses those).
// Engine pixels are 0xAARRGGBB words; PNG data is R, G, B, A bytes.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_stream.h"

enum : int32_t {
  WEXO_IMAGE_MAX_SIDE = 16384,        // larger images are refused
  WEXO_PNG_MAX_FILE = 0x10000000,     // larger PNG files on disk are refused
};

// Decoder results besides 0 (success).
enum : int {
  WEXO_PNG_BAD_DATA = 1,       // not a PNG, or damaged
  WEXO_PNG_BAD_FORMAT = 2,     // an output colour type or bit depth the decoder does not give
  WEXO_PNG_TOO_LARGE = 3,      // a side outside 1..16384, or more pixels than the data can hold
  WEXO_PNG_NO_MEMORY = 4,
  WEXO_PNG_NO_STREAM = 100,
  WEXO_PNG_UNREADABLE = 101,   // the stream's bytes could not be read
  WEXO_PNG_WRITE_FAILED = 102, // the file could not be made or written
  WEXO_PNG_FILE_TOO_LARGE = 333,
};

// A 32-bit bitmap, or null. Opens the path with wexo_fopen, so in-memory
// files of the virtual disk are found too.
cbitmap *wexo_load_png(const char *path);
// A memory stream is decoded whole from its start (whatever its position),
// which is left at 0. Every stored sample is kept as it is: no gamma or
// colour management; 16-bit samples give their high byte; palette, grey and
// transparency-key images are expanded to R, G, B, A.
cbitmap *wexo_load_png_from_file(cfile *f);
// The decoder itself (libpng does the work): R, G, B, A bytes, 8 bits each,
// in a block to free with wexo_free. 0 or one of the codes above.
int LodePNG_decode32_wexo_file(uint8_t **out, uint32_t *width, uint32_t *height, cfile *f);
// The same for an output of colour type 6 (RGBA) or 2 (RGB), 8 bits.
int LodePNG_decode_wexo_file(uint8_t **out, uint32_t *width, uint32_t *height, cfile *f, int colour_type,
                             int bit_depth);
// Writes an RGBA PNG of 8 bits a channel: 32-bit pixels as they are, 8-bit
// ones through wexo_palette with index 0 fully transparent. 0; non-zero when
// the bitmap cannot be written, the encoder fails or the file does (the
// file is only opened once the whole image is encoded).
int wexo_save_png(const char *path, cbitmap *bitmap);
// The same PNG encoded into a memory stream (appended at its position) at a
// zlib compression level (0-9; -1 the library's default, as wexo_save_png
// writes): 0 or a code above. Writers that replace a file safely encode first.
int wexo_encode_png(cbitmap *bitmap, cbuffer *out, int level);

// TGA: 8-bit colour-mapped (through wexo_palette) or 32-bit true colour.
// 0; 1 for a bad bitmap, a side above 65535 (logged) or a file that fails.
int wexo_save_tga(const char *path, cbitmap *bitmap);
cbitmap *wexo_load_tga(const char *path);               // 8- or 32-bit bitmap, or null
// The colour map (256 RGB triples) of the last TGA read.
uint8_t *get_tga_palette();
// BMP: 24 bits, uncompressed; alpha is dropped on writing and 0 on reading.
// 32-bit only; 0, or 1 (an image over 4 GiB is logged).
int wexo_save_bmp(const char *path, cbitmap *bitmap);
cbitmap *wexo_load_bmp(const char *path);
// wexo_load_bmp, and when that gives null, wexo_load_tga.
cbitmap *wexo_load_image(const char *path);
