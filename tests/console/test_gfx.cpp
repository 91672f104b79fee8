// The console's shape rasterisers: the pixel write, spans, lines, ovals,
// circles, the adaptive tint, the conversions and the uncalled variants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx_fixture.h"
#include "platform/wexo_events.h"
#include "vorn5_gfx.h"

namespace {

// ----------------------------------------------------------- pixel write

TEST_F(GfxTest, PatternColoursAndMasks) {
  // The low nibble of the byte at 0x5f5e is the write mask and the high nibble the read mask. With
  // 0x13, colour 15 is read as 1, and bits 2 and 3 of the old 12 are kept, giving 13, shown as d.
  struct Case {
    const char *name;
    uint32_t pattern;
    int bitplanes;  // 0x5f5e
    uint8_t under;  // the pixels before
    int col;
    const char *rows;
  };
  // A clear pattern bit draws the colour's low nibble and a set bit the high one: row 0 of 0x5a5a
  // is 0101, so colour 0x87 gives 7878. With transparency the set bits are skipped instead.
  const Case cases[] = {
      {"pattern picks the nibble", 0x5a5a, 0xff, 0, 0x87, "7878/8787/7878/8787"},
      {"transparent pattern bits", 0x5a5a | VORN5_FILLP_TRANSPARENT, 0xff, 0, 0x87, "7070/0707/7070/0707"},
      {"transparent bits keep what was there", 0xffff | VORN5_FILLP_TRANSPARENT, 0xff, 9, 0x34, "9999/9999/9999/9999"},
      {"no pattern: low nibble", 0, 0xff, 0, 0x87, "7777/7777/7777/7777"},
      {"write mask 3, read mask 1: 15 over 12", 0, 0x13, 12, 15, "dddd/dddd/dddd/dddd"},
      {"write mask 0 changes nothing", 0, 0xf0, 6, 15, "6666/6666/6666/6666"},
      {"read mask 0 clears the written bits", 0, 0x0f, 7, 15, "0000/0000/0000/0000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int y = 0; y < 4; y++) std::memset(screen()->rows[y], c.under, 4);
    ds().fill_pattern = int32_t(c.pattern);
    poke(0x5f5e, c.bitplanes);
    // The count is 16 in each case, even where a mask or a transparent pattern leaves the pixels
    // as they were.
    EXPECT_EQ(draw_rectfill(screen(), 0, 0, 3, 3, c.col), 16);
    EXPECT_EQ(hex_rows(screen(), 0, 0, 4, 4), c.rows);
  }
}

TEST_F(GfxTest, PatternBitTilesNegativeCoordinates) {
  // Bit 15 is the cell's top-left pixel, bit 0 its bottom-right; (-1, -1) is
  // the bottom-right of the cell above-left.
  EXPECT_EQ(vorn5_pattern_bit(0x8000, 0, 0), 1);
  // Column 3 of row 0 is bit 15 - 3 = 12. Negative coordinates take the same place in the 4x4 cell
  // as they do modulo 4, so -4 acts as 0 and -1 as 3.
  EXPECT_EQ(vorn5_pattern_bit(0x1000, 3, 0), 1);
  EXPECT_EQ(vorn5_pattern_bit(0x0001, 3, 3), 1);
  EXPECT_EQ(vorn5_pattern_bit(0x0001, -1, -1), 1);
  EXPECT_EQ(vorn5_pattern_bit(0x8000, -4, -8), 1);
  EXPECT_EQ(vorn5_pattern_bit(0x7fff, -4, -8), 0);
}

// The clip's right and bottom edges are exclusive: with 30 and 40 given, column 29 and row 39 are
// the last ones that can be drawn.
TEST_F(GfxTest, PutpixelKeepsToTheClip) {
  set_clip(10, 20, 30, 40);
  putpixel(screen(), 9, 25, 7, 0);
  putpixel(screen(), 30, 25, 7, 0);
  putpixel(screen(), 15, 19, 7, 0);
  putpixel(screen(), 15, 40, 7, 0);
  putpixel(screen(), -5, -5, 7, 0);
  EXPECT_EQ(lit(screen()), "");
  putpixel(screen(), 10, 20, 7, 0);
  putpixel(screen(), 29, 39, 7, 0);
  EXPECT_EQ(lit(screen()), "10,20 29,39");
  // The unclipped form still keeps to the bitmap.
  putpixel_noclip(screen(), 0, 0, 5, 0);
  putpixel_noclip(screen(), 128, 0, 5, 0);
  putpixel_noclip(screen(), -1, 0, 5, 0);
  EXPECT_EQ(lit(screen()), "0,0 10,20 29,39");
}

// ------------------------------------------------------------------ spans

TEST_F(GfxTest, SpansClipOrderAndCount) {
  // Columns 2 to 9 and rows 0 to 4 remain drawable, so a span covering the whole width counts 8
  // and a full column 5.
  set_clip(2, 0, 10, 5);
  EXPECT_EQ(draw_hline(screen(), 8, 0, 1, 7), 7);  // 2..8
  EXPECT_EQ(lit(screen()), "2,1 3,1 4,1 5,1 6,1 7,1 8,1");
  clear();
  EXPECT_EQ(draw_hline(screen(), 0, 8, 1, 7), 7);  // the same with the ends swapped
  EXPECT_EQ(lit(screen()), "2,1 3,1 4,1 5,1 6,1 7,1 8,1");
  EXPECT_EQ(draw_hline(screen(), -100, 1000, 4, 7), 8);
  EXPECT_EQ(draw_hline(screen(), 0, 100, 5, 7), 0);   // row outside the clip
  EXPECT_EQ(draw_hline(screen(), 10, 20, 3, 7), 0);   // right of the clip
  EXPECT_EQ(draw_vline(screen(), 3, 9, -4, 7), 5);    // rows 0..4
  EXPECT_EQ(draw_vline(screen(), 1, 0, 4, 7), 0);     // column outside
  EXPECT_EQ(draw_rectfill(screen(), 9, 4, -1, -1, 7), 8 * 5);
  // Pixels skipped by a transparent pattern still count.
  clear();
  ds().fill_pattern = int32_t(0xffff | VORN5_FILLP_TRANSPARENT);
  EXPECT_EQ(draw_hline(screen(), 2, 9, 0, 7), 8);
  EXPECT_EQ(draw_vline(screen(), 2, 0, 4, 7), 5);
  EXPECT_EQ(lit(screen()), "");
}

// The eight-at-a-time rows equal the pixel-by-pixel write for every start
// alignment, pattern, transparency and mask.
TEST_F(GfxTest, RowsEqualSinglePixels) {
  // The fixed seed makes a failing round reproducible; its number is printed with the failure.
  std::mt19937 rng(26);
  cbitmap *other = wexo_create_bitmap(128, 128, 8);
  for (int round = 0; round < 4000; round++) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 128; x++) screen()->rows[y][x] = other->rows[y][x] = uint8_t(rng() & 15);
    // Both bitmaps start from the same random pixels. About half the rounds use transparency, and
    // about a quarter use a random mask byte, so the common unmasked case is still tested most.
    const uint32_t pattern = (rng() & 0xffff) | (rng() & 1 ? uint32_t(VORN5_FILLP_TRANSPARENT) : 0u);
    const int col = int(rng() & 0xff), y = int(rng() % 8);
    // Ends run from -20 to 149, so spans start left of the bitmap, end right of it or come
    // reversed, and they meet the eight-pixel groups at different offsets.
    const int x0 = int(rng() % 170) - 20, x1 = int(rng() % 170) - 20;
    poke(0x5f5e, rng() & 3 ? 0xff : int(rng() & 0xff));
    ds().fill_pattern = int32_t(pattern);
    const int n = draw_hline(screen(), x0, x1, y, col);
    // The expected count covers the pixels inside the bitmap, drawn or not, because a span counts
    // what it clips to and not what it changes.
    int expect = 0;
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) {
      if (x < 0 || x > 127) continue;
      putpixel(other, x, y, col, pattern);
      expect++;
    }
    ASSERT_EQ(n, expect) << round;
    // Rows 0 to 7 are the only ones written, so comparing the first 128 * 8 bytes covers them and
    // also catches writes into a neighbouring row.
    ASSERT_EQ(std::memcmp(screen()->pixels, other->pixels, 128 * 8), 0) << round;
  }
  wexo_destroy_bitmap(other);
}

