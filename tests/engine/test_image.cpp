// Image files: PNG decoding keeps stored samples, PNG writing checked by
// pngcheck and netpbm, PNGs of every kind made by ImageMagick, TGA and BMP
// files, and the zlib routines.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pod_fixture.h"
#include "png_craft.h"
#include "test_util.h"
#include "tool_util.h"
#include "wexo.h"

using test_util::TempDir;

namespace {

// External programs that act as independent judges of the engine's PNG code. Each path is checked
// with tool_util::exists before use, so a machine without the tools skips a whole test or just the
// outside checks of a save test.
const char *const CONVERT = "/usr/bin/convert";
const char *const PNGTOPAM = "/usr/bin/pngtopam";
const char *const PNGCHECK = "/usr/bin/pngcheck";

// Reads through wexo_row32, so the bitmap must be 32 bits deep. Words come out row by row from y =
// 0, which puts pixel (x, y) at index y * width + x.
std::vector<uint32_t> pixels_of(const cbitmap *b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) out.push_back(wexo_row32(b, y)[x]);
  return out;
}

// Decodes from a private writable copy, because the memory stream takes a non-const pointer. The
// copy dies on return while callers go on reading the bitmap. They own the result, which is null
// when the data is refused.
cbitmap *load_png_bytes(const std::string &bytes) {
  std::string copy = bytes;
  cfile *f = wexo_fopen_memory(&copy[0], int32_t(copy.size()));
  cbitmap *b = wexo_load_png_from_file(f);
  wexo_fclose(f);
  return b;
}

// The samples a standard decoder (netpbm) reports, as 0xAARRGGBB words with
// 8 bits a channel: 16-bit samples give their high byte, fewer bits are
// scaled up exactly (a 2-bit 3 is 255).
bool netpbm_pixels(const std::string &png_path, const std::string &work, std::vector<uint32_t> &out, int &w, int &h) {
  // The tool's output goes to the file work and is read back from there. The PAM format is a text
  // header of "NAME value" lines closed by ENDHDR, with the raw samples straight after it.
  if (tool_util::run({PNGTOPAM, "-alphapam", png_path}, work) != 0) return false;
  const std::string pam = test_util::read_file(work);
  const size_t end = pam.find("ENDHDR\n");
  if (end == std::string::npos) return false;
  int depth = 0, maxval = 0;
  for (const std::string &line : test_util::split_lines(pam.substr(0, end))) {
    if (line.rfind("WIDTH ", 0) == 0) w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT ", 0) == 0) h = std::stoi(line.substr(7));
    if (line.rfind("DEPTH ", 0) == 0) depth = std::stoi(line.substr(6));
    if (line.rfind("MAXVAL ", 0) == 0) maxval = std::stoi(line.substr(7));
  }
  // Skips the 7 bytes of "ENDHDR\n". Samples take two bytes, high byte first, once the maximum
  // value exceeds 255.
  const uint8_t *p = reinterpret_cast<const uint8_t *>(pam.data()) + end + 7;
  const int bytes = maxval > 255 ? 2 : 1;
  // The sample data must have exactly the length the header implies. The loop below advances p
  // without any further bounds check, so this has to come first.
  if (pam.size() - (end + 7) != size_t(w) * size_t(h) * size_t(depth) * size_t(bytes)) return false;
  out.clear();
  for (int i = 0; i < w * h; i++) {
    uint32_t ch[4];
    for (int c = 0; c < depth; c++, p += bytes) {
      const uint32_t v = bytes == 2 ? uint32_t(p[0]) << 8 | p[1] : p[0];
      // With a maximum of 3 (2-bit samples) a 1 gives 1 * 255 / 3 = 85, or 0x55, and a 2 gives
      // 0xaa. A 16-bit 0x11f2 gives 0x11: cut, not rounded.
      ch[c] = bytes == 2 ? v >> 8 : maxval == 255 ? v : v * 255 / uint32_t(maxval);
    }
    // Two channels are grey and alpha, so the grey is repeated in red, green and blue. Four are R,
    // G, B, A, and alpha moves to the top byte.
    if (depth == 2) out.push_back(ch[1] << 24 | ch[0] << 16 | ch[0] << 8 | ch[0]);
    if (depth == 4) out.push_back(ch[3] << 24 | ch[0] << 16 | ch[1] << 8 | ch[2]);
  }
  // Any other channel count adds no words above, so a picture with pixels then fails here instead
  // of comparing as empty.
  return int(out.size()) == w * h;
}

