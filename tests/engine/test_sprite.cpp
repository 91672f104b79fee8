// Sprite drawing: colour key, alpha blend, clipping, mirrored, silhouette and remapped copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "bitmap_fixture.h"

namespace {

// One 32-bit source pixel drawn over one destination pixel.
uint32_t over(uint32_t src_pixel, uint32_t dst_pixel) {
  owned_bitmap s(1, 1, 32), d(1, 1, 32);
  wexo_row32(s, 0)[0] = src_pixel;
  wexo_row32(d, 0)[0] = dst_pixel;
  wexo_draw_sprite(s, d, 0, 0, 0, 0, 1, 1);
  return px(d, 0, 0);
}

}  // namespace

TEST(Sprite, BlendTruncatesAndKeepsTheDestinationAlpha) {
  const struct {
    uint32_t src, dst, want;
  } cases[] = {
      {0x80ff0000u, 0xff000000u, 0xff800000u},  // half red over opaque black
      {0x80ff0000u, 0x00000000u, 0x00800000u},  // over transparent black: alpha stays 0
      {0x64c80000u, 0xff320000u, 0xff6c0000u},  // (200 * 100 + 50 * 155) / 255 = 108.8 -> 108
      {0x00abcdefu, 0x12345678u, 0x12345678u},  // alpha 0 leaves the destination
      {0xffabcdefu, 0x12345678u, 0x12abcdefu},  // alpha 255 takes the colour, not the alpha
      {0x01ffffffu, 0xff000000u, 0xff010101u},
      {0xfe000000u, 0x40ffffffu, 0x40010101u},
  };
  for (auto &c : cases) EXPECT_EQ(over(c.src, c.dst), c.want) << std::hex << c.src << " over " << c.dst;
  EXPECT_EQ(wexo_blend32(0xff102030u, 0xffffffffu, 0), 0x102030u);
  EXPECT_EQ(wexo_blend32(0xff102030u, 0x00405060u, 255), 0x405060u);
}

TEST(Sprite, ClippedAtTheTopLeftDrawsTheLowerRightPart) {
  owned_bitmap sheet(16, 16, 8), dst(128, 128, 8);
  paint(sheet, [](int x, int y) { return (y * 16 + x) % 255 + 1; });
  wexo_draw_sprite(sheet, dst, 0, 0, -4, -4, 16, 16);
  EXPECT_EQ(lit_pixels(dst), box_pixels(0, 0, 11, 11));
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++) ASSERT_EQ(px(dst, x, y), px(sheet, x + 4, y + 4));
}