// ------------------------------------------------------------------ lines

TEST_F(GfxTest, LinesFromPixelCentres) {
  // The count is the number of pixels left after clipping, and pixels lists them row by row from
  // the top.
  struct Case {
    const char *name;
    int x0, y0, x1, y1;
    int count;
    const char *pixels;
  };
  // The row is sampled at each column of a shallow line: from (0, 0) to (3, 1) it is 0, 0.33, 0.67
  // and 1, which round to 0, 0, 1, 1. Swapping the ends must not change the pixels.
  const Case cases[] = {
      {"shallow", 0, 0, 3, 1, 4, "0,0 1,0 2,1 3,1"},
      {"the same drawn from the other end", 3, 1, 0, 0, 4, "0,0 1,0 2,1 3,1"},
      {"a point", 5, 6, 5, 6, 1, "5,6"},
      {"entering at the top: the sample on the edge is dropped", 9, 1, -5, -6, 3, "7,0 8,1 9,1"},
      {"passing outside the top-left corner", -3, 2, 2, -3, 0, ""},
      {"passing outside the bottom-right corner", 125, 130, 130, 125, 0, ""},
      {"wholly left", -10, 3, -1, 90, 0, ""},
      {"wholly below", 3, 128, 90, 200, 0, ""},
      {"steep, leaving at the bottom", 100, 120, 101, 140, 8, "100,120 100,121 100,122 100,123 100,124 100,125 100,126 100,127"},
      {"ends wrap to 16 bits", 65536 + 2, 65536 + 2, 2, 4, 3, "2,2 2,3 2,4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    EXPECT_EQ(draw_line(screen(), c.x0, c.y0, c.x1, c.y1, 7), c.count);
    EXPECT_EQ(lit(screen()), c.pixels);
  }
  clear();
  EXPECT_EQ(draw_line(screen(), 0, 0, 127, 127, 7), 128);
  EXPECT_EQ(lit_count(screen()), 128);
}

// Random lines with signed 16-bit ends against random clip rectangles.
TEST_F(GfxTest, RandomLinesStayInsideTheClip) {
  std::mt19937 rng(0x26);
  random_lines_inside_clip(rng, [](std::mt19937 &r) {
    // About half the ends use the full signed 16-bit range and the others lie from -236 to 363, so
    // that enough lines really cross the clip.
    auto end = [&r]() { return r() & 1 ? int(int16_t(r())) : int(r() % 600) - 236; };
    // The ends are drawn in separate initialisers, which run in order. As arguments of the call
    // they could be evaluated in any order, and the sequence would differ between compilers.
    const int x0 = end(), y0 = end(), x1 = end(), y1 = end();
    return draw_line(screen(), x0, y0, x1, y1, 7);
  });
}

// ------------------------------------------------------------------ ovals

TEST_F(GfxTest, OvalsAndCircles) {
  // The corners are inclusive, so a box from 62 to 66 is an oval of radius 2 about 64. The count
  // is of plots, not of distinct pixels: that outline counts 16 for its 12 pixels, and the radius
  // 1 fill counts 21 for 5.
  struct Case {
    const char *name;
    bool filled;
    int x0, y0, x1, y1;
    int count;  // -1: not pinned
    const char *pixels;
  };
  const Case cases[] = {
      {"2x2 box is filled rows", false, 0, 0, 1, 1, 4, "0,0 1,0 0,1 1,1"},
      {"3x3 box", false, 0, 0, 2, 2, 6, "1,0 0,1 2,1 1,2"},
      {"corners in any order", false, 2, 2, 0, 0, 6, "1,0 0,1 2,1 1,2"},
      {"radius 2 outline", false, 62, 62, 66, 66, 16,
       "63,62 64,62 65,62 62,63 66,63 62,64 66,64 62,65 66,65 63,66 64,66 65,66"},
      {"radius 3 outline", false, 61, 61, 67, 67, -1,
       "63,61 64,61 65,61 62,62 66,62 61,63 67,63 61,64 67,64 61,65 67,65 62,66 66,66 63,67 64,67 65,67"},
      {"radius 1 fill: a plus", true, 63, 63, 65, 65, 21, "64,63 63,64 64,64 65,64 64,65"},
      {"radius 0 is one pixel", true, 64, 64, 64, 64, 1, "64,64"},
      {"thin box, one row", false, 10, 5, 14, 5, 5, "10,5 11,5 12,5 13,5 14,5"},
      {"wholly outside", false, 200, 200, 210, 210, 0, ""},
      {"wholly outside, filled", true, -30, 10, -20, 20, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const int n = c.filled ? draw_filloval(screen(), c.x0, c.y0, c.x1, c.y1, 7)
                           : draw_oval(screen(), c.x0, c.y0, c.x1, c.y1, 7);
    if (c.count >= 0) {
      EXPECT_EQ(n, c.count);
    }
    EXPECT_EQ(lit(screen()), c.pixels);
  }
  // Radius 2 filled: the 5x5 box without its corners, 53 counted.
  clear();
  // Overlapping rows are counted again, so the count of 53 is well above the 21 pixels that are
  // lit.
  EXPECT_EQ(draw_filloval(screen(), 62, 62, 66, 66, 7), 53);
  EXPECT_EQ(hex_rows(screen(), 62, 62, 5, 5), "07770/77777/77777/77777/07770");
  // An even box (a radius-2.5 circle) touches all four sides and mirrors
  // about its middle, 64.5.
  for (bool filled : {false, true}) {
    clear();
    filled ? draw_filloval(screen(), 62, 62, 67, 67, 7) : draw_oval(screen(), 62, 62, 67, 67, 7);
    // The bounds start inside out, so a shape that drew nothing fails the four checks below
    // instead of passing them.
    int x_min = 128, x_max = -1, y_min = 128, y_max = -1;
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        if (!screen()->rows[y][x]) continue;
        x_min = std::min(x_min, x), x_max = std::max(x_max, x);
        y_min = std::min(y_min, y), y_max = std::max(y_max, y);
        // Mirroring about 64.5 maps x to 129 - x: column 62 pairs with 67, and 64 with 65.
        EXPECT_TRUE(screen()->rows[y][129 - x] && screen()->rows[129 - y][x]) << x << ',' << y;
      }
    EXPECT_EQ(x_min, 62);
    EXPECT_EQ(x_max, 67);
    EXPECT_EQ(y_min, 62);
    EXPECT_EQ(y_max, 67);
  }
}

TEST_F(GfxTest, OvalsEnclosingTheClip) {
  // The clip is 10 columns by 20 rows, so an enclosing fill covers 200 pixels, while the enclosing
  // outline never comes near it.
  set_clip(10, 10, 20, 30);
  EXPECT_EQ(draw_oval(screen(), -1000, -1000, 1000, 1000, 7), 0);
  EXPECT_EQ(lit(screen()), "");
  EXPECT_EQ(draw_filloval(screen(), -1000, -1000, 1000, 1000, 7), 200);
  EXPECT_EQ(lit_count(screen()), 200);
  // Twelve columns are read from column 9, one beyond the clip on either side: row 9 is empty, and
  // row 10 is lit except at columns 9 and 20.
  EXPECT_EQ(hex_rows(screen(), 9, 9, 12, 1), "000000000000");
  EXPECT_EQ(hex_rows(screen(), 9, 10, 12, 1), "077777777770");
  // Large but not enclosing: its outline crosses the clip.
  clear();
  set_clip(0, 0, 128, 128);
  // The box is centred on column 50 and its top edge is row 60, so the top of the outline lies on
  // the screen.
  EXPECT_GT(draw_oval(screen(), -200, 60, 300, 200, 7), 0);
  EXPECT_GT(lit_count(screen()), 0);
}

TEST_F(GfxTest, ThirtyTwoBitFillEqualsSixtyFourBit) {
  cbitmap *other = wexo_create_bitmap(128, 128, 8);
  ds().fill_pattern = 0x5a5a;
  // Radii up to 63 about (63, 63) reach from 0 to at most 127, so clipping hides no difference
  // between the two fills. Both nibbles of colour 0x87 are non-zero, so a plotted pixel shows
  // whichever way its pattern bit falls.
  for (int rx = 0; rx < 64; rx++)
    for (int ry = 0; ry < 64; ry++)
      for (int odd = 0; odd < 4; odd++) {
        clear();
        wexo_clear_bitmap(other);
        // The four values of odd give the four combinations of the last two flags: 2 gives ox 0
        // and oy 1.
        const int ox = odd & 1, oy = odd >> 1;
        const int a = fill_ellipse_1(screen(), 63, 63, rx, ry, ox, oy, 0x87);
        const int b = fill_ellipse_1_32bit(other, 63, 63, rx, ry, ox, oy, 0x87);
        ASSERT_EQ(a, b) << rx << ' ' << ry << ' ' << odd;
        ASSERT_EQ(std::memcmp(screen()->pixels, other->pixels, 128 * 128), 0) << rx << ' ' << ry << ' ' << odd;
      }
  wexo_destroy_bitmap(other);
}

TEST_F(GfxTest, EllipseRejectsNegativeRadii) {
  EXPECT_EQ(draw_ellipse_1(screen(), 64, 64, -1, 3, 0, 0, 7), 0);
  EXPECT_EQ(fill_ellipse_1(screen(), 64, 64, 3, -1, 0, 0, 7), 0);
  EXPECT_EQ(lit(screen()), "");
  // Clipped plots still count.
  EXPECT_EQ(draw_ellipse_1(screen(), -50, -50, 2, 2, 0, 0, 7), 16);
}

// The circle of radius 2 must light the same 12 pixels as draw_oval does for the box from 62 to
// 66.
TEST_F(GfxTest, MidpointCircles) {
  draw_circle(screen(), 64, 64, 2, 7);
  EXPECT_EQ(lit(screen()), "63,62 64,62 65,62 62,63 66,63 62,64 66,64 62,65 66,65 63,66 64,66 65,66");
  clear();
  draw_circle(screen(), 64, 64, -1, 7);
  EXPECT_EQ(lit(screen()), "");
  draw_circle(screen(), 0, 0, 0, 7);
  EXPECT_EQ(lit(screen()), "0,0");
  clear();
  // The even form has no middle pixel: radius 1 about 64 spans the four columns and rows from 63
  // to 66.
  draw_circle_even(screen(), 64, 64, 1, 7);
  EXPECT_EQ(lit(screen()), "64,63 65,63 63,64 66,64 63,65 66,65 64,66 65,66");
  clear();
  EXPECT_EQ(draw_fillcircle(screen(), 64, 64, 1, 7), 8);
  EXPECT_EQ(lit(screen()), "64,63 63,64 64,64 65,64 64,65");
  clear();
  draw_fillcircle_even(screen(), 64, 64, 1, 7);
  EXPECT_EQ(hex_rows(screen(), 63, 63, 4, 4), "0770/7777/7777/0770");
}

// ------------------------------------------------------------------- tint

TEST_F(GfxTest, AdaptiveTint) {
  struct Case {
    const char *name;
    int mode;
    // Eighteen digits: sixteen for the panel, then one for each pixel outside it, which reads 1
    // while it still holds 15.
    const char *after;  // colours 0..15 of a 4x4 panel afterwards
  };
  // Outside mode 1 the split is fixed, with colours 6 to 15 becoming 1. In mode 1 six of the
  // sixteen become 1, by brightness and not by number: 9 does and 8 does not. The shift key adds a
  // third level, drawn in colour 5.
  const Case cases[] = {
      {"mode 0", 0, "000000111111111111"},
      {"any mode but 1", 7, "000000111111111111"},
      {"mode 1: the brightest third", 1, "000000110110001111"},
      {"mode 1 with the left shift key held", 1, "001100151555111511"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 16; i++) screen()->rows[i / 4][i % 4] = uint8_t(i);
    screen()->rows[0][4] = 15;  // outside the panel: untouched
    screen()->rows[4][0] = 15;
    // The case's name decides whether the key is held, so renaming a case can change what it
    // tests.
    wexokey[225] = std::strstr(c.name, "shift") ? 1 : 0;
    draw_tinted_rect_adaptive(screen(), 0, 0, 3, 3, c.mode);
    // The key table is global, so the key is released at once to keep it from affecting later
    // calls.
    wexokey[225] = 0;
    std::string got;
    for (int i = 0; i < 16; i++) got += char('0' + screen()->rows[i / 4][i % 4]);
    got += char('0' + screen()->rows[0][4] / 15);
    got += char('0' + screen()->rows[4][0] / 15);
    EXPECT_EQ(got, c.after);
  }
  // One colour: ties keep the first threshold, so a bright panel stays 1 and a
  // dark one 0.
  for (int y = 0; y < 3; y++) std::memset(screen()->rows[y], 7, 3);
  // With a single colour no threshold separates anything, so only the tie rule decides between 1
  // and 0.
  draw_tinted_rect_adaptive(screen(), 0, 0, 2, 2, 1);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 3, 3), "111/111/111");
  for (int y = 0; y < 3; y++) std::memset(screen()->rows[y], 0, 3);
  draw_tinted_rect_adaptive(screen(), 0, 0, 2, 2, 1);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 3, 3), "000/000/000");
  // A rectangle reaching outside the bitmap is kept inside it.
  for (int y = 120; y < 128; y++) std::memset(screen()->rows[y] + 120, 9, 8);
  draw_tinted_rect_adaptive(screen(), 120, 120, 500, 500, 0);
  EXPECT_EQ(hex_rows(screen(), 126, 126, 2, 2), "11/11");
}

