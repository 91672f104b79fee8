// Bitmap-font text: the built-in fonts, alignment, wrapping, the ellipsis,
// newlines, set choice by depth, one-colour and outlined drawing, and fonts
// that are damaged or odd.
#include <gtest/gtest.h>

#include <string>

#include "bitmap_fixture.h"
#include "wexo.h"

namespace {

class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { wexo_text_init(); }
  static void TearDownTestSuite() { wexo_text_exit(); }
  void TearDown() override { wexo_set_text_spacing(1); }
};

std::string sha1_of_pixels(const cbitmap *b) {
  char hex[41];
  wexo_sha1(b->pixels, size_t(b->width) * size_t(b->height) * size_t(b->depth / 8), hex);
  return hex;
}

// The printable codes in order, as one line.
std::string printable() {
  std::string s;
  for (int c = 32; c <= 126; c++) s += char(c);
  return s;
}

int leftmost_lit(const cbitmap *b, int y0 = 0, int y1 = -1) {
  if (y1 < 0) y1 = b->height;
  for (int x = 0; x < b->width; x++)
    for (int y = y0; y < y1; y++)
      if (px(b, x, y)) return x;
  return -1;
}

// A font pod of the given item count; item i is made by make(i) (null: the
// slot holds a palette instead of a bitmap).
template <typename F>
cpod *make_font(int count, F make) {
  cpod *pod = wexo_create_pod(count);
  for (int i = 0; i < count; i++) {
    cbitmap *g = make(i);
    if (g)
      cpod_add_item(pod, CPOD_BITMAP, g);
    else
      cpod_add_item(pod, CPOD_PALETTE, wexo_create_palette());
  }
  return pod;
}

cbitmap *solid(int w, int h, int depth, uint32_t v) {
  cbitmap *g = wexo_create_bitmap(w, h, depth);
  paint(g, [&](int, int) { return v; });
  return g;
}

TEST_F(Text, BuiltInFontsMatchTheTable) {
  owned_bitmap thin(569, 5, 8), bold(664, 5, 8);
  wexo_draw_text(thin, printable().c_str(), wexo_font1, 0, 0);
  wexo_draw_text(bold, printable().c_str(), wexo_font2, 0, 0);
  EXPECT_EQ(sha1_of_pixels(thin), "79cbf3eee8a112681e0af02d78c546a5dad213bc");
  EXPECT_EQ(sha1_of_pixels(bold), "eb31939d749a3b9ade4b4652ee0786c2a836b053");
  // Full range: 512 items, 8-bit then 32-bit, every code with a glyph.
  for (cpod *f : {wexo_font1, wexo_font2}) {
    ASSERT_EQ(f->count, 512);
    EXPECT_EQ(static_cast<cbitmap *>(cpod_get_item(f, 0, CPOD_BITMAP))->depth, 8);
    EXPECT_EQ(static_cast<cbitmap *>(cpod_get_item(f, 256, CPOD_BITMAP))->depth, 32);
  }
}

TEST_F(Text, WidthAndAlignment) {
  EXPECT_EQ(wexo_get_text_width("AB", wexo_font1), 11);
  EXPECT_EQ(wexo_get_text_width("", wexo_font1), -1);
  EXPECT_EQ(wexo_set_text_spacing(-3), 0);
  EXPECT_EQ(wexo_get_text_width("", wexo_font1), 0);
  wexo_set_text_spacing(1);

  owned_bitmap b(128, 16, 8);
  wexo_draw_text_c(b, "AB", wexo_font1, 64, 0);
  EXPECT_EQ(leftmost_lit(b), 59);
  owned_bitmap r(128, 16, 8);
  wexo_draw_text_ex(r, "AB", wexo_font1, 64, 0, WEXO_TEXT_RIGHT, 0);
  EXPECT_EQ(leftmost_lit(r), 53);

  // A second line starts at the x of the call, not at the centred x.
  for (int flags : {WEXO_TEXT_CENTRE, WEXO_TEXT_RIGHT}) {
    owned_bitmap two(128, 16, 8);
    EXPECT_EQ(wexo_draw_text_ex(two, "AB\nB", wexo_font1, 64, 2, flags, 0), 8);
    EXPECT_LT(leftmost_lit(two, 2, 7), 64);
    EXPECT_EQ(leftmost_lit(two, 8, 13), 64);
  }
}

