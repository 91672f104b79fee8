// Sprite copies, scaling, map tiles and textured lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gfx_fixture.h"
#include "vorn5_gfx.h"
#include "vorn5_sprites.h"

namespace {

struct SpriteTest : GfxTest {
  cbitmap *sheet() const { return cart()->sheet_bitmap; }
  // Sprite n filled with one colour.
  void solid_sprite(int n, int colour) const {
    for (int y = 0; y < 8; y++) std::memset(sheet()->rows[(n >> 4) * 8 + y] + (n & 15) * 8, colour, 8);
  }
  static void fill_screen(int colour) {
    for (int y = 0; y < 128; y++) std::memset(screen()->rows[y], colour, 128);
  }
  static int32_t fx(int v) { return int32_t(uint32_t(v) << 16); }
};

const int32_t identity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST_F(SpriteTest, BlitMirrorsTheClippedRectangle) {
  for (int y = 0; y < 8; y++)
    for (int x = 120; x < 128; x++) sheet()->rows[y][x] = uint8_t(x - 119);
  cbitmap *scratch = wexo_create_bitmap(16, 8, 8);
  std::memset(scratch->pixels, 16, 16 * 8);
  // Sixteen columns asked from column 120: only the eight that exist, mirrored
  // among themselves into the first eight.
  vorn5_blit(sheet(), scratch, 120, 0, 0, 0, 16, 8, true, false, identity);
  EXPECT_EQ(hex_rows(scratch, 0, 0, 16, 1), "87654321????????");
  EXPECT_EQ(hex_rows(scratch, 0, 7, 16, 1), "87654321????????");

  for (int y = 124; y < 128; y++) sheet()->rows[y][0] = uint8_t(y - 123);
  std::memset(scratch->pixels, 16, 16 * 8);
  vorn5_blit(sheet(), scratch, 0, 124, 0, 0, 1, 8, false, true, identity);
  std::string column;
  for (int y = 0; y < 8; y++) column += hex_rows(scratch, 0, y, 1, 1);
  EXPECT_EQ(column, "4321????");

  // The palette's low byte is copied whole: a transparency bit stays.
  int32_t pal[16];
  std::memcpy(pal, identity, sizeof pal);
  pal[3] = 0x1a;
  sheet()->rows[0][0] = 0x13;  // read as 3
  vorn5_blit(sheet(), scratch, 0, 0, 0, 0, 1, 1, false, false, pal);
  EXPECT_EQ(scratch->rows[0][0], 0x1a);
  wexo_destroy_bitmap(scratch);
}

TEST_F(SpriteTest, SpriteWrite) {
  struct Case {
    const char *name;
    uint32_t pattern;
    int bitplanes;
    const char *row;  // over pixels holding 12
  };
  const Case cases[] = {
      {"plain: b & 0xf0 skips", 0, 0xff, "1cc7"},
      {"masks", 0, 0x13, "dccd"},
      {"pattern mode, pattern bits 1: high nibble", 0xffff | VORN5_FILLP_SPRITES, 0xff, "acc4"},
      {"pattern mode, transparent bits", 0xffff | VORN5_FILLP_SPRITES | VORN5_FILLP_TRANSPARENT, 0xff, "cccc"},
      {"pattern mode, pattern bits 0: low nibble", VORN5_FILLP_SPRITES, 0xff, "bccf"},
      {"pattern without the sprite bit is ignored", 0xffff | VORN5_FILLP_TRANSPARENT, 0xff, "1cc7"},
  };
  cbitmap *source = wexo_create_bitmap(4, 1, 8);
  const uint8_t pixels[4] = {1, 0x10, 0x25, 7};
  std::memcpy(source->pixels, pixels, 4);
  poke(0x5f61, 0xab);
  poke(0x5f67, 0x4f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fill_screen(12);
    ds().fill_pattern = int32_t(c.pattern);
    poke(0x5f5e, c.bitplanes);
    vorn5_draw_sprite(source, screen(), 0, 0, 20, 30, 4, 1);
    EXPECT_EQ(hex_rows(screen(), 20, 30, 4, 1), c.row);
  }
  // Clipped by the target's clip rectangle and the source's size.
  fill_screen(0);
  ds().fill_pattern = 0;
  poke(0x5f5e, 0xff);
  set_clip(21, 0, 128, 128);
  vorn5_draw_sprite(source, screen(), 0, 0, 20, 30, 9, 1);
  EXPECT_EQ(lit(screen()), "23,30");
  vorn5_draw_sprite(source, screen(), -3, 0, 20, 31, 4, 1);  // only source column 0 exists at x 23
  EXPECT_EQ(lit(screen()), "23,30 23,31");
  wexo_destroy_bitmap(source);
}

TEST_F(SpriteTest, DrawSpritePalMapsThenSkips) {
  int32_t pal[16];
  std::memcpy(pal, identity, sizeof pal);
  pal[3] = 0x20;  // transparent for sprites and map tiles
  pal[4] = 0x05;
  pal[6] = 0x1e;
  sheet()->rows[0][0] = 3;
  sheet()->rows[0][1] = 4;
  sheet()->rows[0][2] = 6;
  sheet()->rows[0][3] = 0x17;  // read as 7
  fill_screen(9);
  vorn5_draw_sprite_pal(sheet(), screen(), 0, 0, 0, 0, 4, 1, pal);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 4, 1), "9597");
}

