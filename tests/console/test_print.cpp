// The print engine in process: glyph pixels under every drawing switch,
// cursor moves of the control codes (and codes whose parameters are missing
// drawn as glyphs), newlines and scrolling, the attribute registers, the
// custom font's adjustment table, the font built from a font pod, prints
// suspended over frames, pokes, one-off sounds and clipping.
//
// Fonts are our own: the console font is blank unless a test builds one
// from a pod; a custom font is poked into 0x5600 (header 4, 8, 6 and glyphs
// 16-255 fully set unless said otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "vorn5_print.h"
#include "wexo_pod.h"

namespace {

using std::string;

struct Box {
  int count, x0, y0, x1, y1;
  bool operator==(const Box &o) const {
    return count == o.count && (count == 0 || (x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1));
  }
};

std::ostream &operator<<(std::ostream &os, const Box &b) {
  return os << b.count << " in " << b.x0 << "," << b.y0 << ".." << b.x1 << "," << b.y1;
}

struct PrintTest : GfxTest {
  void SetUp() override {
    GfxTest::SetUp();
    pstate.font_pod = nullptr;
    init_bitwise_font();
  }
  void TearDown() override {
    destroy_print_buffer();
    GfxTest::TearDown();
  }
  // The custom font: header bytes, then glyphs 16-255 filled with `rows`.
  void custom_font(std::vector<int> header = {4, 8, 6}, int rows = 0xff) {
    uint8_t *f = cs().ram_mirror + VORN5_CUSTOM_FONT;
    std::fill(f, f + VORN5_FONT_BYTES, 0);
    std::copy(header.begin(), header.end(), f);
    std::fill(f + 16 * 8, f + VORN5_FONT_BYTES, uint8_t(rows));
  }
  void at(int x, int y) {
    ds().cursor_x = ds().print_home_x = x;
    ds().cursor_y = y;
  }
  int print(const string &text, int flags = 0, int colours = 7) {
    return vorn5_print_text(screen(), text.data(), text.size(), flags, colours);
  }
  // No appended newline (0x5f36 bit 2).
  void no_newline() { poke(0x5f36, 4); }
  static Box lit_box() {
    Box b{0, 1000, 1000, -1, -1};
    const cbitmap *s = screen();
    for (int y = 0; y < s->height; y++)
      for (int x = 0; x < s->width; x++) {
        if (!s->rows[y][x]) continue;
        b.count++;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
    return b;
  }
};

const string CUSTOM = "\x0e";  // code 14: the custom font

// ------------------------------------------------------------ glyph pixels

TEST_F(PrintTest, GlyphPixels) {
  struct Case {
    string text;
    int colours;
    Box want;
  } cases[] = {
      {"x", 7, {24, 1, 1, 4, 6}},
      {"\x01" "3x", 7, {72, 1, 1, 12, 6}},                // repeat 3
      {"\x01" "0x", 7, {24, 1, 1, 4, 6}},                 // repeat 0: once
      {"\x06wx", 7, {48, 1, 1, 8, 6}},                    // wide
      {"\x06w\x06-wx", 7, {24, 1, 1, 4, 6}},              // wide off again
      {"\x06tx", 7, {48, 1, 1, 4, 12}},                   // tall
      {"\x06px", 7, {24, 1, 1, 7, 11}},                   // dotty: scale 2, every other pixel
      {"\x06=\x06wx", 7, {24, 1, 1, 7, 6}},               // stripey and wide
      {"\x06ix", 7, {11, 0, 0, 4, 6}},                    // inverted: only the border is lit
      {"\x06-b\x06ix", 7, {0, 0, 0, 0, 0}},               // no border, inverted
      {"\x06x2x", 7, {12, 1, 1, 2, 6}},                   // character width 2
      {"\x06y3x", 7, {12, 1, 1, 4, 3}},                   // character height 3
      {"\x80", 7, {48, 1, 1, 8, 6}},                      // codes from 128: the wide width
      {"\x06#x", 0x27, {35, 0, 0, 4, 6}},                 // solid: background with the border
      {"\x02" "3x", 7, {35, 0, 0, 4, 6}},                 // background colour 3, solid on
      {"\x06.\x01\x02\x04\x08\x10\x20\x40\x80", 7, {8, 1, 1, 8, 8}},  // one-off glyph, no border
      {"\x06:0102040810204080", 7, {8, 1, 1, 8, 8}},
      {"\x06#\x06.\x01\x02\x04\x08\x10\x20\x40\x80", 0x27, {64, 1, 1, 8, 8}},
      // A decoration: 'b' one right and eight up from 'a', the cursor back after 'a'.
      {"a\x0b" "3b", 7, {48, 1, 1, 5, 14}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    clear();
    custom_font();
    no_newline();
    at(1, c.text[0] == 'a' ? 9 : 1);
    EXPECT_EQ(print(CUSTOM + c.text, 0, c.colours), 0);
    EXPECT_EQ(lit_box(), c.want);
  }
}

TEST_F(PrintTest, Colours) {
  custom_font();
  no_newline();
  poke(0x5f07, 0x13);  // draw palette: 7 draws 3
  at(0, 0);
  print(CUSTOM + "x");
  EXPECT_EQ(screen()->rows[0][0], 3);
  clear();
  at(0, 0);
  print(CUSTOM + "\x0c" "bx");  // foreground 11, also the pen
  EXPECT_EQ(screen()->rows[0][0], 11);
  EXPECT_EQ(ds().pen_col, 11);
}

// ------------------------------------------------------------ cursor moves

TEST_F(PrintTest, CursorMoves) {
  struct Case {
    string text;
    int x, y;          // start (also the home x)
    int want_x, want_y;
  } cases[] = {
      {"ab", 0, 0, 8, 0},
      {"a\b", 0, 0, 0, 0},
      {"\x03k", 0, 0, 4, 0},          // 'k' = 20: four right
      {"\x04" "a", 0, 20, 0, 14},     // 'a' = 10: six up
      {"\x05zz", 0, 0, 19, 19},
      {"\t", 5, 0, 16, 0},
      {"\t", 16, 0, 32, 0},
      {"\t", -3, 0, 0, 0},
      {"\x06s2\t", 1, 0, 8, 0},
      {"\x06j58", 0, 0, 20, 32},
      {"a\x06hb\x06gc", 0, 3, 8, 3},
      {"ab\r", 10, 0, 10, 0},
      {"a\nb", 10, 0, 14, 6},
      {"\x06r2abc", 0, 0, 4, 6},      // wrap at x 8
      {"\x06x2ab", 0, 0, 4, 0},
      {"\x06x2\x80", 0, 0, 6, 0},     // the wide width follows: 8 + 2 - 4
      {"\x06za", 0, 0, 4, 0},         // an unknown command letter is skipped
      {"\x07", 0, 0, 0, 0},           // a sound draws nothing
      {"\x07" "7 x", 0, 0, 4, 0},     // the space after the sound is taken
      // Codes whose parameters are missing are drawn as glyphs.
      {"\x01", 0, 0, 4, 0},
      {"\x03", 0, 0, 4, 0},
      {"\x05" "a", 0, 0, 8, 0},
      {"\x06", 0, 0, 4, 0},
      {"\x06-", 0, 0, 8, 0},
      {"\x06@6000", 0, 0, 24, 0},
      {"\x06.abc", 0, 0, 20, 0},
      {"\x0b", 0, 0, 4, 0},
      {"\x0e" "a", 0, 0, 8, 0},       // a blank custom header: 8 x 8
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    no_newline();
    at(c.x, c.y);
    print_max_x = 0;
    EXPECT_EQ(print(c.text), 0);
    EXPECT_EQ(ds().cursor_x, c.want_x);
    EXPECT_EQ(ds().cursor_y, c.want_y);
  }
}

TEST_F(PrintTest, LargestXReached) {
  no_newline();
  at(0, 0);
  print_max_x = 0;
  print("abc\rd");
  EXPECT_EQ(print_max_x, 12);
}

// ------------------------------------------------------------ newlines, scrolling

TEST_F(PrintTest, Newlines) {
  at(10, 20);
  print("hi");
  EXPECT_EQ(ds().cursor_x, 10);
  EXPECT_EQ(ds().cursor_y, 26);
  at(0, 0);
  print("\x06ta");  // a tall line is twice as high
  EXPECT_EQ(ds().cursor_y, 12);
  at(0, 0);
  print("ab", VORN5_PRINT_SCROLL);
  EXPECT_EQ(ds().cursor_y, 6);
  EXPECT_EQ(ds().print_line_h, 6);
}

TEST_F(PrintTest, ScrollsAtTheBottom) {
  screen()->rows[127][100] = 9;
  at(0, 124);
  // The glyph passes the bottom by 2 rows, then the newline by 6 more.
  print("x", VORN5_PRINT_SCROLL);
  EXPECT_EQ(screen()->rows[119][100], 9);
  EXPECT_EQ(lit_box().count, 1);
  EXPECT_EQ(ds().cursor_y, 122);
}

TEST_F(PrintTest, WrapsAtTheClipEdge) {
  no_newline();
  at(0, 0);
  print(string(33, 'x'), VORN5_PRINT_WRAP);
  EXPECT_EQ(ds().cursor_x, 4);
  EXPECT_EQ(ds().cursor_y, 6);
}

// ------------------------------------------------------------ attributes

TEST_F(PrintTest, AttributeRegisters) {
  struct Case {
    int r58, r59, r5a, r5b, r36;
    string text;
    Box want;
  } cases[] = {
      {0x81, 0, 0, 0, 0, "x", {24, 1, 1, 4, 6}},       // the custom font, no border
      {0x21 | 0x80, 0, 0, 0, 0, "x", {0, 0, 0, 0, 0}},  // inverted without the border
      {0x23 | 0x80, 0, 0, 0, 0, "x", {11, 0, 0, 4, 6}}, // inverted with it
      {0x81, 0x32, 0, 0, 0, "x", {6, 1, 1, 2, 3}},     // width 2, height 3
      {0x81, 0x32, 0, 0, 0x10, "x", {24, 1, 1, 4, 6}}, // 0x5f36 bit 4: the nibbles are ignored
      {0x81, 0, 0, 0x21, 0, "x", {24, 2, 3, 5, 8}},    // offsets 1, 2
      {0x81, 0, 0x05, 0, 0, "\x80", {30, 1, 1, 5, 6}}, // wide width 5
      {0x00, 0, 0, 0, 0, CUSTOM + "\x06-bx", {24, 1, 1, 4, 6}},  // bit 0 clear: 0x02
      {0x11, 0, 0, 0, 0, CUSTOM + "\x06-bx", {24, 1, 1, 4, 6}},  // solid, background colour 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " 0x5f58=" + std::to_string(c.r58));
    clear();
    custom_font();
    poke(0x5f58, c.r58);
    poke(0x5f59, c.r59);
    poke(0x5f5a, c.r5a);
    poke(0x5f5b, c.r5b);
    poke(0x5f36, 4 | c.r36);
    at(1, 1);
    print(c.text);
    EXPECT_EQ(lit_box(), c.want);
  }
  // The tab width nibble: 4 x (n + 1).
  poke(0x5f5a, 0x10);
  at(1, 0);
  print("\t");
  EXPECT_EQ(ds().cursor_x, 8);
}

TEST_F(PrintTest, AdjustmentTable) {
  custom_font({4, 8, 6, 0, 0, 1});
  uint8_t *f = cs().ram_mirror + VORN5_CUSTOM_FONT;
  f['x' / 2] = 0x3f;  // 'x' (even): 7 = one narrower, and raised; 'y' (odd): 3 wider
  no_newline();
  at(1, 1);
  print(CUSTOM + "x");
  EXPECT_EQ(lit_box(), (Box{18, 1, 0, 3, 5}));
  EXPECT_EQ(ds().cursor_x, 4);
  clear();
  at(1, 1);
  print(CUSTOM + "y");
  EXPECT_EQ(lit_box(), (Box{42, 1, 1, 7, 6}));
  // Flag bit 1: tabs count from the print home x.
  custom_font({4, 8, 6, 0, 0, 2});
  ds().cursor_x = 5;
  ds().print_home_x = 3;
  print(CUSTOM + "\t");
  EXPECT_EQ(ds().cursor_x, 19);
}

// ------------------------------------------------------------ the console font

TEST_F(PrintTest, FontFromPod) {
  cpod *pod = wexo_create_pod(256);
  for (int i = 0; i < 256; i++) {
    // Glyph bitmaps of any size: what lies beyond 8 x 8 is not used.
    cbitmap *b = wexo_create_bitmap(i == 'b' ? 10 : 8, i == 'b' ? 10 : 8, i == 'c' ? 32 : 8);
    ASSERT_NE(cpod_add_item(pod, CPOD_BITMAP, b), -1);
  }
  auto glyph = [pod](int i) { return static_cast<cbitmap *>(cpod_get_item(pod, i, CPOD_BITMAP)); };
  glyph('a')->rows[0][0] = 1;
  glyph('a')->rows[1][2] = 5;
  glyph('b')->rows[9][9] = 1;
  glyph('b')->rows[7][7] = 1;
  wexo_row32(glyph('c'), 3)[1] = 0xff000000u;
  for (int y = 0; y < 8; y++) glyph(0)->rows[y][3] = 1;  // every header row 0x08
  pstate.font_pod = pod;
  init_bitwise_font();
  pstate.font_pod = nullptr;
  EXPECT_EQ(bitwise_font_dat['a' * 8 + 0], 1);
  EXPECT_EQ(bitwise_font_dat['a' * 8 + 1], 4);
  EXPECT_EQ(bitwise_font_dat['b' * 8 + 7], 0x80);
  EXPECT_EQ(bitwise_font_dat['c' * 8 + 3], 2);
  const uint8_t header[8] = {4, 8, 6, 0, 0, 8, 8, 8};
  EXPECT_TRUE(std::equal(header, header + 8, bitwise_font_dat));
  no_newline();
  at(0, 0);
  print("a\t");
  EXPECT_EQ(lit_box(), (Box{2, 0, 0, 2, 1}));
  EXPECT_EQ(ds().cursor_x, 8);  // the pod's tab width
  wexo_destroy_pod(pod);
}

// ------------------------------------------------------------ suspension

TEST_F(PrintTest, Waits) {
  custom_font();
  at(0, 0);
  EXPECT_NE(print(CUSTOM + "\x06" "2x"), 0);
  EXPECT_EQ(lit_box().count, 0);
  EXPECT_EQ(continue_print_text(), 1);  // one frame to wait
  EXPECT_EQ(lit_box().count, 0);
  EXPECT_EQ(continue_print_text(), 0);  // drawn two frames later
  EXPECT_EQ(lit_box().count, 24);
  EXPECT_EQ(continue_print_text(), 0);  // nothing pending

  EXPECT_NE(print("\x06" "1x"), 0);
  EXPECT_EQ(continue_print_text(), 0);

  // One character every two frames.
  no_newline();
  std::vector<int> results = {print("\x06" "d2ab") != 0};
  for (int i = 0; i < 4; i++) results.push_back(continue_print_text());
  EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(ds().cursor_x, 8);

  // A runtime reset drops a pending print; a new print replaces one.
  EXPECT_NE(print("\x06" "9x"), 0);
  reset_runtime_state();
  EXPECT_EQ(continue_print_text(), 0);
  EXPECT_NE(print("\x06" "9x"), 0);
  EXPECT_EQ(print("y"), 0);
  EXPECT_EQ(continue_print_text(), 0);
}

// ------------------------------------------------------------ memory and sound

TEST_F(PrintTest, Pokes) {
  at(0, 0);
  EXPECT_EQ(print("\x06@60000002\x12\x34", VORN5_PRINT_SCROLL), 0);
  EXPECT_EQ(peek(0x6000), 0x12);
  EXPECT_EQ(peek(0x6001), 0x34);
  // Only the bytes before the end of the text; the appended newline stays a newline.
  at(0, 0);
  print("\x06@43000009ab", VORN5_PRINT_SCROLL);
  EXPECT_EQ(peek(0x4300), 'a');
  EXPECT_EQ(peek(0x4302), 0);
  EXPECT_EQ(ds().cursor_y, 6);
  // The rest of the text, zero bytes included; the print ends there.
  at(0, 0);
  print(string("\x06!4310a\0b", 9), VORN5_PRINT_SCROLL);
  EXPECT_EQ(peek(0x4310), 'a');
  EXPECT_EQ(peek(0x4311), 0);
  EXPECT_EQ(peek(0x4312), 'b');
  EXPECT_EQ(ds().cursor_y, 0);
  // Addresses wrap at 64 KiB; digits past 'f' still count 16 per place.
  print("\x06!ffffuv");
  EXPECT_EQ(peek(0xffff), 'u');
  EXPECT_EQ(peek(0x0000) & 0xff, 'v');
  print("\x06!0g00w");
  EXPECT_EQ(peek(0x1000), 'w');
}

TEST_F(PrintTest, ClearsTheScreen) {
  ds().cursor_x = 30;
  ds().cursor_y = 40;
  print("\x06" "c3", 0);
  EXPECT_EQ(lit_box(), (Box{128 * 128, 0, 0, 127, 127}));
  EXPECT_EQ(screen()->rows[100][100], 3);
  EXPECT_EQ(ds().cursor_x, 0);
  EXPECT_EQ(ds().cursor_y, 6);
}

TEST_F(PrintTest, OneOffSounds) {
  auto note = [](int pitch, int wave, int volume, int effect) {
    return pitch | wave << 6 | volume << 9 | effect << 12;
  };
  auto sfx_word = [this](int slot, int i) { return peek(0x3200 + 68 * slot + 2 * i) | peek(0x3201 + 68 * slot + 2 * i) << 8; };
  auto sfx_byte = [this](int slot, int i) { return peek(0x3200 + 68 * slot + i); };
  struct Case {
    string text;
    int slot;
    std::vector<int> notes;
    int filter, speed, loop_start, loop_end;
  } cases[] = {
      {"\x07", 63, {note(46, 0, 5, 0), 0}, 0, 16, 0, 0},
      {"\x07" "ce", 63, {note(36, 5, 5, 0), note(40, 5, 5, 0), 0}, 0, 4, 0, 0},
      {"\x07s8l12z3c", 63, {note(36, 5, 5, 0)}, 6, 8, 1, 2},
      {"\x07s8 c", 63, {note(46, 0, 5, 0), 0}, 0, 16, 0, 0},
      {"\x07" ".c#2e-d5", 63, {0, note(25, 5, 5, 0), note(27, 5, 5, 0), note(62, 5, 5, 0)}, 0, 4, 0, 0},
      {"\x07]]]]]]b[[[[[[[c", 63, {note(63, 5, 5, 0), note(0, 5, 5, 0)}, 0, 4, 0, 0},
      {"\x07i3v7x2c>>c<<<<<<<<c", 63, {note(36, 3, 7, 2), note(36, 3, 7, 2), note(36, 3, 0, 2)}, 0, 4, 0, 0},
      {"\x07" "12c", 12, {note(36, 5, 5, 0)}, 0, 4, 0, 0},
      {"\x07" "99c", 63, {note(36, 5, 5, 0)}, 0, 4, 0, 0},
      {"\x07" "ca\nb", 63, {note(36, 5, 5, 0), note(45, 5, 5, 0), 0}, 0, 4, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    for (int i = 0; i < 68; i++) poke(0x3200 + 68 * c.slot + i, 0xff);
    at(0, 0);
    print(c.text);
    for (size_t i = 0; i < c.notes.size(); i++) EXPECT_EQ(sfx_word(c.slot, int(i)), c.notes[i]) << "note " << i;
    EXPECT_EQ(sfx_byte(c.slot, 64), c.filter);
    EXPECT_EQ(sfx_byte(c.slot, 65), c.speed);
    EXPECT_EQ(sfx_byte(c.slot, 66), c.loop_start);
    EXPECT_EQ(sfx_byte(c.slot, 67), c.loop_end);
  }
  // A newline that ends the notes is printed as one.
  at(0, 0);
  print("\x07" "ca\nb");
  EXPECT_EQ(ds().cursor_x, 0);
  EXPECT_EQ(ds().cursor_y, 12);
  // A number alone plays that sfx unchanged; at most 32 notes, the rest is text.
  poke(0x3200 + 68 * 5, 0x21);
  no_newline();
  at(0, 0);
  print("\x07" "5");
  EXPECT_EQ(peek(0x3200 + 68 * 5), 0x21);
  at(0, 0);
  print("\x07" + string(40, 'c'));
  EXPECT_EQ(ds().cursor_x, 32);
}

// ------------------------------------------------------------ clipping

TEST_F(PrintTest, KeepsToTheClip) {
  custom_font({15, 15, 15}, 0xff);
  set_clip(10, 20, 30, 40);
  const int positions[][2] = {{8, 18}, {25, 35}, {-20000, 5}, {32760, 32760}, {20, -14}};
  for (const auto &p : positions) {
    at(p[0], p[1]);
    print(CUSTOM + "\x06t\x06w\x06#\x06i" + "xx\x06pxx", 0, 0x35);
  }
  const cbitmap *s = screen();
  int outside = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) outside += s->rows[y][x] && !(x >= 10 && x < 30 && y >= 20 && y < 40);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(lit_box().count, 0);
}

}  // namespace
