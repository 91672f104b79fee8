// Bitmaps, palettes, clipping, pixels, lines, rectangles, blits, the stretch
// and depth conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "bitmap_fixture.h"

// ------------------------------------------------------- records and counts

TEST(Bitmap, CreateAndDestroyMoveTheLiveCount) {
  // The count is global and other objects may still be alive, so the checks compare with its value
  // at the start instead of with fixed numbers. A bitmap and a palette each add one.
  const int before = wexo_items_created;
  cbitmap *a = wexo_create_bitmap(3, 2, 8);
  cbitmap *b = wexo_create_bitmap(5, 4, 32);
  uint8_t *pal = wexo_create_palette();
  ASSERT_TRUE(a && b && pal);
  EXPECT_EQ(wexo_items_created, before + 3);
  wexo_destroy_bitmap(a);
  wexo_destroy_palette(pal);
  EXPECT_EQ(wexo_items_created, before + 1);
  wexo_destroy_bitmap(b);
  // Destroying null must be accepted and must not lower the count, or the last comparison would
  // end below the starting value.
  wexo_destroy_bitmap(nullptr);
  wexo_destroy_palette(nullptr);
  EXPECT_EQ(wexo_items_created, before);
}

// The clip is half open: a fresh 1 x 1 bitmap has clip_right 1 and clip_bottom 1, the first column
// and row outside it. Code that treats them as inclusive would write one pixel too far.
TEST(Bitmap, FreshBitmapLayout) {
  owned_bitmap one(1, 1, 8);
  ASSERT_TRUE(one.b);
  EXPECT_EQ(one->rows[0], one->pixels);
  EXPECT_EQ(one->extra, 0);
  EXPECT_EQ(one->clip_left, 0);
  EXPECT_EQ(one->clip_right, 1);
  EXPECT_EQ(one->clip_top, 0);
  EXPECT_EQ(one->clip_bottom, 1);

  owned_bitmap wide(7, 5, 32);
  ASSERT_TRUE(wide.b);
  // The row table sits right behind the record; rows are packed top to bottom.
  EXPECT_EQ(reinterpret_cast<void *>(wide->rows), reinterpret_cast<void *>(wide.b + 1));
  // Rows have no padding: at 7 columns of 4 bytes the pitch is 28, so row 4 starts at byte 112.
  for (int r = 0; r < 5; r++) EXPECT_EQ(wide->rows[r], wide->pixels + r * 7 * 4);
  EXPECT_EQ(lit_pixels(wide), pixel_set{});
  EXPECT_EQ(wide->clip_right, 7);
  EXPECT_EQ(wide->clip_bottom, 5);
}

TEST(Bitmap, CreateRefusesBadSizesAndDepths) {
  const int before = wexo_items_created;
  // Only depths 8 and 32 can be made here. The last case asks for nearly 2^64 bytes, more than a
  // signed 64-bit size holds, so a wrapped product must not pass as a small allocation.
  const int cases[][3] = {{0, 5, 8}, {5, 0, 8}, {-1, 5, 32}, {5, -7, 8}, {4, 4, 16}, {4, 4, 24}, {4, 4, 0},
                          {INT_MAX, INT_MAX, 32}};
  for (auto &c : cases) EXPECT_EQ(wexo_create_bitmap(c[0], c[1], c[2]), nullptr) << c[0] << "x" << c[1] << "x" << c[2];
  // A refused request must leave the count as it was, since the caller gets no object to destroy.
  EXPECT_EQ(wexo_items_created, before);
}

TEST(Bitmap, ClearZeroesEveryPixel) {
  owned_bitmap b(9, 3, 32);
  // The alpha byte and the + 1 keep every painted pixel nonzero. If clearing obeyed the clip set
  // next, which covers just two of the 27 pixels, the other 25 would stay lit.
  paint(b, [](int x, int y) { return 0xff000000u | uint32_t(x + y + 1); });
  wexo_set_clip(b, 2, 1, 4, 2);  // the clip does not limit clearing
  wexo_clear_bitmap(b);
  EXPECT_EQ(lit_pixels(b), pixel_set{});
}

// ------------------------------------------------------------------ clipping