// ------------------------------------------------------------ conversions

struct ConvertTest : GfxTest {
  // 256 entries of three bytes, in the order red, green, blue.
  uint8_t palette[768];
  void SetUp() override {
    GfxTest::SetUp();
    // Entries not set below stay white, so the first white console colour is entry 1, and the
    // near-white 0xfefefe is expected to map there.
    std::memset(palette, 255, sizeof palette);
    set(0, 0, 0, 0);
    set(5, 10, 20, 30);
    set(130, 10, 20, 30);  // the same colour as 5: 5 comes first
    set(131, 200, 0, 0);
    set(50, 100, 100, 100);  // not one of the 32 console colours
  }
  void set(int i, int r, int g, int b) {
    palette[3 * i] = uint8_t(r);
    palette[3 * i + 1] = uint8_t(g);
    palette[3 * i + 2] = uint8_t(b);
  }
};

TEST_F(ConvertTest, EightToThirtyTwoBits) {
  cbitmap *in = wexo_create_bitmap(3, 1, 8), *out = wexo_create_bitmap(3, 1, 32);
  in->rows[0][0] = 0;
  in->rows[0][1] = 5;
  in->rows[0][2] = 131;
  vorn5_convert_bitmap(in, out, palette);
  // Colour 0 becomes a fully zero word, while the others get 0xff in the top byte: entry 5, with
  // 10, 20 and 30, gives 0xff0a141e.
  EXPECT_EQ(wexo_row32(out, 0)[0], 0x00000000u);
  EXPECT_EQ(wexo_row32(out, 0)[1], 0xff0a141eu);
  EXPECT_EQ(wexo_row32(out, 0)[2], 0xffc80000u);
  wexo_destroy_bitmap(in);
  wexo_destroy_bitmap(out);
}

