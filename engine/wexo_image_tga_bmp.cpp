// Uncompressed TGA and 24-bit BMP files. Nothing in the player uses them;
// the readers still check every size against the bytes the file holds
// before they allocate anything.
#include <cstring>

#include "wexo_bitmap_util.h"
#include "wexo_core.h"
#include "wexo_image.h"
#include "wexo_mem.h"
#include "wexo_writer.h"

namespace {

// Filled by wexo_load_tga and handed out by get_tga_palette, so it holds the colours of the last
// mapped file read. A map of fewer than 256 entries leaves the later colours from earlier loads in
// place, and a load that fails after its map has already changed the table.
uint8_t tga_palette[WEXO_PALETTE_BYTES];
constexpr int TGA_MAX_SIDE = 65535;

// Takes 64 bits so that the unsigned sides of a BMP header keep their value: a stored height of
// 0xffffffff arrives as 4294967295, not as -1.
bool side_ok(int64_t v) { return v >= 1 && v <= WEXO_IMAGE_MAX_SIDE; }

// Closes the file; 0 when everything was written, else 1.
int finish(wexo_writer &w) {
  // The close comes before the look at w.failed, so the file is closed after a failed write too,
  // and a close that fails also counts as a failed save.
  const bool closed = wexo_fclose(w.f) == 0;
  return closed && !w.failed ? 0 : 1;
}

// Opens a file to read for the reader named what, logging its start.
cfile *open_image(const char *what, const char *path) {
  wexo_debugf("%s %s ", what, path ? path : "(null)");
  cfile *f = wexo_fopen(path, "rb");
  if (!f) wexo_debug("not found\n");
  return f;
}

// Closes the file and ends the log line: the bitmap when the read went
// well, else null (the bitmap destroyed).
cbitmap *close_image(cfile *f, cbitmap *b, bool ok) {
  wexo_fclose(f);
  if (!ok) {
    wexo_destroy_bitmap(b);
    wexo_debug("failed\n");
    return nullptr;
  }
  wexo_debug("ok\n");
  return b;
}

bool read_exact(cfile *f, void *dst, size_t n) { return wexo_fread(dst, 1, n, f) == n; }

bool skip_bytes(cfile *f, int64_t n) {
  // Checked before moving, so a header that claims more bytes than the file still holds fails
  // here.
  if (n < 0 || n > wexo_stream_bytes_left(f)) return false;
  return n == 0 || wexo_fseek(f, long(n), SEEK_CUR) == 0;
}

}  // namespace

uint8_t *get_tga_palette() { return tga_palette; }

// Depth 8 becomes a colour-mapped file (type 1), depth 32 an unmapped one (type 2). For example,
// 320 x 200 at depth 8 gives 18 header bytes, 768 palette bytes and 64000 pixels.
int wexo_save_tga(const char *path, cbitmap *bitmap) {
  wexo_debugf("wexo_save_tga %s\n", path ? path : "(null)");
  if (!wexo_bm::has_pixels(bitmap) || (bitmap->depth != 8 && bitmap->depth != 32)) return 1;
  // The header holds each side in 16 bits: a larger one would be written cut.
  if (bitmap->width > TGA_MAX_SIDE || bitmap->height > TGA_MAX_SIDE) {
    wexo_debugf("wexo_save_tga: %d x %d does not fit a TGA file (sides of at most %d)\n", bitmap->width,
                bitmap->height, TGA_MAX_SIDE);
    return 1;
  }
  cfile *f = wexo_fopen(path, "wb");
  if (!f) return 1;
  wexo_writer w = {f, false};
  const bool mapped = bitmap->depth == 8;
  wexo_put8(w, 0);
  wexo_put8(w, mapped ? 1 : 0);
  wexo_put8(w, mapped ? 1 : 2);
  wexo_put16(w, 0);
  wexo_put16(w, mapped ? 256 : 0);
  wexo_put8(w, mapped ? 24 : 0);
  wexo_put16(w, 0);
  wexo_put16(w, 0);
  wexo_put16(w, uint32_t(bitmap->width));
  wexo_put16(w, uint32_t(bitmap->height));
  wexo_put8(w, uint32_t(bitmap->depth));
  // A zero descriptor means that the bottom row comes first, which is why the rows below are
  // written from the last to the first.
  wexo_put8(w, 0);
  if (mapped) {
    // The colours are the ones palette_or_default gives for null; tga_palette is not used for
    // saving.
    const uint8_t *pal = wexo_bm::palette_or_default(nullptr);
    for (int i = 0; i < 256; i++) {
      const uint8_t bgr[3] = {pal[3 * i + 2], pal[3 * i + 1], pal[3 * i]};
      wexo_put(w, bgr, 3);
    }
  }
  const size_t row = size_t(bitmap->width) * size_t(bitmap->depth / 8);
  for (int y = bitmap->height - 1; y >= 0 && !w.failed; y--) wexo_put(w, bitmap->rows[y], row);
  const int result = finish(w);
  if (result == 0) wexo_debugf("saved %s\n", path);
  return result;
}