// ----------------------------------------------------------------- decoding

std::string rgba_rows(std::initializer_list<uint8_t> samples) { return std::string(samples.begin(), samples.end()); }

// Each scanline in these tables begins with a 0, the PNG filter type "none", which is not a
// sample. The 2-bit case packs four pixels into 0x1b, binary 00 01 10 11, giving greys 00, 55, aa
// and ff. A pixel equal to the transparent key gets alpha 0 but keeps its colour, and a palette
// index past the end of the alpha entries (2 here) is opaque.
TEST(PngLoad, StoredSamplesAreKeptExactly) {
  using png_craft::chunk;
  // The eight signature bytes, for the cases assembled chunk by chunk. Those need gAMA, PLTE or
  // tRNS between the header and the image data, where a decoder must meet them before the first
  // pixel.
  const std::string sig("\x89PNG\r\n\x1a\n", 8);
  struct {
    const char *what;
    std::string png;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"RGBA", png_craft::png(1, 1, 8, 6, rgba_rows({0, 0x11, 0x22, 0x33, 0x44})), {0x44112233}},
      {"16-bit RGBA: the high bytes",
       png_craft::png(1, 1, 16, 6, rgba_rows({0, 0x11, 0xf2, 0x33, 0x04, 0x55, 0x66, 0x77, 0x88})),
       {0x77113355}},
      {"RGB under a strong gamma: no correction",
       sig + png_craft::ihdr(2, 1, 8, 2) + chunk("gAMA", std::string("\x00\x00\x27\x10", 4)) +
           chunk("IDAT", png_craft::deflate(rgba_rows({0, 1, 2, 3, 0x80, 0x81, 0x82}))) + chunk("IEND", ""),
       {0xff010203, 0xff808182}},
      {"2-bit grey", png_craft::png(4, 1, 2, 0, rgba_rows({0, 0x1b})), {0xff000000, 0xff555555, 0xffaaaaaa, 0xffffffff}},
      {"grey with a transparent key",
       sig + png_craft::ihdr(2, 1, 8, 0) + chunk("tRNS", std::string("\x00\x07", 2)) +
           chunk("IDAT", png_craft::deflate(rgba_rows({0, 7, 8}))) + chunk("IEND", ""),
       {0x00070707, 0xff080808}},
      {"palette with alpha entries",
       sig + png_craft::ihdr(3, 1, 8, 3) + chunk("PLTE", rgba_rows({1, 2, 3, 4, 5, 6, 7, 8, 9})) +
           chunk("tRNS", rgba_rows({0x10, 0x20})) + chunk("IDAT", png_craft::deflate(rgba_rows({0, 2, 1, 0}))) +
           chunk("IEND", ""),
       {0xff070809, 0x20040506, 0x10010203}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    cbitmap *b = load_png_bytes(c.png);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->depth, 32);
    EXPECT_EQ(pixels_of(b), c.pixels);
    wexo_destroy_bitmap(b);
  }
  EXPECT_EQ(load_png_bytes("not a png at all"), nullptr);
  EXPECT_EQ(wexo_load_png_from_file(nullptr), nullptr);
}