TEST_F(ConvertTest, ThirtyTwoToEightBits) {
  // The top byte plays no part in the match: 0x00c70100 still finds entry 131, whose red is 200
  // against 199 here.
  const uint32_t colours[] = {0xff0b141e, 0x00c70100, 0xff646464, 0xff000000, 0xfffefefe};
  // 0x646464 is entry 50 itself, which is no console colour: entry 5 is the
  // nearest of the 32.
  const int console[] = {5, 131, 5, 0, 1};
  const int screen_k[] = {5, 3, 5, 0, 1};  // screen colour 3 shows entry 131
  cbitmap *in = wexo_create_bitmap(5, 1, 32), *out = wexo_create_bitmap(5, 1, 8);
  for (int i = 0; i < 5; i++) wexo_row32(in, 0)[i] = colours[i];
  vorn5_convert_bitmap(in, out, palette);
  for (int i = 0; i < 5; i++) EXPECT_EQ(out->rows[0][i], console[i]) << i;
  // Byte 0x5f13 belongs to screen colour 3, so that colour now shows entry 131 and the screen form
  // must answer 3 where the plain one answers 131.
  poke(0x5f13, 131);
  vorn5_convert_bitmap_to_screen_pal(in, out, palette);
  for (int i = 0; i < 5; i++) EXPECT_EQ(out->rows[0][i], screen_k[i]) << i;
  // Different sizes do nothing.
  cbitmap *wide = wexo_create_bitmap(6, 1, 8);
  vorn5_convert_bitmap(in, wide, palette);
  vorn5_convert_bitmap_to_screen_pal(in, wide, palette);
  EXPECT_EQ(lit(wide), "");
  wexo_destroy_bitmap(wide);
  wexo_destroy_bitmap(in);
  wexo_destroy_bitmap(out);
}