cbitmap *wexo_load_tga(const char *path) {
  cfile *f = open_image("wexo_load_tga", path);
  if (!f) return nullptr;
  cbitmap *b = nullptr;
  bool ok = false;
  uint8_t h[18];
  if (read_exact(f, h, 3)) {
    const int id_length = h[0], map_type = h[1], image_type = h[2];
    wexo_debugf("[%d %d]", image_type, map_type);
    // The first three bytes decide whether the rest of the header is read at all; other image
    // types end here.
    if ((image_type == 1 || image_type == 2) && read_exact(f, h + 3, 15)) {
      const int map_length = h[5] | h[6] << 8, map_bits = h[7];
      const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
      const int depth = h[16], descriptor = h[17];
      // The skip stands last in the chain, so the stream moves only for an accepted header and
      // then stands at the colour map, or at the pixels when there is none.
      ok = (depth == 8 || depth == 32) && side_ok(width) && side_ok(height) && skip_bytes(f, id_length);
      if (ok && map_type != 0) {
        // 24-bit entries fill the table (B, G, R stored as R, G, B); entries
        // past 256, and maps of other entry sizes, are passed over.
        const int entry = (map_bits + 7) / 8;
        // With 300 entries of 24 bits, 256 are kept and the other 44 * 3 = 132 bytes skipped. With
        // 15-bit entries nothing is kept and each counts as (15 + 7) / 8 = 2 bytes.
        const int kept = map_bits == 24 ? (map_length < 256 ? map_length : 256) : 0;
        for (int i = 0; ok && i < kept; i++) {
          uint8_t bgr[3];
          ok = read_exact(f, bgr, 3);
          tga_palette[3 * i] = bgr[2];
          tga_palette[3 * i + 1] = bgr[1];
          tga_palette[3 * i + 2] = bgr[0];
        }
        ok = ok && skip_bytes(f, int64_t(map_length - kept) * entry);
      }
      const size_t row = size_t(width) * size_t(depth / 8);
      // The pixels must be present in full before the bitmap is made, so a short file cannot cause
      // a large allocation.
      ok = ok && int64_t(row) * height <= wexo_stream_bytes_left(f);
      if (ok) b = wexo_create_bitmap(width, height, depth);
      // b is set only when every check above passed, so this one test covers them and the
      // allocation.
      ok = b != nullptr;
      for (int r = 0; ok && r < height; r++) {
        const int line = (descriptor & 0x20) ? r : height - 1 - r;
        ok = read_exact(f, b->rows[line], row);
      }
    }
  }
  return close_image(f, b, ok);
}