TEST(Bitmap, SetClipClampsToTheBitmap) {
  // Mind the two orders: the inputs run x0, y0, x1, y1, but the expected clip runs left, right,
  // top, bottom. In the first case left goes from -3 to 0 and right from 500 to 128, while 2 and 9
  // stay.
  struct {
    int x0, y0, x1, y1;
    int left, right, top, bottom;
  } cases[] = {
      {-3, 2, 500, 9, 0, 128, 2, 9},
      {10, 20, 30, 40, 10, 30, 20, 40},
      {50, 60, 20, 10, 50, 20, 60, 10},  // no ordering check: an empty clip
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 128, 0, 128},
  };
  // One bitmap serves all the cases without a reset in between. That shows each call clamps
  // against the bitmap's size and not against the previous clip: 50, 60 follows a clip that ended
  // at 30, 40.
  owned_bitmap b(128, 128, 8);
  for (auto &c : cases) {
    wexo_set_clip(b, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(b->clip_left, c.left);
    EXPECT_EQ(b->clip_right, c.right);
    EXPECT_EQ(b->clip_top, c.top);
    EXPECT_EQ(b->clip_bottom, c.bottom);
  }
  wexo_reset_clip(b);
  EXPECT_EQ(b->clip_left, 0);
  EXPECT_EQ(b->clip_right, 128);
  EXPECT_EQ(b->clip_top, 0);
  EXPECT_EQ(b->clip_bottom, 128);
}

TEST(Bitmap, SaveClipHasOneSlot) {
  owned_bitmap a(32, 32, 8), b(32, 32, 8);
  wexo_set_clip(a, 1, 2, 3, 4);
  wexo_save_clip(a);
  wexo_set_clip(b, 5, 6, 7, 8);
  wexo_save_clip(b);  // overwrites the first save
  // The reset makes the clip 0..32 first, so the values seen after the restore can only come from
  // the saved slot. They are those of the other bitmap, because the slot is shared; nested saves
  // therefore do not work.
  wexo_reset_clip(a);
  wexo_restore_clip(a);
  EXPECT_EQ(a->clip_left, 5);
  EXPECT_EQ(a->clip_right, 7);
  EXPECT_EQ(a->clip_top, 6);
  EXPECT_EQ(a->clip_bottom, 8);
}

TEST(Bitmap, ClipCopyRectangle) {
  // src 16 x 16; dst 128 x 128 with clip 0..100 by 10..120.
  struct {
    // The first six numbers go in and the second six are expected back. Cutting the left or top
    // edge moves source and destination together and shrinks the size: with dy 4 and clip top 10,
    // six rows go, so sy becomes 6, dy 10 and h 10.
    int sx, sy, dx, dy, w, h;
    int csx, csy, cdx, cdy, cw, ch;
  } cases[] = {
      {0, 0, 5, 20, 8, 8, 0, 0, 5, 20, 8, 8},         // untouched
      {0, 0, -4, 20, 16, 16, 4, 0, 0, 20, 12, 16},    // left of the clip: copies from sx + 4
      {0, 0, 3, 4, 16, 16, 0, 6, 3, 10, 16, 10},      // above clip top 10
      {-3, -2, 10, 30, 8, 8, 0, 0, 13, 32, 5, 6},     // negative source origin moves the destination
      {10, 12, 50, 50, 16, 16, 10, 12, 50, 50, 6, 4}, // cut at the source size
      {0, 0, 95, 115, 16, 16, 0, 0, 95, 115, 5, 5},   // cut at clip right / bottom
  };
  owned_bitmap src(16, 16, 8), dst(128, 128, 8);
  wexo_set_clip(dst, 0, 10, 100, 120);
  for (auto &c : cases) {
    // wexo_clip changes its six values in place, so it gets copies. The table keeps the original
    // numbers for the failure message.
    int sx = c.sx, sy = c.sy, dx = c.dx, dy = c.dy, w = c.w, h = c.h;
    wexo_clip(src, dst, sx, sy, dx, dy, w, h);
    EXPECT_EQ((std::vector<int>{sx, sy, dx, dy, w, h}), (std::vector<int>{c.csx, c.csy, c.cdx, c.cdy, c.cw, c.ch}))
        << "case " << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
  }
}