TEST_F(Text, WrapAtTheClipRight) {
  owned_bitmap b(40, 20, 8);
  wexo_set_clip(b, 0, 0, 20, 20);
  EXPECT_EQ(wexo_draw_text_ex(b, "BBBB", wexo_font1, 0, 0, WEXO_TEXT_WRAP, 0), 6);
  // Three glyphs on the first line (after the third x = 18 and 20 - 6 < 18),
  // the fourth at the start of the second.
  for (int k = 0; k < 3; k++) EXPECT_EQ(px(b, 6 * k, 0), 255u) << k;
  EXPECT_EQ(px(b, 18, 0), 0u);
  EXPECT_EQ(px(b, 0, 6), 255u);
}

TEST_F(Text, EllipsisKeepsTheEndAndTheClip) {
  wexo_set_text_spacing(0);
  const std::string text(20, 'M');  // 20 glyphs of 5, no spacing: 100 wide
  owned_bitmap b(80, 5, 8), plain(200, 5, 8);
  wexo_set_clip(b, 0, 0, 64, 5);
  wexo_draw_text_ex(b, text.c_str(), wexo_font1, 0, 0, WEXO_TEXT_ELLIPSIS, 0);
  EXPECT_EQ(b->clip_left, 0);
  EXPECT_EQ(b->clip_right, 64);
  // The text as drawn from -36, seen only from x 15 on; ".." at 0.
  wexo_draw_text(plain, text.c_str(), wexo_font1, 100 - 36, 0);
  owned_bitmap dots(80, 5, 8);
  wexo_draw_text(dots, "..", wexo_font1, 0, 0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 80; x++) {
      uint32_t want = x >= 15 && x < 64 ? px(plain, x + 100, y) : 0;
      if (x < 15 && px(dots, x, y)) want = 255;
      ASSERT_EQ(px(b, x, y), want) << x << "," << y;
    }
  // Text that fits is drawn where it was asked, without dots.
  owned_bitmap fits(80, 5, 8);
  wexo_draw_text_ex(fits, "M", wexo_font1, 3, 0, WEXO_TEXT_ELLIPSIS, 0);
  EXPECT_EQ(leftmost_lit(fits), 3);
}

TEST_F(Text, FullRangeFontAdvancesOverEmptyGlyphs) {
  // 256 glyphs 3 x 4 of ink 9, except an empty one for byte 200.
  cpod *font = make_font(256, [](int i) { return i == 200 ? wexo_create_bitmap(3, 4, 8) : solid(3, 4, 8, 9); });
  owned_bitmap b(32, 8, 8);
  wexo_draw_text(b, "\xc8" "A", font, 0, 0);
  EXPECT_EQ(leftmost_lit(b), 4);
  EXPECT_EQ(wexo_get_text_width("\xc8" "A", font), 7);
  owned_bitmap c(32, 8, 8);
  wexo_draw_text_c(c, "\xc8" "A", font, 16, 0);  // centred as 7 wide: starts at 13
  EXPECT_EQ(leftmost_lit(c), 17);
  wexo_destroy_pod(font);
}

TEST_F(Text, SetByTargetDepthAndOneColour) {
  // The 32-bit set's glyphs are 0xffc0c0c0, drawn (blended) as they are
  // onto an opaque target.
  EXPECT_EQ(px(static_cast<cbitmap *>(cpod_get_item(wexo_font1, 256 + 'A', CPOD_BITMAP)), 0, 0), 0xffc0c0c0u);
  EXPECT_EQ(px(static_cast<cbitmap *>(cpod_get_item(wexo_font2, 256 + 'A', CPOD_BITMAP)), 0, 0), 0xffffffffu);
  owned_bitmap b32(8, 5, 32);
  paint(b32, [](int, int) { return 0xff000000u; });
  wexo_draw_text(b32, "A", wexo_font1, 0, 0);
  EXPECT_EQ(px(b32, 0, 0), 0xffc0c0c0u);
  EXPECT_EQ(px(b32, 1, 1), 0xff000000u);
  owned_bitmap col(8, 5, 32), col8(8, 5, 8);
  wexo_draw_text_ex(col, "A", wexo_font1, 0, 0, WEXO_TEXT_ONE_COLOUR, 0x12345678u);
  EXPECT_EQ(px(col, 0, 0), 0x12345678u);
  wexo_draw_text_ex(col8, "A", wexo_font1, 0, 0, WEXO_TEXT_ONE_COLOUR, 7);
  EXPECT_EQ(px(col8, 0, 0), 7u);
  // A font without a 32-bit set is drawn into a 32-bit target in one
  // colour, from its last set.
  cpod *font = make_font(96, [](int) { return solid(2, 2, 8, 3); });
  owned_bitmap any(8, 4, 32);
  wexo_draw_text_ex(any, "AA", font, 0, 0, 0, 0xff00ff00u);
  EXPECT_EQ(px(any, 0, 0), 0xff00ff00u);
  EXPECT_EQ(px(any, 3, 1), 0xff00ff00u);
  EXPECT_EQ(px(any, 2, 0), 0u);
  wexo_destroy_pod(font);
}