// --------------------------------------------------------------- uncalled

TEST_F(GfxTest, EditorFormsUseThePlainEngineWrite) {
  // A fully transparent pattern and a narrow mask would spoil the console's forms. The editor's
  // forms must ignore both and write colour 15 plainly.
  poke(0x5f5e, 0x13);
  ds().fill_pattern = int32_t(0xffff | VORN5_FILLP_TRANSPARENT);
  cbitmap *console = wexo_create_bitmap(128, 128, 8);
  // The boxes cover the smallest even size, a wide and a tall shape, one leaving the screen at the
  // left and bottom, and one a single column wide.
  const int boxes[][4] = {{0, 0, 1, 1}, {10, 10, 20, 14}, {30, 30, 33, 60}, {-5, 100, 40, 140}, {5, 40, 5, 50}};
  for (const auto &b : boxes) {
    clear();
    wexo_clear_bitmap(console);
    const int n = draw_oval_editor(screen(), b[0], b[1], b[2], b[3], 15);
    const int f = draw_filloval_editor(console, b[0], b[1], b[2], b[3], 15);
    // The same pixels as the console's forms without pattern or masks.
    ds().fill_pattern = 0;
    // Pattern and masks are neutral only while the reference shapes are drawn; the disturbing
    // values return at the end of the loop for the next box.
    poke(0x5f5e, 0xff);
    cbitmap *ref = wexo_create_bitmap(128, 128, 8), *ref_fill = wexo_create_bitmap(128, 128, 8);
    EXPECT_EQ(draw_oval(ref, b[0], b[1], b[2], b[3], 15), n);
    EXPECT_EQ(draw_filloval(ref_fill, b[0], b[1], b[2], b[3], 15), f);
    EXPECT_EQ(lit(screen()), lit(ref));
    EXPECT_EQ(lit(console), lit(ref_fill));
    wexo_destroy_bitmap(ref);
    wexo_destroy_bitmap(ref_fill);
    poke(0x5f5e, 0x13);
    ds().fill_pattern = int32_t(0xffff | VORN5_FILLP_TRANSPARENT);
  }
  wexo_destroy_bitmap(console);
  clear();
  draw_circle_editor(screen(), 64, 64, 2, 15);
  EXPECT_EQ(lit_count(screen()), 12);
  EXPECT_EQ(screen()->rows[62][64], 15);
  clear();
  draw_fillcircle_editor(screen(), 64, 64, 1, 15);
  EXPECT_EQ(lit(screen()), "64,63 63,64 64,64 65,64 64,65");
  clear();
  draw_line_editor(screen(), 5, 5, 5, 5, 15);
  draw_line_editor(screen(), 0, 0, 3, 1, 15);
  EXPECT_EQ(lit(screen()), "0,0 1,0 2,1 3,1 5,5");
}