// Covers the ways in other than a plain disk file: a memory stream whose position has moved, the
// lower-level decoder with a chosen output format, and a file on the virtual disk.
TEST(PngLoad, FromMemoryStreamsAndTheVirtualDisk) {
  std::string png = png_craft::png(2, 1, 8, 6, rgba_rows({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  cfile *f = wexo_fopen_memory(&png[0], int32_t(png.size()));
  // Position 20 lies inside the header chunk, so decoding onward from there could not find the
  // signature. The stream is also left at 0 afterwards, which is checked below.
  f->pos = 20;
  cbitmap *b = wexo_load_png_from_file(f);
  ASSERT_NE(b, nullptr) << "decoded from the start, whatever the position";
  EXPECT_EQ(pixels_of(b), (std::vector<uint32_t>{0x04010203, 0x08050607}));
  EXPECT_EQ(f->pos, 0);
  wexo_destroy_bitmap(b);
  wexo_fclose(f);

  uint8_t *out = nullptr;
  uint32_t w = 0, h = 0;
  f = wexo_fopen_memory(&png[0], int32_t(png.size()));
  // The last two arguments are the PNG colour type and the bits per sample. Type 2 is RGB, so the
  // alphas 4 and 8 are left out and two pixels fill 6 bytes. The caller releases the block with
  // wexo_free.
  ASSERT_EQ(LodePNG_decode_wexo_file(&out, &w, &h, f, 2, 8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 6), rgba_rows({1, 2, 3, 5, 6, 7})) << "RGB output";
  wexo_free(out);
  // An unsupported output format has to clear out, which at this point still holds the address of
  // the block just freed.
  EXPECT_EQ(LodePNG_decode_wexo_file(&out, &w, &h, f, 6, 16), WEXO_PNG_BAD_FORMAT);
  EXPECT_EQ(out, nullptr);
  wexo_fclose(f);
  EXPECT_EQ(LodePNG_decode32_wexo_file(&out, &w, &h, nullptr), WEXO_PNG_NO_STREAM);

  cfile *v = wexo_fopen_vdisk("label.png", "w");
  ASSERT_NE(v, nullptr);
  wexo_fwrite(png.data(), 1, png.size(), v);
  // The virtual disk entry has no folder, so the lookup must go by the last part of the path
  // alone.
  b = wexo_load_png("some/folder/label.png");
  ASSERT_NE(b, nullptr) << "found on the virtual disk by its name";
  EXPECT_EQ(b->width, 2);
  wexo_destroy_bitmap(b);
  // Opening for writing empties the entry, so a later load of the same name does not pick up this
  // picture.
  wexo_fopen_vdisk("label.png", "w");  // emptied again
  EXPECT_EQ(wexo_load_png("/no/such/file.png"), nullptr);
}

// Source pictures with varied low bits, written by ImageMagick in each PNG
// kind, must load to exactly the samples netpbm reports.
TEST(PngLoad, EveryKindMadeByImageMagick) {
  if (!tool_util::exists(CONVERT) || !tool_util::exists(PNGTOPAM)) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir dir;
  // A width of 11 is awkward on purpose: at 4 bits a pixel a row takes 44 bits and ends in the
  // middle of its sixth byte, and interlacing splits it into passes of unequal width. Raw RGBA
  // needs 4 bytes a pixel at 8 bits a sample and 8 bytes at 16.
  std::string raw8(11 * 6 * 4, '\0'), raw16(11 * 6 * 8, '\0');
  pod_fixture::fill_pattern(reinterpret_cast<uint8_t *>(&raw8[0]), raw8.size(), 31);
  pod_fixture::fill_pattern(reinterpret_cast<uint8_t *>(&raw16[0]), raw16.size(), 32);
  ASSERT_TRUE(test_util::write_file(dir / "in8", raw8));
  ASSERT_TRUE(test_util::write_file(dir / "in16", raw16));
  // The / operator binds tighter than +, so the path is joined first and then gets the "rgba:"
  // prefix that tells ImageMagick to read headerless samples.
  const std::string in8 = "rgba:" + dir / "in8", in16 = "rgba:" + dir / "in16";
  struct {
    const char *name;
    std::vector<std::string> args;
  } kinds[] = {
      {"rgba8", {"-depth", "8", in8, "PNG32:"}},
      {"rgb8 interlaced", {"-depth", "8", in8, "-alpha", "off", "-interlace", "PNG", "PNG24:"}},
      {"palette 8-bit with alpha", {"-depth", "8", in8, "-colors", "13", "PNG8:"}},
      {"palette 4-bit", {"-depth", "8", in8, "-colors", "9", "-define", "png:bit-depth=4", "PNG8:"}},
      {"grey 8-bit", {"-depth", "8", in8, "-colorspace", "Gray", "-alpha", "off", "-depth", "8", "PNG:"}},
      {"grey 2-bit", {"-depth", "8", in8, "-colorspace", "Gray", "-alpha", "off", "-depth", "2", "PNG:"}},
      {"grey and alpha", {"-depth", "8", in8, "-colorspace", "Gray", "-depth", "8", "PNG:"}},
      {"grey interlaced",
       {"-depth", "8", in8, "-colorspace", "Gray", "-alpha", "off", "-depth", "8", "-interlace", "PNG", "PNG:"}},
      {"rgba16", {"-depth", "16", in16, "PNG64:"}},
      {"rgba16 interlaced", {"-depth", "16", in16, "-interlace", "PNG", "PNG64:"}},
      {"grey 16-bit", {"-depth", "16", in16, "-colorspace", "Gray", "-alpha", "off", "-depth", "16", "PNG:"}},
      {"rgb16", {"-depth", "16", in16, "-alpha", "off", "PNG48:"}},
  };
  int n = 0;
  for (auto &k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string out = dir / ("k" + std::to_string(n++) + ".png");
    // Headerless input carries no dimensions, so -size has to come before it. In the same way, the
    // -depth ahead of the input says how its samples are stored, and a second -depth after it sets
    // that of the output.
    std::vector<std::string> args = {CONVERT, "-size", "11x6"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    // The last argument of each kind is only a format prefix. Appending the path makes one
    // argument such as "PNG8:" plus the file name, which forces the kind of PNG instead of leaving
    // the choice to ImageMagick.
    args.back() += out;
    ASSERT_EQ(tool_util::run(args), 0);
    std::vector<uint32_t> expected;
    int w = 0, h = 0;
    // The expected pixels come from the finished PNG, not from the raw input: reducing to a
    // palette, grey or fewer bits changes the samples, and only the decoding of the result is
    // under test here.
    ASSERT_TRUE(netpbm_pixels(out, dir / "out.pam", expected, w, h));
    cbitmap *b = wexo_load_png(out.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, w);
    EXPECT_EQ(b->height, h);
    EXPECT_EQ(pixels_of(b), expected);
    wexo_destroy_bitmap(b);
  }
}

// ----------------------------------------------------------------- encoding

TEST(PngSave, ThirtyTwoBitBitmapsCheckAndDecodeElsewhere) {
  TempDir dir;
  cbitmap *b = wexo_create_bitmap(13, 5, 32);
  // Fills the pixels as one block, which relies on the rows lying one after another without
  // padding. The alpha bytes are patterned too, so losing them would show.
  pod_fixture::fill_pattern(b->pixels, 13 * 5 * 4, 41);
  const std::string path = dir / "shot.png";
  ASSERT_EQ(wexo_save_png(path.c_str(), b), 0);
  cbitmap *back = wexo_load_png(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixels_of(back), pixels_of(b));
  wexo_destroy_bitmap(back);
  // The engine's own reader could share a mistake with its writer and still agree with it. These
  // outside tools judge the file independently.
  if (tool_util::exists(PNGCHECK)) {
    ASSERT_EQ(tool_util::run({PNGCHECK, path}, dir / "check.txt"), 0);
    // pngcheck names 8-bit RGBA by its 32 bits a pixel.
    EXPECT_NE(test_util::read_file(dir / "check.txt").find("13x5, 32-bit RGB+alpha, non-interlaced"),
              std::string::npos)
        << test_util::read_file(dir / "check.txt");
  }
  if (tool_util::exists(PNGTOPAM)) {
    std::vector<uint32_t> decoded;
    int w = 0, h = 0;
    ASSERT_TRUE(netpbm_pixels(path, dir / "out.pam", decoded, w, h));
    EXPECT_EQ(decoded, pixels_of(b));
  }
  wexo_destroy_bitmap(b);
}

TEST(PngSave, EightBitBitmapsGoThroughThePalette) {
  TempDir dir;
  // wexo_palette is a shared pointer that will refer to a local array for the rest of this test,
  // so the old value is kept to be put back.
  uint8_t *saved = wexo_palette;
  uint8_t palette[WEXO_PALETTE_BYTES];
  // Gives neighbouring bytes different values, wrapping at 256. Colour 9 starts at byte 27 and
  // reads 190, 197, 204, so its pixel is expected as 0xffbec5cc. Colour 0 is 1, 8, 15 and is
  // expected as 0x0001080f, with its colour kept under alpha 0.
  for (int i = 0; i < WEXO_PALETTE_BYTES; i++) palette[i] = uint8_t(i * 7 + 1);
  wexo_palette = palette;
  cbitmap *b = wexo_create_bitmap(4, 2, 8);
  // Index 0 appears in both rows and next to opaque pixels, and 255 reaches the last palette
  // entry.
  const uint8_t idx[8] = {0, 1, 2, 255, 0, 9, 0, 3};
  std::memcpy(b->pixels, idx, 8);
  wexo_set_clip(b, 1, 0, 2, 1);  // the clip does not limit what is saved
  const std::string path = dir / "eight.png";
  ASSERT_EQ(wexo_save_png(path.c_str(), b), 0);
  cbitmap *back = wexo_load_png(path.c_str());
  ASSERT_NE(back, nullptr);
  for (int i = 0; i < 8; i++) {
    const uint8_t *e = palette + 3 * idx[i];
    const uint32_t alpha = idx[i] == 0 ? 0 : 0xff000000u;  // index 0 is fully transparent
    EXPECT_EQ(pixels_of(back)[size_t(i)], alpha | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]) << "pixel " << i;
  }
  wexo_destroy_bitmap(back);
  wexo_destroy_bitmap(b);
  // Must happen before the local array goes out of scope, or later tests would read colours
  // through a dangling pointer.
  wexo_palette = saved;
}

TEST(PngSave, FailuresAreReported) {
  TempDir dir;
  cbitmap *b = wexo_create_bitmap(2, 2, 32);
  EXPECT_NE(wexo_save_png((dir / "no/folder/x.png").c_str(), b), 0);
  // A null bitmap has to be noticed without leaving a file behind, which the existence check below
  // confirms.
  EXPECT_NE(wexo_save_png((dir / "null.png").c_str(), nullptr), 0);
  EXPECT_NE(wexo_save_png(nullptr, b), 0);
  EXPECT_FALSE(tool_util::exists(dir / "null.png"));
  wexo_destroy_bitmap(b);
}

// ---------------------------------------------------------------- TGA, BMP

TEST(Tga, RoundTripsBothDepths) {
  TempDir dir;
  cbitmap *b32 = wexo_create_bitmap(5, 3, 32);
  pod_fixture::fill_pattern(b32->pixels, 5 * 3 * 4, 51);
  const std::string p32 = dir / "a.tga";
  ASSERT_EQ(wexo_save_tga(p32.c_str(), b32), 0);
  const std::string file = test_util::read_file(p32);
  ASSERT_EQ(file.size(), 18u + 5 * 3 * 4);
  // The length 18 is given because the header is full of zero bytes that would end a C string. It
  // says type 2 (uncompressed true colour), width 5 and height 3 with the low byte first, 32 bits
  // a pixel, and descriptor 0, meaning the bottom row is stored first.
  EXPECT_EQ(file.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\5\0\3\0\x20\0", 18));
  // Row 2 is the last of three, and 5 pixels of 4 bytes make 20. The bytes are compared raw, so
  // pixels are stored in the order they have in memory.
  EXPECT_EQ(file.substr(18, 20), std::string(reinterpret_cast<char *>(b32->rows[2]), 20)) << "bottom row first";
  cbitmap *back = wexo_load_tga(p32.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixels_of(back), pixels_of(b32)) << "alpha included";
  wexo_destroy_bitmap(back);

  uint8_t *saved = wexo_palette;
  uint8_t palette[WEXO_PALETTE_BYTES];
  pod_fixture::fill_pattern(palette, WEXO_PALETTE_BYTES, 52);
  wexo_palette = palette;
  cbitmap *b8 = wexo_create_bitmap(3, 4, 8);
  pod_fixture::fill_pattern(b8->pixels, 12, 53);
  const std::string p8 = dir / "b.tga";
  ASSERT_EQ(wexo_save_tga(p8.c_str(), b8), 0);
  // The header, then 256 colours of 3 bytes, then 3 * 4 pixels; rows of 3 bytes are not padded.
  EXPECT_EQ(test_util::read_file(p8).size(), 18u + 768 + 12);
  // Cleared first, so the comparison after loading shows that this load filled the palette and
  // that it does not hold earlier contents.
  std::memset(get_tga_palette(), 0, WEXO_PALETTE_BYTES);
  back = wexo_load_tga(p8.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->depth, 8);
  EXPECT_EQ(std::memcmp(back->pixels, b8->pixels, 12), 0);
  EXPECT_EQ(std::memcmp(get_tga_palette(), palette, WEXO_PALETTE_BYTES), 0);
  wexo_palette = saved;
  wexo_destroy_bitmap(back);
  wexo_destroy_bitmap(b8);
  wexo_destroy_bitmap(b32);
  // b32 was destroyed just above. The argument assigns it a new 1 by 1 bitmap, which the next line
  // frees.
  EXPECT_NE(wexo_save_tga((dir / "no/x.tga").c_str(), b32 = wexo_create_bitmap(1, 1, 32)), 0);
  wexo_destroy_bitmap(b32);
}

// Builds the 18-byte header with an empty identification field and zero origins. Two-byte values
// go low byte first: a map length of 300 becomes 0x2c, 0x01. Bit 0x20 of desc means the top row is
// stored first.
std::string tga_header(int map_type, int type, int map_len, int map_bits, int w, int h, int bpp, int desc) {
  const uint8_t b[18] = {0, uint8_t(map_type), uint8_t(type), 0, 0, uint8_t(map_len), uint8_t(map_len >> 8),
                         uint8_t(map_bits), 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                         uint8_t(bpp), uint8_t(desc)};
  return std::string(reinterpret_cast<const char *>(b), 18);
}

// The two origin cases hold the same bytes, and only the descriptor decides which row comes first.
// A colour map must be passed over by its own entry size: 2 entries of 16 bits are 4 bytes, 300 of
// 24 bits are 900. The largest claim, 65535 * 65535 * 4 bytes, does not fit in 32 bits, so a size
// computed that narrowly could wrap to something small.
TEST(Tga, ReaderHandlesOriginsMapsAndDamage) {
  TempDir dir;
  struct {
    const char *what;
    std::string bytes;
    std::vector<uint8_t> pixels;  // empty: refused
  } cases[] = {
      {"top origin", tga_header(0, 2, 0, 0, 1, 2, 32, 0x20) + "\1\2\3\4\5\6\7\x8", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"bottom origin", tga_header(0, 2, 0, 0, 1, 2, 32, 0) + "\1\2\3\4\5\6\7\x8", {5, 6, 7, 8, 1, 2, 3, 4}},
      {"a 16-bit map is passed over", tga_header(1, 1, 2, 16, 2, 1, 8, 0x20) + "mmmm" + "\3\4", {3, 4}},
      {"a 300-entry map", tga_header(1, 1, 300, 24, 1, 1, 8, 0) + std::string(900, 'c') + "\x9", {9}},
      {"a map longer than the file", tga_header(1, 1, 1000, 24, 1, 1, 8, 0) + std::string(90, 'c'), {}},
      {"huge sides in a small file", tga_header(0, 2, 0, 0, 65535, 65535, 32, 0) + "xxxx", {}},
      {"pixels cut short", tga_header(0, 2, 0, 0, 2, 2, 32, 0) + "xxxx", {}},
      {"width 0", tga_header(0, 2, 0, 0, 0, 2, 32, 0), {}},
      {"16 bits a pixel", tga_header(0, 2, 0, 0, 1, 1, 16, 0) + "xx", {}},
      {"run-length image type", tga_header(0, 10, 0, 0, 1, 1, 32, 0) + "xxxx", {}},
      {"a cut header", tga_header(0, 2, 0, 0, 1, 1, 32, 0).substr(0, 10), {}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test_util::write_file(dir / "t.tga", c.bytes));
    cbitmap *b = wexo_load_tga((dir / "t.tga").c_str());
    if (c.pixels.empty()) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    // Compares stored bytes from the first row on, so it checks row order as well as values.
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + c.pixels.size()), c.pixels);
    wexo_destroy_bitmap(b);
  }
  EXPECT_EQ(wexo_load_tga((dir / "missing.tga").c_str()), nullptr);
}

TEST(Bmp, RowsArePaddedAndAlphaIsDropped) {
  TempDir dir;
  cbitmap *b = wexo_create_bitmap(3, 2, 32);
  const uint32_t px[6] = {0xff010203, 0x80040506, 0x00070809, 0x110a0b0c, 0x220d0e0f, 0x33101112};
  std::memcpy(b->pixels, px, sizeof px);
  const std::string path = dir / "a.bmp";
  ASSERT_EQ(wexo_save_bmp(path.c_str(), b), 0);
  const std::string file = test_util::read_file(path);
  // The headers take 14 + 40 bytes. A row of 3 pixels has 9 bytes and is padded to a multiple of
  // four, 12.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(file.substr(54, 12), std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10\0\0\0", 12)) << "bottom row first";
  cbitmap *back = wexo_load_bmp(path.c_str());
  ASSERT_NE(back, nullptr);
  // The file has 24 bits a pixel, so the alpha is gone and loads as 0, not 255: 0xff010203 comes
  // back as 0x00010203.
  for (int i = 0; i < 6; i++) EXPECT_EQ(pixels_of(back)[size_t(i)], px[i] & 0x00ffffffu);
  wexo_destroy_bitmap(back);
  cbitmap *b8 = wexo_create_bitmap(2, 2, 8);
  EXPECT_NE(wexo_save_bmp((dir / "b.bmp").c_str(), b8), 0) << "32-bit bitmaps only";
  wexo_destroy_bitmap(b8);
  wexo_destroy_bitmap(b);
}

TEST(Bmp, ReadsFilesWithLongerHeaders) {
  if (!tool_util::exists(CONVERT)) GTEST_SKIP() << "ImageMagick missing";
  TempDir dir;
  std::string rgb(5 * 3 * 3, '\0');
  pod_fixture::fill_pattern(reinterpret_cast<uint8_t *>(&rgb[0]), rgb.size(), 61);
  ASSERT_TRUE(test_util::write_file(dir / "in.rgb", rgb));
  // ImageMagick writes the 124-byte header: the pixels start at its offset.
  ASSERT_EQ(tool_util::run({CONVERT, "-size", "5x3", "-depth", "8", "rgb:" + dir / "in.rgb", "BMP:" + dir / "m.bmp"}),
            0);
  // Rows of 15 bytes are padded to 16, so a file with the short header would have exactly 54 + 48
  // bytes. Being larger proves that the longer header is there; otherwise this test would not
  // exercise the pixel offset.
  ASSERT_GT(test_util::read_file(dir / "m.bmp").size(), 54u + 3 * 16);
  cbitmap *b = wexo_load_image((dir / "m.bmp").c_str());
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 15; i++) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(rgb.data()) + 3 * i;
    EXPECT_EQ(pixels_of(b)[size_t(i)], uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << i;
  }
  wexo_destroy_bitmap(b);
}

// Writes 54 bytes, low byte first: a 14-byte file header and a 40-byte picture header. The file
// size and the fields after the bit count stay 0. The offset can be set apart from the real header
// length, to point outside the file.
std::string bmp_header(uint32_t w, uint32_t h, int bits, uint32_t offset = 54) {
  std::string s = "BM";
  auto put32 = [&s](uint32_t v) {
    for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
  };
  auto put16 = [&s](uint32_t v) { s += char(v), s += char(v >> 8); };
  put32(0), put32(0), put32(offset), put32(40), put32(w), put32(h), put16(1), put16(uint32_t(bits));
  put32(0), put32(0), put32(0), put32(0), put32(0), put32(0);
  return s;
}

// Each case breaks one thing. A width of 0xffffffff is -1 as a signed number. The 32-bit file has
// all its 16 pixel bytes, so only its depth is at fault. Two rows of 2 pixels at 24 bits need 8
// bytes each with padding, so 15 bytes are one too few. Offset 4000 lies past the end of a 58-byte
// file.
TEST(Bmp, DamagedFilesAreRefused) {
  TempDir dir;
  const std::string cases[] = {
      bmp_header(100000, 1, 24) + std::string(12, 'x'),
      bmp_header(16384, 16384, 24) + std::string(12, 'x'),
      bmp_header(0xffffffffu, 1, 24),
      bmp_header(2, 2, 32) + std::string(16, 'x'),
      bmp_header(2, 2, 24) + std::string(15, 'x'),
      bmp_header(1, 1, 24, 4000) + std::string(4, 'x'),
      "BX" + bmp_header(1, 1, 24).substr(2) + "xxxx",
  };
  for (const std::string &c : cases) {
    ASSERT_TRUE(test_util::write_file(dir / "d.bmp", c));
    EXPECT_EQ(wexo_load_bmp((dir / "d.bmp").c_str()), nullptr);
  }
  // The same header with nothing wrong must load, which shows that the refusals above are not
  // caused by the header builder. The bytes are blue, green, red and one of padding.
  ASSERT_TRUE(test_util::write_file(dir / "ok.bmp", bmp_header(1, 1, 24) + std::string("\1\2\3\0", 4)));
  cbitmap *b = wexo_load_bmp((dir / "ok.bmp").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pixels_of(b)[0], 0x00030201u);
  wexo_destroy_bitmap(b);
  // Not a BMP: the TGA reader gets a turn.
  ASSERT_TRUE(test_util::write_file(dir / "t.img", tga_header(0, 2, 0, 0, 1, 1, 32, 0) + "\1\2\3\4"));
  b = wexo_load_image((dir / "t.img").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pixels_of(b)[0], 0x04030201u);
  wexo_destroy_bitmap(b);
}

// --------------------------------------------------------------------- zlib

TEST(Zlib, RoundTripsAndWindow) {
  // Covers an empty input, a single byte, one long run, and lengths far beyond the 512-byte
  // window.
  std::vector<std::string> inputs = {"", "a", std::string(100000, 'z')};
  std::string noise(70000, '\0');
  pod_fixture::fill_pattern(reinterpret_cast<uint8_t *>(&noise[0]), noise.size(), 71);
  inputs.push_back(noise);
  for (const std::string &in : inputs) {
    uint8_t *packed = nullptr, *back = nullptr;
    int32_t packed_len = 0, back_len = 0;
    ASSERT_EQ(wexo_compress(in.data(), int32_t(in.size()), &packed, &packed_len), 0);
    // In a zlib stream the low four bits name the method, 8 for deflate, and the high four are the
    // base-2 logarithm of the window size minus 8: 1 gives 2 to the 9th, 512. The 0x78 further
    // down gives 2 to the 15th, 32768.
    EXPECT_EQ(packed[0], 0x18) << "a 512-byte window in the stream header";
    ASSERT_EQ(wexo_decompress(packed, packed_len, &back, &back_len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back), size_t(back_len)), in);
    // The same stream through zlib itself.
    std::string plain(in.size() + 1, '\0');
    // Goes in as the room available and comes back as the length written. The spare byte in plain
    // keeps the buffer from being empty for the empty input.
    uLongf n = uLongf(plain.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(&plain[0]), &n, packed, uLong(packed_len)), Z_OK);
    EXPECT_EQ(plain.substr(0, n), in);
    if (packed_len > 2) {
      // The first result must be released before back is reused. Dropping the last byte damages
      // only the checksum at the end of the stream, so the data may be complete and must still be
      // refused. A null back then makes the later wexo_free harmless.
      wexo_free(back);
      EXPECT_NE(wexo_decompress(packed, packed_len - 1, &back, &back_len), 0) << "a cut stream";
      EXPECT_EQ(back, nullptr);
    }
    wexo_free(packed);
    wexo_free(back);
  }
  wexo_set_zlib_window_size(32768);
  uint8_t *packed = nullptr;
  int32_t len = 0;
  ASSERT_EQ(wexo_compress("abc", 3, &packed, &len), 0);
  EXPECT_EQ(packed[0], 0x78);
  wexo_free(packed);
  // The window size is shared state, so it returns to the 512 that the loop above found in effect.
  wexo_set_zlib_window_size(512);
  uint8_t *out = nullptr;
  EXPECT_NE(wexo_decompress("garbage!", 8, &out, &len), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