TEST_F(Text, OutlinedTextKeepsItsFlags) {
  // Flags 1 (already one colour) must not turn into centring.
  owned_bitmap b(40, 9, 8);
  wexo_draw_text_phat(b, "A", wexo_font1, 10, 2, WEXO_TEXT_ONE_COLOUR, 1, 2);
  EXPECT_EQ(leftmost_lit(b), 9);
  EXPECT_EQ(px(b, 10, 2), 2u);   // fill
  EXPECT_EQ(px(b, 9, 1), 1u);    // outline up and left of the fill
  EXPECT_EQ(px(b, 11, 3), 1u);   // outline inside the A's hollow
}

TEST_F(Text, DamagedFontsNeverReadOutsideABitmap) {
  // Each font is drawn into 8- and 32-bit targets with every byte value;
  // the sanitizer build checks the reads. Then the layout rules that still
  // hold are checked.
  struct shape {
    const char *what;
    int count;
    cbitmap *(*make)(int);
  };
  const shape shapes[] = {
      {"no items", 0, nullptr},
      {"no bitmaps at all", 96, [](int) -> cbitmap * { return nullptr; }},
      {"a partial second set", 100, [](int i) { return solid(1 + i % 7, 1 + i % 5, i % 2 ? 32 : 8, 0xff0000ffu); }},
      {"glyphs larger than the target", 256, [](int) { return solid(300, 300, 8, 5); }},
      {"a full range of mixed depths", 512, [](int i) { return solid(2, 3, i % 3 ? 8 : 32, 0xffffffffu); }},
  };
  std::string every;
  for (int c = 1; c < 256; c++) every += char(c);
  for (const shape &s : shapes) {
    cpod *font = s.count ? make_font(s.count, s.make) : wexo_create_pod(4);
    for (int depth : {8, 32}) {
      owned_bitmap b(64, 32, depth);
      for (int flags : {0, 1, 2, 4, 8, 0x10, 0x1f}) wexo_draw_text_ex(b, every.c_str(), font, -3, 5, flags, 1);
    }
    wexo_destroy_pod(font);
    SCOPED_TRACE(s.what);
  }
  // A slot without a bitmap draws nothing and advances 0.
  cpod *font = make_font(96, [](int i) { return i == 'B' - 32 ? nullptr : solid(3, 3, 8, 4); });
  owned_bitmap b(16, 4, 8);
  wexo_draw_text(b, "ABA", font, 0, 0);
  EXPECT_EQ(px(b, 3, 0), 0u);
  EXPECT_EQ(px(b, 4, 0), 4u);
  EXPECT_EQ(px(b, 7, 0), 0u);
  EXPECT_EQ(wexo_get_text_width("ABA", font), 7);
  // Null text or font: nothing, and y comes back.
  EXPECT_EQ(wexo_draw_text(b, nullptr, font, 0, 3), 3);
  EXPECT_EQ(wexo_draw_text(b, "A", nullptr, 0, 3), 3);
  wexo_destroy_pod(font);
}

TEST_F(Text, NewlineBreaksWithoutAGlyph) {
  // In a 96-glyph font byte 10 has no glyph but still ends the line; the
  // line height is the tallest glyph of the line.
  cpod *font = make_font(96, [](int i) { return solid(2, i == 'T' - 32 ? 6 : 3, 8, 1); });
  owned_bitmap b(16, 16, 8);
  EXPECT_EQ(wexo_draw_text(b, "AT\nA\nA", font, 1, 0), 7 + 4);
  EXPECT_EQ(px(b, 1, 7), 1u);
  EXPECT_EQ(px(b, 1, 11), 1u);
  wexo_destroy_pod(font);
}

}  // namespace