TEST(Bitmap, ClipLeavesNothingForOutOfReachRectangles) {
  struct {
    // Plain int arithmetic would overflow on the last three cases. In the one with source x
    // INT_MIN and width INT_MAX, moving the origin up to 0 takes 2^31 off the width and leaves -1.
    int sx, sy, dx, dy, w, h;
  } cases[] = {
      {16, 0, 0, 0, 4, 4},            // source origin past the source width
      {0, 16, 0, 0, 4, 4},            // past the source height
      {0, 0, 100, 0, 4, 4},           // at clip right
      {0, 0, 0, 128, 4, 4},           // at the bottom
      {0, 0, -4, 0, 4, 4},            // entirely left of the clip
      {INT_MIN, INT_MIN, INT_MAX - 1, 5, INT_MAX, INT_MAX},
      {INT_MIN, 0, 0, 0, INT_MAX, 4},
      {0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
  };
  owned_bitmap src(16, 16, 8), dst(128, 128, 8);
  wexo_set_clip(dst, 0, 0, 100, 128);
  for (auto &c : cases) {
    int sx = c.sx, sy = c.sy, dx = c.dx, dy = c.dy, w = c.w, h = c.h;
    wexo_clip(src, dst, sx, sy, dx, dy, w, h);
    // Only an empty size is promised for a rectangle out of reach. The other four values are not
    // checked, so callers must test w and h before they use them.
    EXPECT_TRUE(w <= 0 || h <= 0) << c.sx << "," << c.sy << "," << c.dx << "," << c.dy;
  }
}

// -------------------------------------------------------------------- pixels

TEST(Bitmap, PixelsStayInsideTheClip) {
  owned_bitmap b8(10, 10, 8), b32(10, 10, 32);
  for (cbitmap *b : {b8.b, b32.b}) {
    wexo_set_clip(b, 2, 3, 6, 7);
    // With the clip 2..6 by 3..7, (5, 6) is the last pixel inside, while column 6 and row 7 are
    // already out. INT_MAX must be turned down before it is used to work out an address.
    const struct {
      int x, y;
      bool in;
    } points[] = {{2, 3, true}, {5, 6, true}, {1, 3, false}, {6, 3, false}, {2, 2, false}, {2, 7, false},
                  {-1, -1, false}, {INT_MAX, 4, false}};
    for (auto &p : points) {
      wexo_putpixel(b, p.x, p.y, 0xabcdef12u);
      // An 8-bit bitmap keeps the low byte of the colour, so 0xabcdef12 is stored as 0x12.
      const uint32_t want = b->depth == 8 ? 0x12u : 0xabcdef12u;
      EXPECT_EQ(wexo_getpixel(b, p.x, p.y), p.in ? want : 0u) << p.x << "," << p.y << " depth " << b->depth;
    }
    // Exactly the two points inside may be lit. Reading back 0 at a refused point would not be
    // enough if the getter refuses that point too; the count also finds a pixel that landed
    // elsewhere.
    EXPECT_EQ(lit_pixels(b).size(), 2u);
    wexo_reset_clip(b);
    wexo_put_pixel(b, 0, 0, 9);
    EXPECT_EQ(wexo_getpixel(b, 0, 0), 9u);
  }
  wexo_put_pixel(nullptr, 0, 0, 1);
  EXPECT_EQ(wexo_getpixel(nullptr, 0, 0), 0u);
}

TEST(Bitmap, OutcodesAgainstTheClip) {
  owned_bitmap b(20, 20, 8);
  wexo_set_clip(b, 4, 5, 10, 12);
  // Left of the clip is 1, above it 2, right of it 4 and below it 8, and corners add up: (3, 4) is
  // left and above, 1 + 2 = 3. Since the right and bottom edges are exclusive, (9, 11) gives 0 but
  // (10, 12) gives 12.
  const int cases[][3] = {{4, 5, 0}, {9, 11, 0}, {3, 7, 1}, {6, 4, 2}, {10, 7, 4}, {6, 12, 8},
                          {3, 4, 3}, {10, 12, 12}, {3, 12, 9}, {10, 4, 6}};
  for (auto &c : cases) EXPECT_EQ(code_point(b, c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

// ------------------------------------------------------- lines and rectangles

TEST(Bitmap, RectfillCornersInAnyOrderBothIncluded) {
  owned_bitmap a(32, 32, 8), b(32, 32, 8);
  // Corners given backwards must be put in order first. Both belong to the rectangle, so 5..10 is
  // six pixels each way, unlike a clip, whose far edge is left out.
  wexo_rectfill(a, 10, 10, 5, 5, 3);
  wexo_rectfill(b, 5, 5, 10, 10, 3);
  EXPECT_EQ(lit_pixels(a), box_pixels(5, 5, 10, 10));
  EXPECT_EQ(lit_pixels(b), lit_pixels(a));
}

TEST(Bitmap, RectfillIsClipped) {
  for (int depth : {8, 32}) {
    owned_bitmap b(32, 32, depth);
    wexo_set_clip(b, 4, 6, 20, 22);
    wexo_rectfill(b, -100, -100, 10, 100, 0xff123456u);
    // The rectangle's right corner 10 is inclusive and stays, but the clip bottom 22 is exclusive,
    // so the last row is 21.
    EXPECT_EQ(lit_pixels(b), box_pixels(4, 6, 10, 21));
    EXPECT_EQ(px(b, 4, 6), depth == 8 ? 0x56u : 0xff123456u);
    // The width of this rectangle does not fit in an int, so the corners have to be clamped to the
    // clip before any subtraction.
    wexo_rectfill(b, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
    EXPECT_EQ(lit_pixels(b), box_pixels(4, 6, 19, 21));
  }
}

TEST(Bitmap, RectOutlineAndLitPanel) {
  owned_bitmap b(16, 16, 8);
  wexo_rect(b, 8, 6, 2, 1, 5);
  pixel_set want;
  // The corner pixels are inserted by both loops; the set merges them, so the comparison does not
  // depend on how often the outline draws a corner.
  for (int x = 2; x <= 8; x++) want.insert({x, 1}), want.insert({x, 6});
  for (int y = 1; y <= 6; y++) want.insert({2, y}), want.insert({8, y});
  EXPECT_EQ(lit_pixels(b), want);

  owned_bitmap p(16, 16, 8);
  wexo_rect_lit(p, 2, 3, 6, 8, 1, 2, 3);
  for (int y = 3; y <= 8; y++)
    for (int x = 2; x <= 6; x++) {
      // The edge conditions leave out two corners, top left (2, 3) and bottom right (6, 8), where
      // the two edge colours would meet. Those keep the fill colour 2, while top right is 3 and
      // bottom left is 1.
      int want_colour = 2;
      if ((y == 3 && x > 2) || (x == 6 && y < 8)) want_colour = 3;   // top and right
      if ((y == 8 && x < 6) || (x == 2 && y > 3)) want_colour = 1;   // bottom and left
      EXPECT_EQ(px(p, x, y), uint32_t(want_colour)) << x << "," << y;
    }
  EXPECT_EQ(lit_pixels(p), box_pixels(2, 3, 6, 8));
}

TEST(Bitmap, HorizontalAndVerticalLinesAnyDirection) {
  owned_bitmap b(16, 16, 8);
  // The argument orders differ: the horizontal line takes two columns and then its row, the
  // vertical one its column and then two rows. Both ends are drawn, so 9 to 3 gives seven pixels.
  wexo_hline(b, 9, 3, 4, 1);
  wexo_vline(b, 12, 10, 2, 1);
  pixel_set want = box_pixels(3, 4, 9, 4);
  for (int y = 2; y <= 10; y++) want.insert({12, y});
  EXPECT_EQ(lit_pixels(b), want);
}

// Each case was worked through the clipper by hand: outcodes, the 16.16
// interpolation onto the edge, the swap after each pull, then stepping from
// pixel centres.
TEST(Bitmap, ClippedLinePixels) {
  // The clip is listed as left, right, top, bottom and is reordered for the call below. For (0,
  // 0)-(5, 2) y grows by 0.4 a column and is rounded to the nearest row: 0, 0.4, 0.8, 1.2, 1.6, 2
  // become 0, 0, 1, 1, 2, 2.
  struct {
    int l, r, t, b;
    int x0, y0, x1, y1;
    pixel_set want;
  } cases[] = {
      {0, 128, 0, 128, -10, 5, 10, 5, box_pixels(0, 5, 10, 5)},
      {0, 128, 0, 128, -20, -3, -1, 40, {}},  // both ends left of the clip
      {0, 16, 0, 16, -3, 1, 1, -3, {}},       // passes the corner outside
      {0, 16, 0, 16, 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {0, 16, 0, 16, -5, -2, 20, 10,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 5}, {11, 5}, {12, 6},
        {13, 6}, {14, 7}, {15, 7}}},
      {2, 14, 3, 12, 0, 0, 15, 13,
       {{4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 7}, {10, 8}, {11, 9}, {12, 10}, {13, 11}}},
      {0, 16, 0, 16, -4, 10, 10, -4, {{0, 6}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}}},
      // One end outside: stepped from the inside end towards the clipped one,
      // which rounds differently from stepping the other way ((3, 5) not (3, 4)).
      {0, 16, 0, 16, -9, -3, 6, 7, {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 6}, {6, 7}}},
      {0, 16, 0, 16, 6, 7, -9, -3, {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 6}, {6, 7}}},
      {0, 16, 0, 16, -6, 0, 1, 7, {{0, 5}, {1, 6}, {1, 7}}},
  };
  for (auto &c : cases) {
    // The bitmap is larger than the clip in the cases with a 16-pixel clip, so a pixel drawn
    // outside the clip lands in the bitmap and shows up in the comparison.
    owned_bitmap b(128, 128, 8);
    wexo_set_clip(b, c.l, c.t, c.r, c.b);
    wexo_line(b, c.x0, c.y0, c.x1, c.y1, 7);
    EXPECT_EQ(lit_pixels(b), c.want) << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
  }
}

TEST(Bitmap, LinesWithExtremeEndsStayInsideAndTerminate) {
  // The distance between such ends does not fit in an int. No exact pixels are expected, only that
  // the clipper comes to an end and that what is lit lies in the bitmap.
  const int ends[][4] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MIN, INT_MIN, INT_MAX},
                         {INT_MIN, 5, INT_MAX, 6},           {-1000000000, 64, 1000000000, 63},
                         {INT_MIN, INT_MAX, 3, 3},           {INT_MAX, 0, INT_MAX - 1, INT_MAX}};
  for (auto &e : ends) {
    owned_bitmap b(64, 64, 8);
    wexo_line(b, e[0], e[1], e[2], e[3], 1);
    for (auto &p : lit_pixels(b)) {
      EXPECT_GE(p.first, 0);
      EXPECT_LT(p.first, 64);
    }
  }
  // A diagonal with ends at the edge of the supported range lands exactly.
  owned_bitmap b(64, 64, 8);
  // 32767 is the largest whole part of a signed 32-bit 16.16 number. Within that range the clipped
  // diagonal must not drift: 64 pixels, each with x equal to y.
  wexo_line(b, -32767, -32767, 32767, 32767, 1);
  EXPECT_EQ(lit_pixels(b).size(), 64u);
  for (auto &p : lit_pixels(b)) EXPECT_EQ(p.first, p.second);
}