TEST(Sprite, ClippedAtTheDestinationClipAndSourceEdge) {
  owned_bitmap sheet(16, 16, 32), dst(64, 64, 32);
  paint(sheet, [](int x, int y) { return 0xff000000u | uint32_t(y * 16 + x + 1); });
  wexo_set_clip(dst, 10, 20, 30, 40);
  wexo_draw_sprite(sheet, dst, 4, 0, 20, 30, 16, 16);  // 12 source columns left; clip right at 30
  EXPECT_EQ(lit_pixels(dst), box_pixels(20, 30, 29, 39));
  // Opaque source colours over a transparent destination: the colour arrives, the alpha stays 0.
  EXPECT_EQ(px(dst, 20, 30), px(sheet, 4, 0) & 0x00ffffffu);
  EXPECT_EQ(px(dst, 29, 39), px(sheet, 13, 9) & 0x00ffffffu);
  wexo_clear_bitmap(dst);
  const int misses[][6] = {{16, 0, 10, 20, 4, 4}, {0, 16, 10, 20, 4, 4}, {0, 0, 30, 20, 4, 4},
                           {0, 0, 10, 40, 4, 4},  {0, 0, 6, 20, 4, 4},   {0, 0, 10, 20, 0, 4},
                           {0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
  for (auto &m : misses) wexo_draw_sprite(sheet, dst, m[0], m[1], m[2], m[3], m[4], m[5]);
  EXPECT_EQ(lit_pixels(dst), pixel_set{});
}

TEST(Sprite, ColourKeyZeroNeverChangesTheDestination) {
  // Rows long and short enough to go through the 16-byte blocks and the tail,
  // with blocks that are all zero, all set and mixed.
  for (int w : {1, 15, 16, 17, 40, 64}) {
    owned_bitmap src(w, 4, 8), dst(w + 3, 4, 8);
    paint(src, [](int x, int y) {
      switch (y) {
        case 0: return x < 16 ? 0 : x % 7;         // a zero block, then mixed
        case 1: return x % 5 + 1;                  // nothing transparent
        case 2: return (x / 16) % 2 ? x + 1 : 0;   // alternating blocks
        default: return x % 16 == 9 ? 0 : 200;     // one hole per block
      }
    });
    paint(dst, [](int x, int y) { return 100 + x + y; });
    wexo_draw_sprite(src, dst, 0, 0, 3, 0, w, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t s = px(src, x, y);
        ASSERT_EQ(px(dst, x + 3, y), s ? s : uint32_t(100 + x + 3 + y)) << "w " << w << " at " << x << "," << y;
      }
  }
}

TEST(Sprite, DrawingOntoItselfGoesForwardByteByByte) {
  owned_bitmap b(24, 1, 8);
  paint(b, [](int x, int) { return x == 3 ? 0 : x + 1; });
  wexo_draw_sprite(b, b, 0, 0, 1, 0, 20, 1);
  // Each stored byte is read again one step later: the first pixel smears along.
  for (int x = 0; x <= 20; x++) EXPECT_EQ(px(b, x, 0), 1u) << x;
  EXPECT_EQ(px(b, 21, 0), 22u);
}

TEST(Sprite, OtherDepthsDrawNothing) {
  owned_bitmap s8(4, 4, 8), s32(4, 4, 32), d8(8, 8, 8), d32(8, 8, 32);
  paint(s8, [](int, int) { return 1; });
  paint(s32, [](int, int) { return 0xffffffffu; });
  wexo_draw_sprite(s8, d32, 0, 0, 0, 0, 4, 4);
  wexo_draw_sprite(s32, d8, 0, 0, 0, 0, 4, 4);
  wexo_draw_sprite_h(s8, d32, 0, 0, 0, 0, 4, 4);
  wexo_draw_sprite(nullptr, d8, 0, 0, 0, 0, 4, 4);
  wexo_draw_sprite(s8, nullptr, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(lit_pixels(d8), pixel_set{});
  EXPECT_EQ(lit_pixels(d32), pixel_set{});
}

// ------------------------------------------------------------------ mirrored

namespace {

// Source columns shown at destination columns 0..width-1 of row 0 (0 for none).
std::vector<uint32_t> row0(const cbitmap *b) {
  std::vector<uint32_t> out;
  for (int x = 0; x < b->width; x++) out.push_back(px(b, x, 0));
  return out;
}

}  // namespace

TEST(Sprite, MirroredColumnMapping) {
  // Source column c holds c + 1, so every value names its column.
  struct {
    int sx, dx, w, clip_left, clip_right;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, 2, 8, 0, 12, {0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},  // whole source: column 7 at dx
      {0, 2, 8, 8, 12, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0}},  // only dx + 6, dx + 7 visible
      {0, 2, 8, 0, 5, {0, 0, 8, 7, 6, 0, 0, 0, 0, 0, 0, 0}},   // right edge drops the near end
      {2, 1, 4, 0, 12, {0, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0}},  // partial: dx + k shows sx + w - 1 - k
      {2, -2, 4, 0, 12, {4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // left edge drops the far end
      {6, 0, 4, 0, 12, {0, 0, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0}},  // span past the source width
      {-2, 0, 4, 0, 12, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // span before the source
  };
  owned_bitmap src(8, 1, 8);
  paint(src, [](int x, int) { return x + 1; });
  for (auto &c : cases) {
    owned_bitmap dst(12, 1, 8);
    wexo_set_clip(dst, c.clip_left, 0, c.clip_right, 1);
    wexo_draw_sprite_h(src, dst, c.sx, 0, c.dx, 0, c.w, 1);
    EXPECT_EQ(row0(dst), c.want) << "sx " << c.sx << " dx " << c.dx << " w " << c.w;
    owned_bitmap sil(12, 1, 8);
    wexo_set_clip(sil, c.clip_left, 0, c.clip_right, 1);
    wexo_draw_sprite_col(src, sil, c.sx, 0, c.dx, 0, c.w, 1, 9, WEXO_SPRITE_MIRROR);
    for (int x = 0; x < 12; x++) EXPECT_EQ(px(sil, x, 0), c.want[x] ? 9u : 0u) << "silhouette at " << x;
  }

  // Every placement and clip against a pixel-by-pixel model of the rule:
  // a destination pixel x is drawn when it lies in the clip and in
  // dx .. dx + w - 1; it then shows source column sx + w - 1 - (x - dx)
  // when that column exists and is not 0. Column 3 of the source is 0. The
  // source has two rows, and either is drawn, so a read past either end of a
  // row finds the other row's pixels instead of passing unseen.
  owned_bitmap holey(8, 2, 8), holey32(8, 2, 32);
  paint(holey, [](int x, int y) { return x == 3 ? 0 : 10 * y + x + 1; });
  paint(holey32, [](int x, int y) { return x == 3 ? 0u : 0xff000000u | uint32_t(10 * y + x + 1); });
  const int clips[][2] = {{0, 12}, {3, 12}, {0, 7}, {4, 6}, {5, 5}};
  int mismatches = 0;
  for (int sy = 0; sy <= 1; sy++)
    for (int sx = -3; sx <= 10; sx++)
      for (int dx = -3; dx <= 13; dx++)
        for (int w = 0; w <= 11; w++)
          for (auto &clip : clips) {
            std::vector<uint32_t> want(12, 99);
            for (int x = clip[0]; x < clip[1]; x++) {
              if (x < dx || x >= dx + w) continue;
              const int column = sx + w - 1 - (x - dx);
              if (column >= 0 && column < 8 && column != 3) want[size_t(x)] = uint32_t(10 * sy + column + 1);
            }
            owned_bitmap d8(12, 1, 8), d32(12, 1, 32), sil(12, 1, 8);
            for (cbitmap *d : {d8.b, d32.b, sil.b}) {
              paint(d, [](int, int) { return 99; });
              wexo_set_clip(d, clip[0], 0, clip[1], 1);
            }
            wexo_draw_sprite_h(holey, d8, sx, sy, dx, 0, w, 1);
            wexo_draw_sprite_h(holey32, d32, sx, sy, dx, 0, w, 1);
            wexo_draw_sprite_col(holey, sil, sx, sy, dx, 0, w, 1, 9, WEXO_SPRITE_MIRROR);
            for (int x = 0; x < 12; x++) {
              const uint32_t v = want[size_t(x)];
              const bool ok = px(d8, x, 0) == v && (px(d32, x, 0) & 0xffffff) == v &&
                              px(sil, x, 0) == (v == 99 ? 99u : 9u);
              if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "sy " << sy << " sx " << sx << " dx " << dx << " w " << w << " clip " << clip[0]
                              << ".." << clip[1] << " x " << x << ": want " << v << ", got " << px(d8, x, 0)
                              << " / " << (px(d32, x, 0) & 0xffffff) << " / " << px(sil, x, 0);
            }
          }
  EXPECT_EQ(mismatches, 0);
}

TEST(Sprite, MirroredRowsClipLikePlainOnes) {
  owned_bitmap src(4, 4, 8), dst(8, 8, 8);
  paint(src, [](int x, int y) { return x == 1 ? 0 : 10 * y + x + 1; });
  paint(dst, [](int, int) { return 99; });
  wexo_set_clip(dst, 0, 2, 8, 8);
  wexo_draw_sprite_h(src, dst, 0, 0, 3, 0, 4, 4);  // rows 0 and 1 of the source fall above the clip
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint32_t want = 99;
      if (y >= 2 && y < 4 && x >= 3 && x < 7) {
        const int c = 3 - (x - 3);
        if (c != 1) want = uint32_t(10 * y + c + 1);
      }
      EXPECT_EQ(px(dst, x, y), want) << x << "," << y;
    }
}

TEST(Sprite, MirroredThirtyTwoBitBlends) {
  owned_bitmap src(2, 1, 32), dst(2, 1, 32);
  wexo_row32(src, 0)[0] = 0xff0000ffu;
  wexo_row32(src, 0)[1] = 0x80ff0000u;
  paint(dst, [](int, int) { return 0xff000000u; });
  wexo_draw_sprite_h(src, dst, 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(px(dst, 0, 0), 0xff800000u);
  EXPECT_EQ(px(dst, 1, 0), 0xff0000ffu);
}

// ---------------------------------------------------- silhouette and remaps

TEST(Sprite, SilhouetteWritesTheColour) {
  owned_bitmap glyph(3, 2, 8);
  glyph->rows[0][0] = 1, glyph->rows[0][2] = 7, glyph->rows[1][1] = 200;
  owned_bitmap d8(5, 4, 8), d32(5, 4, 32);
  paint(d32, [](int, int) { return 0xff101010u; });
  wexo_draw_sprite_col(glyph, d8, 0, 0, 1, 1, 3, 2, 0x12345678u, 0);
  wexo_draw_sprite_col(glyph, d32, 0, 0, 1, 1, 3, 2, 0x12345678u, 0);
  EXPECT_EQ(lit_pixels(d8), (pixel_set{{1, 1}, {3, 1}, {2, 2}}));
  EXPECT_EQ(px(d8, 1, 1), 0x78u);                // the low byte in an 8-bit target
  EXPECT_EQ(px(d32, 3, 1), 0x12345678u);         // the whole word, alpha included
  EXPECT_EQ(px(d32, 2, 1), 0xff101010u);         // where the glyph is empty
  owned_bitmap src32(3, 2, 32);
  wexo_clear_bitmap(d8);
  wexo_draw_sprite_col(src32, d8, 0, 0, 0, 0, 3, 2, 1, 0);  // silhouettes come from 8-bit sources only
  EXPECT_EQ(lit_pixels(d8), pixel_set{});
}

TEST(Sprite, PaletteAndShadowRemaps) {
  uint8_t table[256];
  for (int i = 0; i < 256; i++) table[i] = uint8_t(255 - i);
  owned_bitmap src(4, 1, 8), a(4, 1, 8), b(4, 1, 8);
  src->rows[0][1] = 3, src->rows[0][2] = 250;
  paint(a, [](int x, int) { return 10 + x; });
  paint(b, [](int x, int) { return 10 + x; });
  wexo_draw_sprite_pal(src, a, 0, 0, 0, 0, 4, 1, table);
  wexo_draw_sprite_shadow(src, b, 0, 0, 0, 0, 4, 1, table);
  EXPECT_EQ(row0(a), (std::vector<uint32_t>{10, 252, 5, 13}));    // table[source]
  EXPECT_EQ(row0(b), (std::vector<uint32_t>{10, 244, 243, 13}));  // table[destination]
  owned_bitmap d32(4, 1, 32);
  wexo_draw_sprite_pal(src, d32, 0, 0, 0, 0, 4, 1, table);
  wexo_draw_sprite_shadow(src, d32, 0, 0, 0, 0, 4, 1, table);
  EXPECT_EQ(lit_pixels(d32), pixel_set{});
}

TEST(Sprite, ScreenTargetIsNotWritten) {
  const cbitmap saved = wexo_screen_actual;
  wexo_screen_actual.width = wexo_screen_actual.clip_right = 16;
  wexo_screen_actual.height = wexo_screen_actual.clip_bottom = 16;
  wexo_screen_actual.depth = 8;
  owned_bitmap src(16, 16, 8);
  paint(src, [](int, int) { return 1; });
  wexo_draw_sprite(src, wexo_screen, 0, 0, 0, 0, 16, 16);
  wexo_draw_sprite_h(src, wexo_screen, 0, 0, 0, 0, 16, 16);
  wexo_draw_sprite_col(src, wexo_screen, 0, 0, 0, 0, 16, 16, 1, 0);
  wexo_draw_sprite(wexo_screen, src, 0, 0, 0, 0, 16, 16);
  EXPECT_EQ(lit_pixels(src).size(), 256u);
  wexo_screen_actual = saved;
}
