// PNG files through libpng. libpng reports errors by longjmp, so each codec
// call runs in a function that holds no C++ object and keeps its state in a
// record owned by its caller.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "wexo_bitmap_util.h"
#include "wexo_core.h"
#include "wexo_image.h"
#include "wexo_mem.h"

namespace {

// Ancillary chunks (text, profiles) are not needed; none may take more than this.
constexpr png_alloc_size_t CHUNK_LIMIT = 8u << 20;
// Deflate cannot expand a byte of input to much more than 1032 bytes; a
// header that claims more pixels than its file could ever hold is refused
// before the rows are allocated.
constexpr uint64_t INFLATE_RATIO = 1100;
// A fixed allowance on top of the ratio keeps tiny files from being refused: 100 bytes of input
// may claim 100 x 1100 + 65536 = 175536 bytes of rows.
constexpr uint64_t INFLATE_SLACK = 1u << 16;

// A request for 0 bytes asks for 1, so that a null result can only mean that memory ran out.
png_voidp codec_malloc(png_structp, png_alloc_size_t n) { return wexo_malloc_(n ? n : 1); }
void codec_free(png_structp, png_voidp p) { wexo_free(p); }
// libpng requires that its error handler does not return; this jumps to the setjmp in run_decode
// or run_encode.
void codec_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void codec_warning(png_structp, png_const_charp) {}

// Lives in decode_memory's frame, not in run_decode's. Locals changed after setjmp have no
// dependable value after a longjmp, so whatever must be freed or reported after an error is kept
// here.
struct decode_job {
  const uint8_t *data;
  size_t size;
  size_t pos;
  int channels;       // of the output: 3 or 4
  png_structp png;
  png_infop info;
  uint8_t *pixels;
  png_bytep *rows;
  uint32_t width, height;
  int error;          // set before a step that can fail for a reason of our own
};

// png_error does not return, so the copy runs only when n bytes are left. pos never passes size,
// which keeps the subtraction from wrapping.
void read_data(png_structp png, png_bytep out, size_t n) {
  decode_job *job = static_cast<decode_job *>(png_get_io_ptr(png));
  if (n > job->size - job->pos) png_error(png, "the data ends early");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// Samples per pixel as the file stores them, before any expansion; a palette pixel is one index.
// Used only to estimate the size of the packed rows.
int stored_channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
  }
}