TEST_F(SpriteTest, StretchSamplesPixelCentres) {
  cbitmap *source = wexo_create_bitmap(4, 4, 8);
  for (int i = 0; i < 16; i++) source->rows[i / 4][i % 4] = uint8_t(1 + i % 15);
  vorn5_stretch_blit(source, screen(), 10, 10, 8, 8);
  bool blocks = true;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) blocks &= screen()->rows[10 + y][10 + x] == source->rows[y / 2][x / 2];
  EXPECT_TRUE(blocks);
  EXPECT_EQ(lit_count(screen()), 64);

  // The clip cuts the drawn area, not the sampling.
  cbitmap *whole = wexo_create_bitmap(128, 128, 8);
  std::memcpy(whole->pixels, screen()->pixels, 128 * 128);
  clear();
  set_clip(13, 12, 16, 128);
  vorn5_stretch_blit(source, screen(), 10, 10, 8, 8);
  bool same = true;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const bool in = x >= 13 && x < 16 && y >= 12;
      same &= screen()->rows[y][x] == (in ? whole->rows[y][x] : 0);
    }
  EXPECT_TRUE(same);
  set_clip(0, 0, 128, 128);

  // Eight columns into three samples columns 1, 3 and 6; 16 is not drawn.
  cbitmap *row = wexo_create_bitmap(8, 1, 8);
  const uint8_t values[8] = {1, 2, 3, 4, 16, 6, 7, 8};
  std::memcpy(row->pixels, values, 8);
  vorn5_stretch_blit(row, screen(), 0, 40, 3, 1);
  EXPECT_EQ(hex_rows(screen(), 0, 40, 3, 1), "247");
  vorn5_stretch_blit(row, screen(), 0, 41, 8, 2);  // 1 x 2 per pixel, the 16 skipped
  EXPECT_EQ(hex_rows(screen(), 0, 41, 8, 2), "12340678/12340678");
  // Nothing for zero or negative sizes.
  clear();
  vorn5_stretch_blit(row, screen(), 0, 0, 0, 5);
  vorn5_stretch_blit(row, screen(), 0, 0, -3, 5);
  vorn5_stretch_blit(nullptr, screen(), 0, 0, 3, 5);
  EXPECT_EQ(lit(screen()), "");
  wexo_destroy_bitmap(row);
  wexo_destroy_bitmap(whole);
  wexo_destroy_bitmap(source);
}

// ---------------------------------------------------------- textured lines

TEST_F(SpriteTest, TlineTexelsAndDirection) {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) sheet()->rows[y][8 + x] = uint8_t(x + 1);  // sprite 1: columns 1..8
  map_putpixel(0, 0, 1);
  EXPECT_EQ(draw_tline(screen(), 0, 0, fx(7), 0, 0, 0, 0x2000, 0, 0), 8);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 9, 1), "123456780");
  // Drawn from its lower end, a line keeps its texture start at the first end.
  clear();
  EXPECT_EQ(draw_tline(screen(), fx(0), fx(7), 0, 0, 0, 0, 0x2000, 0, 0), 8);
  std::string column;
  for (int y = 0; y < 8; y++) column += hex_rows(screen(), 0, y, 1, 1);
  EXPECT_EQ(column, "87654321");
  // Fractional screen ends: their integer parts (toward minus infinity).
  clear();
  EXPECT_EQ(draw_tline(screen(), fx(-1) + 0x8000, 0, fx(2) + 0xffff, 0, 0, 0, 0x2000, 0, 0), 3);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 4, 1), "2340");
}