TEST(Bitmap, UnclippedLineTestsEachPoint) {
  owned_bitmap b(8, 8, 8);
  wexo_set_clip(b, 0, 0, 4, 8);
  // Nothing is cut beforehand: the walk covers columns -2 to 6 and each point is tested against
  // the clip, which leaves 0 to 3.
  wexo_line_noclip(b, -2, 1, 6, 1, 1);  // horizontal ends go through the same stepping
  EXPECT_EQ(lit_pixels(b), box_pixels(0, 1, 3, 1));
  // A line of length zero has no distance to divide by when the step is worked out, yet its one
  // pixel must be drawn.
  wexo_line_noclip(b, 2, 5, 2, 5, 1);   // a single point
  EXPECT_EQ(px(b, 2, 5), 1u);
}

// --------------------------------------------------------------------- blits

TEST(Bitmap, BlitSameDepthCopiesTheClippedRectangle) {
  for (int depth : {8, 32}) {
    owned_bitmap src(16, 16, depth), dst(64, 64, depth);
    // The values run from 1 to 255 and are never 0 in the low byte, so each copied pixel counts as
    // lit at depth 8 too.
    paint(src, [](int x, int y) { return 0xff000000u | uint32_t((y * 16 + x) % 255 + 1); });
    wexo_blit(src, dst, 0, 0, -4, 10, 16, 16);  // copies from sx + 4, w - 4
    EXPECT_EQ(lit_pixels(dst), box_pixels(0, 10, 11, 25));
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 12; x++) EXPECT_EQ(px(dst, x, 10 + y), px(src, x + 4, y));
    wexo_clear_bitmap(dst);
    wexo_blit(src, dst, 16, 0, 0, 0, 4, 4);  // source origin beyond the source: nothing
    wexo_blit(src, dst, 0, 0, 0, 0, 0, 4);
    EXPECT_EQ(lit_pixels(dst), pixel_set{});
  }
}