TEST_F(GfxTest, RemapAndClear) {
  int32_t table[16];
  // The entry used is picked by the pixel's low nibble: 1 finds 0x3e, 0x12 finds entry 2 with
  // 0x3d, and the untouched 0 finds 0x3f, read back as e, d and f.
  for (int i = 0; i < 16; i++) table[i] = 0x30 + 15 - i;
  screen()->rows[0][0] = 1;
  screen()->rows[0][1] = 0x12;  // read as 2
  remap_bmp_palette(screen(), table);
  EXPECT_EQ(hex_rows(screen(), 0, 0, 3, 1), "edf");
  ds().cursor_x = 40;
  ds().cursor_y = 50;
  // The argument decides about the cursor: 0 leaves it where it was and 1 sends it home to (0, 0).
  do_cls(0);
  EXPECT_EQ(ds().cursor_x, 40);
  do_cls(1);
  EXPECT_EQ(ds().cursor_x, 0);
  EXPECT_EQ(ds().cursor_y, 0);
  EXPECT_EQ(lit(screen()), "");
}

// The drawing calls accept a null target and one that is not 8 bits deep, and those that count
// return 0 for it. Reading the 32-bit bitmap back shows that nothing was written.
TEST_F(GfxTest, MissingOrWrongTargetsDrawNothing) {
  cbitmap *deep = wexo_create_bitmap(8, 8, 32);
  EXPECT_EQ(draw_hline(nullptr, 0, 5, 0, 7), 0);
  EXPECT_EQ(draw_line(nullptr, 0, 0, 5, 5, 7), 0);
  EXPECT_EQ(draw_filloval(deep, 0, 0, 5, 5, 7), 0);
  EXPECT_EQ(draw_rectfill(deep, 0, 0, 5, 5, 7), 0);
  putpixel(deep, 1, 1, 7, 0);
  draw_circle(nullptr, 1, 1, 3, 7);
  draw_tinted_rect_adaptive(nullptr, 0, 0, 3, 3, 1);
  EXPECT_EQ(wexo_getpixel(deep, 1, 1), 0u);
  wexo_destroy_bitmap(deep);
}

}  // namespace