// Runs the codec; returns 0 or an error code. On an error the job's blocks
// are freed by the caller.
int run_decode(decode_job *job) {
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, codec_error, codec_warning, job, codec_malloc,
                                      codec_free);
  if (!job->png) return WEXO_PNG_NO_MEMORY;
  job->info = png_create_info_struct(job->png);
  if (!job->info) return WEXO_PNG_NO_MEMORY;
  job->error = WEXO_PNG_BAD_DATA;
  // An error in any libpng call below comes back to this line, and the code returned is whatever
  // job->error holds at that moment. That is why the field is changed ahead of the steps that
  // follow.
  if (setjmp(png_jmpbuf(job->png))) return job->error;

  // The header's sides are checked by the codec as soon as it reads them.
  png_set_user_limits(job->png, WEXO_IMAGE_MAX_SIDE, WEXO_IMAGE_MAX_SIDE);
  png_set_chunk_malloc_max(job->png, CHUNK_LIMIT);
  png_set_read_fn(job->png, job, read_data);
  png_read_info(job->png, job->info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(job->png, job->info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  // Bits rounded up to whole bytes: 10 grey pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The check
  // below adds 1 per row for PNG's filter byte, so a 16384 x 16384 RGBA image of 8 bits needs a
  // file of roughly 976 kB to be accepted.
  const uint64_t stored_row = (uint64_t(w) * uint64_t(stored_channels(colour)) * uint64_t(depth) + 7) / 8;
  if (w < 1 || h < 1 || w > uint32_t(WEXO_IMAGE_MAX_SIDE) || h > uint32_t(WEXO_IMAGE_MAX_SIDE) ||
      uint64_t(h) * (stored_row + 1) > uint64_t(job->size) * INFLATE_RATIO + INFLATE_SLACK)
    return WEXO_PNG_TOO_LARGE;

  // Samples are kept as stored: expansions only, no gamma, no background.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job->png);
  if (depth == 16) png_set_strip_16(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
  // colour is still the type from the header, so transparency that comes from a tRNS chunk has to
  // be counted separately. Otherwise an opaque filler would be requested for an image that already
  // gains an alpha channel.
  const bool has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(job->png, job->info, PNG_INFO_tRNS);
  // Images without transparency become fully opaque.
  if (job->channels == 4 && !has_alpha) png_set_add_alpha(job->png, 0xff, PNG_FILLER_AFTER);
  if (job->channels == 3 && has_alpha) png_set_strip_alpha(job->png);
  // Lets png_read_image run all the passes of an interlaced file; it has to be requested before
  // png_read_update_info.
  png_set_interlace_handling(job->png);
  // Applies the requested conversions to the info record, so that png_get_rowbytes below gives the
  // size of the converted row.
  png_read_update_info(job->png, job->info);

  const size_t row = size_t(w) * size_t(job->channels);
  job->error = WEXO_PNG_BAD_FORMAT;
  // The rows are allocated from this computed size, so libpng must agree with it before it writes
  // into them: 100 pixels of 4 channels have to be exactly 400 bytes.
  if (png_get_rowbytes(job->png, job->info) != row) png_error(job->png, "unexpected row size");
  job->error = WEXO_PNG_NO_MEMORY;
  // Both blocks go straight into the job, where decode_memory finds them even if the image data
  // turns out to be damaged halfway.
  job->pixels = static_cast<uint8_t *>(wexo_malloc_(row * h));
  job->rows = static_cast<png_bytep *>(wexo_malloc_(sizeof(png_bytep) * h));
  if (!job->pixels || !job->rows) return WEXO_PNG_NO_MEMORY;
  for (uint32_t y = 0; y < h; y++) job->rows[y] = job->pixels + size_t(y) * row;
  // From here on a failure is the file's fault again, not a lack of memory.
  job->error = WEXO_PNG_BAD_DATA;
  png_read_image(job->png, job->rows);
  // What follows the image data (text, the end chunk) is not needed.
  job->width = w;
  job->height = h;
  return 0;
}

// Owns the job and cleans up after run_decode on success and failure alike. The pixel block passes
// to the caller only on success; on an error it is freed and the outputs are left alone.
int decode_memory(const uint8_t *data, size_t size, int channels, uint8_t **out, uint32_t *width, uint32_t *height) {
  decode_job job = {};
  job.data = data;
  job.size = size;
  job.channels = channels;
  const int result = run_decode(&job);
  // run_decode can stop before the info record exists, so its address is passed only when there is
  // one.
  if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  wexo_free(job.rows);
  if (result != 0) {
    wexo_free(job.pixels);
    return result;
  }
  *out = job.pixels;
  *width = job.width;
  *height = job.height;
  return 0;
}

// Kept in encode_rgba's frame for the same reason as decode_job: the rows and libpng's records
// must still be reachable after an error jump.
struct encode_job {
  const uint8_t *rgba;
  uint32_t width, height;
  cbuffer *out;
  png_structp png;
  png_infop info;
  png_bytep *rows;
  bool write_failed;
  int level;  // zlib compression level, -1 the library's default
};

// cbuffer_add_data takes a 32-bit length, so a larger piece is refused instead of being cut short.
// png_error ends the encoding, and run_encode returns WEXO_PNG_BAD_DATA.
void write_data(png_structp png, png_bytep data, size_t n) {
  encode_job *job = static_cast<encode_job *>(png_get_io_ptr(png));
  if (n > size_t(INT32_MAX) || !cbuffer_add_data(job->out, data, int32_t(n))) {
    job->write_failed = true;
    png_error(png, "out of memory");
  }
}

// The bytes are already in the memory stream, so there is nothing to flush.
void flush_data(png_structp) {}

int run_encode(encode_job *job) {
  job->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, job, codec_error, codec_warning, job, codec_malloc,
                                       codec_free);
  if (!job->png) return WEXO_PNG_NO_MEMORY;
  job->info = png_create_info_struct(job->png);
  if (!job->info) return WEXO_PNG_NO_MEMORY;
  job->rows = static_cast<png_bytep *>(wexo_malloc_(sizeof(png_bytep) * job->height));
  if (!job->rows) return WEXO_PNG_NO_MEMORY;
  // The rows point into the caller's packed pixels, width x 4 bytes apart. The const is cast away
  // only because libpng's row type lacks it; writing an image does not change the rows.
  for (uint32_t y = 0; y < job->height; y++)
    job->rows[y] = const_cast<png_bytep>(job->rgba + size_t(y) * job->width * 4);
  if (setjmp(png_jmpbuf(job->png))) return WEXO_PNG_BAD_DATA;
  png_set_write_fn(job->png, job, write_data, flush_data);
  // A negative level skips the call, which leaves the library's default in force.
  if (job->level >= 0) png_set_compression_level(job->png, job->level);
  png_set_IHDR(job->png, job->info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  png_write_image(job->png, job->rows);
  png_write_end(job->png, nullptr);
  return 0;
}

int encode_rgba(const uint8_t *rgba, uint32_t width, uint32_t height, cbuffer *out, int level) {
  encode_job job = {};
  job.level = level;
  job.rgba = rgba;
  job.width = width;
  job.height = height;
  job.out = out;
  const int result = run_encode(&job);
  if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
  wexo_free(job.rows);
  return result;
}

// The whole of a stream's data in a block the caller frees (null when the
// stream is a memory stream: its own data is used in place).
int stream_bytes(cfile *f, const uint8_t **data, size_t *size, uint8_t **block) {
  *block = nullptr;
  if (!f) return WEXO_PNG_NO_STREAM;
  if (f->kind == WEXO_FILE_MEMORY) {
    *data = f->data;
    *size = f->length > 0 ? size_t(f->length) : 0;
    // The data is borrowed, not copied: the stream must stay open and unchanged until decoding
    // ends.
    f->pos = 0;
    return 0;
  }
  if (!f->file || std::fseek(f->file, 0, SEEK_SET) != 0) return WEXO_PNG_UNREADABLE;
  // Counted right after seeking to the start, so this is the size of the whole file.
  const int64_t n = wexo_stream_bytes_left(f);
  if (n < 0) return WEXO_PNG_UNREADABLE;
  // Checked before the block is allocated. The extra byte in that request keeps it above zero for
  // an empty file, which the decoder then reports as WEXO_PNG_BAD_DATA.
  if (n > WEXO_PNG_MAX_FILE) return WEXO_PNG_FILE_TOO_LARGE;
  *block = static_cast<uint8_t *>(wexo_malloc_(size_t(n) + 1));
  if (!*block) return WEXO_PNG_NO_MEMORY;
  if (wexo_fread(*block, 1, size_t(n), f) != size_t(n)) {
    // The pointer is cleared after the free because the caller frees the block whatever the
    // result.
    wexo_free(*block);
    *block = nullptr;
    return WEXO_PNG_UNREADABLE;
  }
  *data = *block;
  *size = size_t(n);
  return 0;
}

}  // namespace

int LodePNG_decode_wexo_file(uint8_t **out, uint32_t *width, uint32_t *height, cfile *f, int colour_type,
                             int bit_depth) {
  if (!out || !width || !height) return WEXO_PNG_BAD_FORMAT;
  *out = nullptr;
  *width = *height = 0;
  if (bit_depth != 8 || (colour_type != PNG_COLOR_TYPE_RGB_ALPHA && colour_type != PNG_COLOR_TYPE_RGB))
    return WEXO_PNG_BAD_FORMAT;
  const uint8_t *data = nullptr;
  size_t size = 0;
  uint8_t *block = nullptr;
  int result = stream_bytes(f, &data, &size, &block);
  // Of the two colour types let through above, RGB gives 3 channels and RGBA gives 4.
  if (result == 0) result = decode_memory(data, size, colour_type == PNG_COLOR_TYPE_RGB ? 3 : 4, out, width, height);
  // Null for a memory stream, whose data still belongs to the stream.
  wexo_free(block);
  return result;
}

int LodePNG_decode32_wexo_file(uint8_t **out, uint32_t *width, uint32_t *height, cfile *f) {
  return LodePNG_decode_wexo_file(out, width, height, f, PNG_COLOR_TYPE_RGB_ALPHA, 8);
}

cbitmap *wexo_load_png_from_file(cfile *f) {
  uint8_t *rgba = nullptr;
  uint32_t w = 0, h = 0;
  const int error = LodePNG_decode32_wexo_file(&rgba, &w, &h, f);
  if (error != 0) {
    wexo_debugf("wexo_load_png: decoding failed (%d)\n", error);
    return nullptr;
  }
  cbitmap *b = nullptr;
  // Within these limits the sides convert to int without loss.
  if (w >= 1 && h >= 1 && w <= uint32_t(WEXO_IMAGE_MAX_SIDE) && h <= uint32_t(WEXO_IMAGE_MAX_SIDE))
    b = wexo_create_bitmap(int(w), int(h), 32);
  if (b) {
    const uint8_t *p = rgba;
    // The decoded bytes are packed without gaps, so p simply runs on from row to row. Bytes 11 22
    // 33 ff (hex) become the word 0xff112233.
    for (uint32_t y = 0; y < h; y++) {
      uint32_t *row = wexo_row32(b, int(y));
      for (uint32_t x = 0; x < w; x++, p += 4)
        row[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }
  }
  // Also reached when the bitmap could not be made; null is returned then.
  wexo_free(rgba);
  return b;
}

cbitmap *wexo_load_png(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return nullptr;
  cbitmap *b = wexo_load_png_from_file(f);
  wexo_fclose(f);
  return b;
}

int wexo_encode_png(cbitmap *bitmap, cbuffer *out, int level) {
  if (!out || !wexo_bm::has_pixels(bitmap) || (bitmap->depth != 8 && bitmap->depth != 32)) return WEXO_PNG_BAD_FORMAT;
  const uint32_t w = uint32_t(bitmap->width), h = uint32_t(bitmap->height);
  uint8_t *rgba = static_cast<uint8_t *>(wexo_malloc_(size_t(w) * h * 4));
  int result = WEXO_PNG_NO_MEMORY;
  if (rgba) {
    // Filled only for 8-bit bitmaps, where each pixel is looked up here; 32-bit pixels never read
    // it.
    uint32_t words[256];
    if (bitmap->depth == 8) wexo_bm::palette_words(words, nullptr, true);
    uint8_t *p = rgba;
    for (uint32_t y = 0; y < h; y++) {
      for (uint32_t x = 0; x < w; x++, p += 4) {
        const uint32_t c = bitmap->depth == 8 ? words[wexo_row8(bitmap, int(y))[x]] : wexo_row32(bitmap, int(y))[x];
        // The reverse of the packing in wexo_load_png_from_file: 0xff112233 is written as 11 22 33
        // ff.
        p[0] = uint8_t(c >> 16);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c);
        p[3] = uint8_t(c >> 24);
      }
    }
    // Levels are clamped: -5 becomes -1, the library's default, and 12 becomes 9.
    result = encode_rgba(rgba, w, h, out, level < 0 ? -1 : level > 9 ? 9 : level);
  }
  wexo_free(rgba);
  return result;
}

int wexo_save_png(const char *path, cbitmap *bitmap) {
  if (!path || !wexo_bm::has_pixels(bitmap) || (bitmap->depth != 8 && bitmap->depth != 32)) {
    wexo_debugf("wexo_save_png: nothing to save to %s\n", path ? path : "(null)");
    return WEXO_PNG_BAD_FORMAT;
  }
  cbuffer *encoded = wexo_create_buffer(int32_t(uint32_t(bitmap->width) * 4 + 1024));
  int result = encoded ? wexo_encode_png(bitmap, encoded, -1) : int(WEXO_PNG_NO_MEMORY);
  if (result == 0) {
    cfile *f = wexo_fopen(path, "wb");
    // A result of 0 implies that encoded is not null.
    const size_t n = size_t(encoded->length);
    if (!f || wexo_fwrite(encoded->data, 1, n, f) != n) result = WEXO_PNG_WRITE_FAILED;
    // Closing can fail when buffered bytes are only written out then, so its result counts as
    // well. The file is closed after a short write too.
    if (f && wexo_fclose(f) != 0) result = WEXO_PNG_WRITE_FAILED;
  }
  // Reached with encoded null when the buffer could not be created.
  wexo_fclose(encoded);
  wexo_debugf("wexo_save_png result: %d  file: %s\n", result, path);
  return result;
}