TEST(Bitmap, BlitWithinOneBitmapMovesRows) {
  owned_bitmap b(8, 4, 8);
  paint(b, [](int x, int y) { return y * 8 + x + 1; });
  // Source and destination overlap by four pixels. A plain forward copy would read what it had
  // just written and give 1 2 1 2 1 2 1 2; the expected row needs a copy that allows for overlap.
  wexo_blit(b, b, 0, 0, 2, 0, 6, 1);  // overlapping span on one row
  const uint8_t want[8] = {1, 2, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(b->rows[0], want, 8), 0);
}

TEST(Bitmap, BlitEightIntoThirtyTwoIsOpaqueThroughThePalette) {
  // The blit takes no palette argument and looks colours up in the global one, so the test swaps
  // it. Entries are three bytes in red, green, blue order, which puts index 200 at byte 600.
  uint8_t *saved = wexo_palette;
  uint8_t *pal = wexo_create_palette();
  wexo_palette = pal;
  pal[0] = 0x11, pal[1] = 0x22, pal[2] = 0x33;
  pal[3 * 200] = 0xaa, pal[3 * 200 + 1] = 0xbb, pal[3 * 200 + 2] = 0xcc;
  owned_bitmap src(2, 1, 8), dst(2, 1, 32);
  src->rows[0][1] = 200;
  wexo_blit(src, dst, 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(px(dst, 0, 0), 0xff112233u);  // index 0 is not transparent here
  EXPECT_EQ(px(dst, 1, 0), 0xffaabbccu);
  // A 32-bit source never goes into an 8-bit destination.
  owned_bitmap src32(2, 1, 32), dst8(2, 1, 8);
  paint(src32, [](int, int) { return 0xffffffffu; });
  wexo_blit(src32, dst8, 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(lit_pixels(dst8), pixel_set{});
  // The old palette goes back before the temporary one is destroyed, so the global never points at
  // freed memory.
  wexo_palette = saved;
  wexo_destroy_palette(pal);
}

TEST(Bitmap, ScreenPseudoBitmapIsNeverWritten) {
  // The window's record has a size and a clip but no pixels: drawing calls
  // given it do nothing, blits hand their source on.
  const cbitmap saved = wexo_screen_actual;
  // The record gets a real size and clip so that the coordinates below are in range. Otherwise the
  // calls could return because of clipping and would not show that missing pixels are handled.
  wexo_screen_actual.width = wexo_screen_actual.clip_right = 128;
  wexo_screen_actual.height = wexo_screen_actual.clip_bottom = 128;
  wexo_screen_actual.depth = 8;
  owned_bitmap src(128, 128, 8);
  wexo_putpixel(wexo_screen, 1, 1, 1);
  wexo_rectfill(wexo_screen, 0, 0, 127, 127, 1);
  wexo_line(wexo_screen, 0, 0, 50, 70, 1);
  wexo_clear_bitmap(wexo_screen);
  wexo_stretch_blit(src, wexo_screen, 0, 0, 64, 64, 0);
  wexo_blit(src, wexo_screen, 0, 0, 0, 0, 128, 128);
  wexo_blit(wexo_screen, src, 0, 0, 0, 0, 128, 128);
  EXPECT_EQ(wexo_getpixel(wexo_screen, 1, 1), 0u);
  EXPECT_EQ(lit_pixels(src), pixel_set{});
  wexo_screen_actual = saved;
}

// ------------------------------------------------------------------- stretch

TEST(Bitmap, StretchTripleRepeatsEveryColumn) {
  owned_bitmap src(128, 2, 8), dst(384, 2, 8);
  paint(src, [](int x, int y) { return (x + y * 3) % 251 + 1; });
  // By the half-step rule spelled out in the next test, the step is 0x5555, rounded down from a
  // third. Column 3 reads (0x2aaa + 3 * 0x5555) >> 16 = 1; without the half-step start it would be
  // 0xffff >> 16 = 0, one column early.
  wexo_stretch_blit(src, dst, 0, 0, 384, 2, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 384; x++) ASSERT_EQ(px(dst, x, y), px(src, x / 3, y)) << x << "," << y;
}

TEST(Bitmap, StretchCountsSourcePositionsFromTheUnclippedCorner) {
  // 4 columns onto 8: step 0x8000, destination column i reads (0x4000 + i * 0x8000) >> 16.
  owned_bitmap src(4, 4, 8), dst(16, 16, 8);
  // The value holds both coordinates, for example 33 for column 3 of row 2, so a mix-up of rows
  // and columns shows.
  paint(src, [](int x, int y) { return 10 * (y + 1) + x; });
  wexo_stretch_blit(src, dst, -3, -1, 8, 8, 0);
  const int src_col[] = {1, 2, 2, 3, 3};       // i = 3..7
  const int src_row[] = {0, 1, 1, 2, 2, 3, 3}; // j = 1..7
  EXPECT_EQ(lit_pixels(dst), box_pixels(0, 0, 4, 6));
  for (int j = 0; j < 7; j++)
    for (int i = 0; i < 5; i++) EXPECT_EQ(px(dst, i, j), px(src, src_col[i], src_row[j])) << i << "," << j;

  // The same with the destination clip doing the cutting.
  owned_bitmap clipped(16, 16, 8);
  // The corner (2, 5) lies three columns and one row outside this clip, the same cut as -3, -1
  // above, so the same source tables apply. Restarting the sampling at the clip edge would shift
  // the picture.
  wexo_set_clip(clipped, 5, 6, 16, 16);
  wexo_stretch_blit(src, clipped, 2, 5, 8, 8, 0);
  EXPECT_EQ(lit_pixels(clipped), box_pixels(5, 6, 9, 12));
  for (int j = 0; j < 7; j++)
    for (int i = 0; i < 5; i++) EXPECT_EQ(px(clipped, 5 + i, 6 + j), px(src, src_col[i], src_row[j]));
}

TEST(Bitmap, StretchShrinkAndDegenerateSizes) {
  owned_bitmap src(4, 1, 8), dst(8, 4, 8);
  paint(src, [](int x, int) { return x + 1; });
  wexo_stretch_blit(src, dst, 0, 0, 2, 1, 0);  // step 0x20000: columns 1 and 3
  EXPECT_EQ(px(dst, 0, 0), 2u);
  EXPECT_EQ(px(dst, 1, 0), 4u);
  wexo_clear_bitmap(dst);
  // Zero sizes would divide by zero when the step is computed, and negative ones would give a
  // backward step. Both have to return early.
  const int sizes[][2] = {{0, 3}, {3, 0}, {-4, 3}, {3, -4}};
  for (auto &s : sizes) wexo_stretch_blit(src, dst, 0, 0, s[0], s[1], 0);
  wexo_stretch_blit(src, dst, 8, 0, 5, 3, 0);  // fully clipped
  owned_bitmap other(4, 1, 32);
  wexo_stretch_blit(other, dst, 0, 0, 5, 3, 0);  // depths differ
  EXPECT_EQ(lit_pixels(dst), pixel_set{});
}

TEST(Bitmap, StretchToOwnSizeIsACopyOrASprite) {
  owned_bitmap src(5, 3, 8), opaque(8, 8, 8), keyed(8, 8, 8);
  paint(src, [](int x, int y) { return (x + y) % 3; });  // holds zeros
  // 9 is not among the source values 0, 1 and 2, so a kept background pixel cannot be mistaken for
  // a copied one.
  paint(opaque, [](int, int) { return 9; });
  paint(keyed, [](int, int) { return 9; });
  wexo_stretch_blit(src, opaque, 1, 2, 5, 3, 0);
  wexo_stretch_blit(src, keyed, 1, 2, 5, 3, WEXO_STRETCH_TRANSPARENT);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) {
      const uint32_t s = px(src, x, y);
      EXPECT_EQ(px(opaque, 1 + x, 2 + y), s);
      EXPECT_EQ(px(keyed, 1 + x, 2 + y), s ? s : 9u);
    }
}

TEST(Bitmap, StretchTransparency) {
  owned_bitmap src8(2, 1, 8), dst8(4, 1, 8);
  src8->rows[0][1] = 5;
  paint(dst8, [](int, int) { return 1; });
  wexo_stretch_blit(src8, dst8, 0, 0, 4, 1, WEXO_STRETCH_TRANSPARENT);
  EXPECT_EQ((std::vector<uint32_t>{px(dst8, 0, 0), px(dst8, 1, 0), px(dst8, 2, 0), px(dst8, 3, 0)}),
            (std::vector<uint32_t>{1, 1, 5, 5}));

  // Each source pixel covers two destination columns, so columns 0, 2 and 4 show the three alpha
  // cases.
  owned_bitmap src32(3, 1, 32), dst32(6, 1, 32);
  wexo_row32(src32, 0)[0] = 0x00ffffffu;  // alpha 0 keeps the destination
  wexo_row32(src32, 0)[1] = 0xff336699u;  // alpha 255 replaces the colour
  wexo_row32(src32, 0)[2] = 0x64c80000u;  // alpha 100, red 200
  paint(dst32, [](int, int) { return 0x7f320000u; });  // red 50, alpha 0x7f
  wexo_stretch_blit(src32, dst32, 0, 0, 6, 1, WEXO_STRETCH_TRANSPARENT);
  EXPECT_EQ(px(dst32, 0, 0), 0x7f320000u);
  EXPECT_EQ(px(dst32, 2, 0), 0x7f336699u);  // the destination alpha is kept
  EXPECT_EQ(px(dst32, 4, 0), 0x7f6c0000u);  // (200 * 100 + 50 * 155) / 255 = 108
  wexo_stretch_blit(src32, dst32, 0, 0, 6, 1, 0);
  EXPECT_EQ(px(dst32, 0, 0), 0x00ffffffu);  // opaque stretch copies whole words
}

// ------------------------------------------------- conversion and colours

namespace {

// The index must be below 256, as nothing is checked here, and components are cut to a byte.
void set_entry(uint8_t *pal, int i, int r, int g, int b) {
  pal[3 * i] = uint8_t(r), pal[3 * i + 1] = uint8_t(g), pal[3 * i + 2] = uint8_t(b);
}

}  // namespace

TEST(Bitmap, NearestColourRulesDiffer) {
  uint8_t pal[WEXO_PALETTE_BYTES];
  // The filler makes unset entries white, far from the colours looked up, so only the entries set
  // below can win.
  std::memset(pal, 0xff, sizeof pal);
  set_entry(pal, 3, 100, 100, 102);  // squared distance 4 from (100, 100, 100)
  set_entry(pal, 5, 100, 100, 100);  // exact
  set_entry(pal, 7, 10, 20, 30);
  set_entry(pal, 12, 10, 20, 30);
  set_entry(pal, 20, 50, 0, 0);      // distance 26 from (55, 1, 0): "closer than 27"
  set_entry(pal, 21, 55, 1, 0);
  set_entry(pal, 30, 0, 0, 200);     // (0, 0, 230) is 900 away from both 30 and 40
  set_entry(pal, 40, 0, 30, 230);
  struct {
    int r, g, b, find, convert;
  } cases[] = {
      {100, 100, 100, 5, 3},  // exact match first vs first entry closer than 27
      {10, 20, 30, 7, 7},     // equal entries: the lower index
      {55, 1, 0, 21, 20},
      {0, 0, 230, 30, 30},    // nothing within 27: nearest, lower index on the tie with 40
  };
  for (auto &c : cases) {
    EXPECT_EQ(wexo_find_colour(c.r, c.g, c.b, pal), c.find) << c.r << "," << c.g << "," << c.b;
    // The converting rule depends on the palette order: entry 3 wins over the exact entry 5
    // because it comes first and 4 is below 27. Reordering a palette can therefore change
    // converted pictures.
    EXPECT_EQ(wexo_convert_colour(c.r, c.g, c.b, pal), c.convert) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Bitmap, ConvertEightToThirtyTwoKeysIndexZero) {
  uint8_t pal[WEXO_PALETTE_BYTES] = {};
  set_entry(pal, 0, 1, 2, 3);
  set_entry(pal, 9, 0x40, 0x50, 0x60);
  owned_bitmap src(3, 2, 8), dst(3, 2, 32);
  src->rows[1][2] = 9;
  wexo_convert_bitmap(src, dst, pal);
  // Index 0 keeps its palette colour but gets alpha 0, so a transparent stretch skips it. The
  // plain 8 to 32 blit gives the same index alpha 255.
  EXPECT_EQ(px(dst, 0, 0), 0x00010203u);
  EXPECT_EQ(px(dst, 2, 1), 0xff405060u);
  owned_bitmap small(2, 2, 32);
  wexo_convert_bitmap(src, small, pal);  // sizes differ: nothing
  EXPECT_EQ(lit_pixels(small), pixel_set{});
}

TEST(Bitmap, ConvertThirtyTwoToEightUsesTheThresholdRuleAndClips) {
  uint8_t pal[WEXO_PALETTE_BYTES];
  std::memset(pal, 0x80, sizeof pal);
  // Black must be in the palette for the column outside the source clip: it reads as 0 and then
  // maps to index 0. The 0x80 filler is too far from the other colour to come under the threshold.
  set_entry(pal, 0, 0, 0, 0);
  set_entry(pal, 3, 100, 100, 102);
  set_entry(pal, 5, 100, 100, 100);
  owned_bitmap src(4, 1, 32), dst(4, 1, 8);
  paint(src, [](int, int) { return 0x12646464u; });  // (100, 100, 100); alpha is ignored
  wexo_set_clip(src, 0, 0, 3, 1);  // column 3 reads as 0 (black)
  wexo_set_clip(dst, 1, 0, 4, 1);  // column 0 is not written
  dst->rows[0][0] = 77;
  wexo_convert_bitmap(src, dst, pal);
  EXPECT_EQ((std::vector<uint32_t>{px(dst, 0, 0), px(dst, 1, 0), px(dst, 2, 0), px(dst, 3, 0)}),
            (std::vector<uint32_t>{77, 3, 3, 0}));
}

TEST(Bitmap, FadePaletteMixesIntoTheEnginePalette) {
  uint8_t *saved = wexo_palette;
  // With no palette set, the first fade has to create one, which is what the count after the loop
  // checks.
  wexo_palette = nullptr;
  uint8_t from[WEXO_PALETTE_BYTES], to[WEXO_PALETTE_BYTES];
  std::memset(from, 200, sizeof from);
  std::memset(to, 100, sizeof to);
  const int before = wexo_items_created;
  // The position runs from 0 to 256 and is clamped, so -50 acts as 0 and 999 as 256. At 64 the mix
  // is (200 * 192 + 100 * 64) / 256 = 175.
  const int cases[][2] = {{0, 200}, {256, 100}, {128, 150}, {-50, 200}, {999, 100}, {64, 175}};
  for (auto &c : cases) {
    wexo_fade_palette_moment(from, to, c[0]);
    ASSERT_TRUE(wexo_palette);
    EXPECT_EQ(wexo_palette[0], c[1]) << "t " << c[0];
    EXPECT_EQ(wexo_palette[767], c[1]) << "t " << c[0];
  }
  EXPECT_EQ(wexo_items_created, before + 1);  // made once, then reused
  wexo_destroy_palette(wexo_palette);
  wexo_palette = saved;
}