TEST_F(SpriteTest, TlinePaletteAndPattern) {
  solid_sprite(1, 3);
  solid_sprite(2, 2);
  map_putpixel(0, 0, 1);
  map_putpixel(1, 0, 2);
  poke(0x5f03, 0x20);  // bit 5 only: transparent for sprites, drawn as 0 by tline
  fill_screen(9);
  EXPECT_EQ(draw_tline(screen(), 0, 0, fx(3), 0, 0, 0, 0x2000, 0, 0), 4);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 5, 1), "00009");
  int32_t pal[16];
  std::memcpy(pal, ds().draw_pal, sizeof pal);
  vorn5_draw_sprite_pal(sheet(), screen(), 8, 0, 0, 1, 8, 1, pal);
  EXPECT_EQ(hex_rows(screen(), 0, 1, 4, 1), "9999");
  poke(0x5f03, 0x13);  // bit 4: skipped
  fill_screen(9);
  draw_tline(screen(), 0, 0, fx(3), 0, 0, 0, 0x2000, 0, 0);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 4, 1), "9999");
  // Sprite-pattern mode indexes the secondary palette by the sheet colour 2,
  // not by the draw-palette colour 9.
  poke(0x5f02, 9);
  poke(0x5f62, 0x5c);
  poke(0x5f69, 0x77);
  ds().fill_pattern = int32_t(VORN5_FILLP_SPRITES);
  draw_tline(screen(), 0, fx(5), fx(3), fx(5), fx(1), 0, 0x2000, 0, 0);
  EXPECT_EQ(hex_rows(screen(), 0, 5, 4, 1), "cccc");
}

TEST_F(SpriteTest, TlineWrapOffsetsAndCells) {
  for (int n = 1; n <= 8; n++) {
    solid_sprite(n, n);
    map_putpixel(n - 1, 0, n);
  }
  auto row = [](int y) { return hex_rows(screen(), 0, y, 64, 1); };
  draw_tline(screen(), 0, 0, fx(63), 0, 0, 0, 0x2000, 0, 0);
  EXPECT_EQ(row(0), "1111111122222222333333334444444455555555666666667777777788888888");
  poke(0x5f38, 4);  // wrap after four cells
  draw_tline(screen(), 0, fx(1), fx(63), fx(1), 0, 0, 0x2000, 0, 0);
  EXPECT_EQ(row(1), "1111111122222222333333334444444411111111222222223333333344444444");
  poke(0x5f3a, 1);  // cells 1..4 repeated
  draw_tline(screen(), 0, fx(2), fx(63), fx(2), 0, 0, 0x2000, 0, 0);
  EXPECT_EQ(row(2), "2222222233333333444444445555555522222222333333334444444455555555");
  // Width 0 wraps at 256 cells: 256 is cell 0 again.
  poke(0x5f38, 0);
  poke(0x5f3a, 0);
  draw_tline(screen(), 0, fx(3), fx(63), fx(3), fx(256), 0, 0x2000, 0, 0);
  EXPECT_EQ(row(3), row(0));

  // Cell 0 only with 0x5f36 bit 3; a layer mask needs a shared flag bit.
  solid_sprite(0, 6);
  EXPECT_EQ(draw_tline(screen(), 0, fx(4), fx(7), fx(4), 0, fx(5), 0x2000, 0, 0), 8);
  EXPECT_EQ(hex_rows(screen(), 0, 4, 8, 1), "00000000");
  poke(0x5f36, 8);
  draw_tline(screen(), 0, fx(4), fx(7), fx(4), 0, fx(5), 0x2000, 0, 0);
  EXPECT_EQ(hex_rows(screen(), 0, 4, 8, 1), "66666666");
  poke(0x3001, 0x02);  // sprite 1's flags
  draw_tline(screen(), 0, fx(6), fx(7), fx(6), 0, 0, 0x2000, 0, 1);
  EXPECT_EQ(hex_rows(screen(), 0, 6, 8, 1), "00000000");
  draw_tline(screen(), 0, fx(6), fx(7), fx(6), 0, 0, 0x2000, 0, 3);
  EXPECT_EQ(hex_rows(screen(), 0, 6, 8, 1), "11111111");
  // The count is the steps inside the clip, drawn or skipped.
  set_clip(2, 0, 5, 128);
  EXPECT_EQ(draw_tline(screen(), 0, fx(7), fx(100), fx(7), 0, fx(40), 0x2000, 0, 0), 3);
}

// Random textured lines with signed 16-bit ends against random clips, every
// texel drawable (so each lights its count).
TEST_F(SpriteTest, RandomTlinesStayInsideTheClip) {
  solid_sprite(1, 5);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++) map_putpixel(x, y, 1);
  poke(0x5f38, 64);
  poke(0x5f39, 64);
  std::mt19937 rng(0x7114);
  random_lines_inside_clip(rng, [](std::mt19937 &r) {
    auto end = [&r]() { return r() & 1 ? int32_t(r()) : int32_t(uint32_t(int(r() % 600) - 236) << 16); };
    const int32_t x0 = end(), y0 = end(), x1 = end(), y1 = end();
    const int32_t mx = int32_t(r()), my = int32_t(r()), mdx = int32_t(r()), mdy = int32_t(r());
    return draw_tline(screen(), x0, y0, x1, y1, mx, my, mdx, mdy, 0);
  });
}

}  // namespace