int wexo_save_bmp(const char *path, cbitmap *bitmap) {
  wexo_debugf("wexo_save_bmp %s\n", path ? path : "(null)");
  if (!wexo_bm::has_pixels(bitmap) || bitmap->depth != 32) return 1;
  // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
  const uint32_t padded = (uint32_t(bitmap->width) * 3 + 3) & ~3u;
  const uint64_t image = uint64_t(padded) * uint64_t(bitmap->height);
  // The 54 bytes are the 14-byte file header and the 40-byte info header. The sum is made in 64
  // bits because the file stores it in 32.
  if (image + 54 > UINT32_MAX) {
    wexo_debugf("wexo_save_bmp: %d x %d does not fit a BMP file (at most 4 GiB)\n", bitmap->width, bitmap->height);
    return 1;
  }
  cfile *f = wexo_fopen(path, "wb");
  if (!f) return 1;
  wexo_writer w = {f, false};
  wexo_put(w, "BM", 2);
  wexo_put32(w, uint32_t(image + 54));
  wexo_put16(w, 0);
  wexo_put16(w, 0);
  wexo_put32(w, 54);
  wexo_put32(w, 40);
  wexo_put32(w, uint32_t(bitmap->width));
  wexo_put32(w, uint32_t(bitmap->height));
  wexo_put16(w, 1);
  wexo_put16(w, 24);
  wexo_put32(w, 0);
  wexo_put32(w, uint32_t(image));
  wexo_put32(w, 2834);
  wexo_put32(w, 2834);
  wexo_put32(w, 0);
  wexo_put32(w, 0);
  // Zeroed once and reused for every row; the loop never touches the padding bytes, so they are
  // written as zeros.
  uint8_t *line = static_cast<uint8_t *>(wexo_calloc(padded));
  // Recorded as a failed write, so the rows are skipped and finish still closes the file and
  // returns 1.
  if (!line) w.failed = true;
  for (int y = bitmap->height - 1; y >= 0 && !w.failed; y--) {
    const uint32_t *src = wexo_row32(bitmap, y);
    for (int x = 0; x < bitmap->width; x++) {
      // The lowest byte goes first: 0x00112233 is stored as 33 22 11. The top byte of the pixel is
      // not saved.
      line[3 * x] = uint8_t(src[x]);
      line[3 * x + 1] = uint8_t(src[x] >> 8);
      line[3 * x + 2] = uint8_t(src[x] >> 16);
    }
    wexo_put(w, line, padded);
  }
  wexo_free(line);
  return finish(w);
}

cbitmap *wexo_load_bmp(const char *path) {
  cfile *f = open_image("wexo_load_bmp", path);
  if (!f) return nullptr;
  cbitmap *b = nullptr;
  uint8_t h[54];
  bool ok = read_exact(f, h, sizeof h) && h[0] == 'B' && h[1] == 'M';
  auto u16 = [&h](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
  auto u32 = [&h, &u16](int at) { return u16(at) | u16(at + 2) << 16; };
  if (ok) {
    const uint32_t offset = u32(10), width = u32(18), height = u32(22);
    // Accepts only 24 bits per pixel, no compression and no colour table.
    ok = side_ok(width) && side_ok(height) && u16(28) == 24 && u32(30) == 0 && u32(46) == 0;
    // The pixels start at the stored offset (a longer header than the
    // 40-byte one pushes them further), never inside the 54 bytes read.
    if (ok && offset > sizeof h) ok = skip_bytes(f, int64_t(offset) - int64_t(sizeof h));
    // Also computed for a refused width, where the unsigned product may wrap; ok is false then and
    // the value goes unused.
    const uint32_t padded = (width * 3 + 3) & ~3u;
    ok = ok && int64_t(padded) * height <= wexo_stream_bytes_left(f);
    if (ok) b = wexo_create_bitmap(int(width), int(height), 32);
    ok = b != nullptr;
    uint8_t *line = ok ? static_cast<uint8_t *>(wexo_calloc(padded)) : nullptr;
    ok = ok && line;
    // The first row in the file is the bottom one. Loaded pixels get a top byte of 0.
    for (int y = int(height) - 1; ok && y >= 0; y--) {
      ok = read_exact(f, line, padded);
      uint32_t *dst = wexo_row32(b, y);
      for (uint32_t x = 0; ok && x < width; x++)
        dst[x] = uint32_t(line[3 * x + 2]) << 16 | uint32_t(line[3 * x + 1]) << 8 | line[3 * x];
    }
    wexo_free(line);
  }
  return close_image(f, b, ok);
}

cbitmap *wexo_load_image(const char *path) {
  // BMP goes first because its "BM" mark identifies it, while a TGA header has no such mark. Any
  // failure, a missing file included, leads to the second attempt, so the path may be opened and
  // logged twice.
  cbitmap *b = wexo_load_bmp(path);
  return b ? b : wexo_load_tga(path);
}
