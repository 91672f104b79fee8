// The display output stage as functions: the conversion with its palette
// modes, the draw modes against coordinate formulas, the extended-palette
// glitch's counts and carry pixels, the reset glitch's order of writes and
// its counter, and the TV frame's page, columns and corners. The TV ramps
// are written out for tv_ramps.py, which recomputes them from data.pod.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nested_pod.h"
#include "vorn5_app.h"
#include "vorn5_display.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

// Fills small 8-bit bitmaps with known pixels, hands them to the conversion, draw-mode, glitch and
// TV-frame functions, and compares the result with values worked out in the test. Bitmap owns its
// cbitmap and frees it on leaving the scope, also when an ASSERT returns early. The globals app
// and pstate outlive a test, so the glitch tests set the deadline or counter themselves before
// relying on it. The reset-glitch tests pass in their own table of operations that logs calls as
// text, which makes the order of writes comparable. The last test works on the real container and
// leaves two binary files behind.
struct Bitmap {
  cbitmap *b;
  Bitmap(int w, int h) : b(wexo_create_bitmap(w, h, 8)) {}
  ~Bitmap() { wexo_destroy_bitmap(b); }
  uint8_t &at(int x, int y) { return b->rows[y][x]; }
};

// An asymmetric picture: every pixel differs from its images under the
// flips and turns.
void fill_asymmetric(cbitmap *b) {
  // Each row steps by its own amount, 7 + y modulo 256, and each column by 13 + x, so a mirrored
  // or transposed copy does not match: (1, 0) is 7 while (0, 1) is 13.
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) b->rows[y][x] = uint8_t((x * 7 + y * 13 + x * y) & 0xff);
}

// The screen palette maps each colour to itself and the secondary one adds bit 7, so a result of 3
// or 0x83 tells which palette the pixel went through. The empty braces zero the modes, the
// scanline bits and the running flag.
vorn5_display_input plain_input() {
  vorn5_display_input in{};
  for (int i = 0; i < 16; i++) in.screen_pal[i] = i, in.secondary_pal[i] = uint8_t(0x80 + i);
  return in;
}

TEST(DisplayConvert, ScreenPaletteEntriesAreMaskedWithBaseAndExtendedBits) {
  Bitmap src(128, 128), dst(128, 128);
  src.at(0, 0) = 1, src.at(1, 0) = 2, src.at(2, 0) = 0xf3;  // a screen byte of any value: its low nibble
  vorn5_display_input in = plain_input();
  // The mask 0x8f keeps bit 7 and the low nibble: 0x8a stays 138, 0x1a becomes 10, and pixel 0xf3
  // picks entry 3, whose wide value is cut to 0x0f.
  in.screen_pal[1] = 0x8a, in.screen_pal[2] = 0x1a, in.screen_pal[3] = 0x7fffff7f;
  EXPECT_EQ(vorn5_display_convert(src.b, dst.b, in), 0);  // the default path starts no glitch
  EXPECT_EQ(dst.at(0, 0), 138);
  EXPECT_EQ(dst.at(1, 0), 10);
  EXPECT_EQ(dst.at(2, 0), 0x0f);
}

// Every byte value in every column, through the plain and the scanline
// paths: each pixel is its palette entry by the low nibble, masked.
TEST(DisplayConvert, WholePictureFollowsTheLowNibble) {
  Bitmap src(128, 128), dst(128, 128);
  fill_asymmetric(src.b);
  vorn5_display_input in = plain_input();
  // The screen entries are wider than a byte and both tables hold bits that the mask must drop:
  // for colour 1 the screen entry 0x1135 gives 5 and the secondary entry 0xef gives 0x8f.
  for (int i = 0; i < 16; i++) in.screen_pal[i] = int32_t(0x35 * i + 0x1100), in.secondary_pal[i] = uint8_t(0xf0 - i);
  for (int mode : {0, 0x10}) {
    in.palette_mode = mode;
    in.scanline_bits[3] = 0x5a;
    vorn5_display_convert(src.b, dst.b, in);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        // Byte 3 covers rows 24 to 31, and 0x5a has bits 1, 3, 4 and 6 set, so rows 25, 27, 28 and
        // 30 use the secondary palette.
        const bool second = mode == 0x10 && y >= 24 && y < 32 && ((0x5a >> (y & 7)) & 1);
        const int v = src.at(x, y) & 15;
        const int32_t entry = second ? int32_t(in.secondary_pal[v]) : in.screen_pal[v];
        ASSERT_EQ(dst.at(x, y), uint8_t(entry & 0x8f)) << mode << " " << x << "," << y;
      }
  }
}

TEST(DisplayConvert, ScanlinePalettes) {
  Bitmap src(128, 128), dst(128, 128);
  for (int y = 0; y < 128; y++) src.at(5, y) = 3;
  vorn5_display_input in = plain_input();
  in.palette_mode = 0x10;
  // There is one bit per row, lowest bit first: row y is bit y & 7 of byte y / 8.
  in.scanline_bits[0] = 1;
  in.scanline_bits[15] = 0x80;  // row 127
  EXPECT_EQ(vorn5_display_convert(src.b, dst.b, in), 1);
  EXPECT_EQ(dst.at(5, 0), 0x83);
  for (int y = 1; y < 8; y++) EXPECT_EQ(dst.at(5, y), 3) << y;
  EXPECT_EQ(dst.at(5, 126), 3);
  EXPECT_EQ(dst.at(5, 127), 0x83);
}

TEST(DisplayConvert, GradientColourTakesTheBandColour) {
  Bitmap src(128, 128), dst(128, 128);
  for (int y = 0; y < 128; y++) src.at(0, y) = 12, src.at(1, y) = 4;
  vorn5_display_input in = plain_input();
  for (int i = 0; i < 16; i++) in.secondary_pal[i] = uint8_t(0x70 + i);  // bits 4-6 are dropped
  // The low nibble of 0x3c names the colour to replace, 12. Its band is y / 8, so rows 0 to 7 take
  // secondary entry 0 and rows 120 to 127 take entry 15, while colour 4 still goes through the
  // screen palette.
  in.palette_mode = 0x3c;
  EXPECT_EQ(vorn5_display_convert(src.b, dst.b, in), 1);
  for (int y = 0; y < 128; y++) {
    EXPECT_EQ(dst.at(0, y), (0x70 + y / 8) & 0x8f) << y;
    EXPECT_EQ(dst.at(1, y), 4);
  }
  // A set scanline bit moves its row on to the next band's entry. Row 1 is not marked and stays on
  // entry 0.
  in.scanline_bits[0] = 1;
  in.scanline_bits[15] = 0x80;
  vorn5_display_convert(src.b, dst.b, in);
  EXPECT_EQ(dst.at(0, 0), 1);  // secondary[1]
  EXPECT_EQ(dst.at(0, 1), 0);
  EXPECT_EQ(dst.at(0, 127), 0);  // secondary[(15 + 1) AND 15]
}

TEST(DisplayConvert, PerPixelPaletteOnlyWithDrawModeOneWhileRunning) {
  Bitmap src(128, 128), dst(128, 128);
  // The right half is the selector: a non-zero pixel at x + 64 sends pixel x through the secondary
  // palette, so odd x become 0x86 and even x stay 6.
  for (int x = 0; x < 64; x++) src.at(x, 9) = 6, src.at(x + 64, 9) = x & 1;
  vorn5_display_input in = plain_input();
  in.palette_mode = 0x20, in.draw_mode = 1, in.machine_running = 1;
  // A plain conversion would put 0 or 1 here, so a surviving 0x55 shows that the right half was
  // not written.
  for (int x = 64; x < 128; x++) dst.at(x, 9) = 0x55;
  EXPECT_EQ(vorn5_display_convert(src.b, dst.b, in), 1);
  for (int x = 0; x < 64; x++) EXPECT_EQ(dst.at(x, 9), (x & 1) ? 0x86 : 6) << x;
  EXPECT_EQ(dst.at(64, 9), 0x55);  // only the left half is written
  // The stretch reads old x / 2: pixels 2 and 3 both show old pixel 1, and pixel 4 shows old pixel
  // 2.
  apply_draw_mode(dst.b, 1);
  EXPECT_EQ(dst.at(2, 9), 0x86);
  EXPECT_EQ(dst.at(3, 9), 0x86);
  EXPECT_EQ(dst.at(4, 9), 6);

  // Each case breaks one condition: 0x41 is not exactly 1, 3 is another draw mode, and the last
  // has the machine stopped. The plain path then ignores the selector and writes both halves, so
  // pixel 1 is 6 and not 0x86.
  struct Case { int draw_mode, running; } const off[] = {{0x41, 1}, {3, 1}, {1, 0}};
  for (const Case &c : off) {
    in.draw_mode = c.draw_mode, in.machine_running = c.running;
    EXPECT_EQ(vorn5_display_convert(src.b, dst.b, in), 0) << c.draw_mode;
    EXPECT_EQ(dst.at(1, 9), 6);
    EXPECT_EQ(dst.at(65, 9), 1);
  }
}

// The draw modes against their coordinate formulas: new (x, y) = old f(x, y).
TEST(DrawModes, EveryModeMatchesItsFormula) {
  using F = std::function<std::pair<int, int>(int, int)>;
  // f gives the source of a new pixel, not its destination. For 133 the new (0, 0) comes from the
  // old (0, 127), so the bottom-left corner moves to the top left, a clockwise quarter turn; 135
  // turns the other way.
  struct Case { int mode; F f; } const cases[] = {
      {0, [](int x, int y) { return std::make_pair(x, y); }},
      {4, [](int x, int y) { return std::make_pair(x, y); }},
      {129, [](int x, int y) { return std::make_pair(127 - x, y); }},
      {130, [](int x, int y) { return std::make_pair(x, 127 - y); }},
      {131, [](int x, int y) { return std::make_pair(127 - x, 127 - y); }},
      {134, [](int x, int y) { return std::make_pair(127 - x, 127 - y); }},
      {133, [](int x, int y) { return std::make_pair(y, 127 - x); }},
      {135, [](int x, int y) { return std::make_pair(127 - y, x); }},
      {1, [](int x, int y) { return std::make_pair(x / 2, y); }},
      {2, [](int x, int y) { return std::make_pair(x, y / 2); }},
      {3, [](int x, int y) { return std::make_pair(x / 2, y / 2); }},
      {0x43, [](int x, int y) { return std::make_pair(x / 2, y / 2); }},
      {5, [](int x, int y) { return std::make_pair(x < 64 ? x : 127 - x, y); }},
      {6, [](int x, int y) { return std::make_pair(x, y < 64 ? y : 127 - y); }},
      {7, [](int x, int y) { return std::make_pair(x < 64 ? x : 127 - x, y < 64 ? y : 127 - y); }},
      {0xc5, [](int x, int y) { return std::make_pair(y, 127 - x); }},  // 133 once bit 6 is cleared
  };
  // Rows 128 to 135, and at width 144 also columns 128 to 143, lie outside the screen area and
  // must come through unchanged.
  for (int width : {128, 144}) {
    for (const Case &c : cases) {
      // The mode works in place, so the expected pixels have to come from a second, untouched
      // copy.
      Bitmap before(width, 136), after(width, 136);
      fill_asymmetric(before.b);
      fill_asymmetric(after.b);
      apply_draw_mode(after.b, c.mode);
      // Mismatches are counted, so a broken mode is reported once with its number and not once per
      // pixel.
      int wrong = 0;
      for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
          const auto [ox, oy] = c.f(x, y);
          wrong += after.at(x, y) != before.at(ox, oy);
        }
      for (int y = 0; y < 136; y++)
        for (int x = 0; x < width; x++)
          if (x >= 128 || y >= 128) wrong += after.at(x, y) != before.at(x, y);
      EXPECT_EQ(wrong, 0) << "mode " << c.mode << " width " << width;
    }
  }
  // The two calls below have no check after them; they pass by returning.
  Bitmap small(64, 64);
  apply_draw_mode(small.b, 133);  // too small: left alone
  apply_draw_mode(nullptr, 133);
}

// Counts the pixels equal to v in the 128 x 128 area. Matches on rows that are not multiples of 4
// are added to rows_off, which is not cleared here, so the caller starts it at zero.
int count_of(cbitmap *b, uint8_t v, int *rows_off = nullptr) {
  int n = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (b->rows[y][x] == v) {
        n++;
        if (rows_off && (y & 3) != 0) ++*rows_off;
      }
  return n;
}

TEST(ExtpalGlitch, UniformScreenCounts) {
  // The time is an argument and not read from a clock, so the pattern repeats and exact counts can
  // be expected.
  struct Case { int32_t ms; int expected; } const cases[] = {{0, 975}, {400000, 972}};
  for (const Case &c : cases) {
    Bitmap b(128, 128);
    std::memset(b.b->pixels, 5, 128 * 128);
    draw_extpal_glitch_at(b.b, c.ms);
    int off = 0;
    // A changed pixel is its colour with bit 7 set, 5 + 128 = 133. The sum further down shows that
    // no third value appears.
    EXPECT_EQ(count_of(b.b, 133, &off), c.expected) << c.ms;
    EXPECT_EQ(off, 0);
    EXPECT_EQ(count_of(b.b, 5) + c.expected, 128 * 128);
  }
  Bitmap z(128, 128);  // colour 0 becomes 1, not an extended colour
  draw_extpal_glitch_at(z.b, 0);
  EXPECT_EQ(count_of(z.b, 1), 975);
}

// Column 127 of the even rows shows which pixel is carried in: column 128 of the same row when the
// bitmap is wider than the screen, otherwise the first pixel of the next row. Row 0 differs and
// takes its own first pixel.
TEST(ExtpalGlitch, CarryPixels) {
  Bitmap wide(144, 128), narrow(128, 128);
  for (cbitmap *b : {wide.b, narrow.b})
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < b->width; x++) b->rows[y][x] = uint8_t(x < 128 ? 0x80 : 0x10 + (y & 15));
  // Changed pixels never land on column 127 (127 AND 6 = 6), so the carry shows plainly.
  draw_extpal_glitch_at(wide.b, 0);
  for (int y = 2; y < 128; y += 2) EXPECT_EQ(wide.at(127, y), 0x10 + (y & 15)) << y;
  EXPECT_EQ(wide.at(127, 0), 0x80);  // row 0 carries its own first pixel
  for (int y = 1; y < 128; y += 2) EXPECT_EQ(wide.at(127, y), 0x80);  // odd rows untouched

  // Column 0 holds the row number, so the carried pixel tells where it came from: row 2 must end
  // in 3.
  for (int y = 0; y < 128; y++) narrow.at(0, y) = uint8_t(y);
  draw_extpal_glitch_at(narrow.b, 0);
  for (int y = 2; y < 128; y += 2) EXPECT_EQ(narrow.at(127, y), y + 1) << y;  // next row's first pixel
  EXPECT_EQ(narrow.at(127, 0), 0);  // row 0 rotates by one
  EXPECT_EQ(narrow.at(126, 2), 0x80);
}

// A second activation must not move the deadline of a running glitch. With deadline D it runs from
// D - 149 to D - 1, and a deadline of 0 means that none is running, even at time 0.
TEST(ExtpalGlitch, StartsOnceAndRuns150Ms) {
  app.extpal_deadline_ms = 0;
  activate_extpal_glitch();
  const int32_t deadline = app.extpal_deadline_ms;
  EXPECT_NE(deadline, 0);
  activate_extpal_glitch();
  EXPECT_EQ(app.extpal_deadline_ms, deadline);
  EXPECT_FALSE(extpal_glitch_running(deadline - 150));
  EXPECT_TRUE(extpal_glitch_running(deadline - 149));
  EXPECT_TRUE(extpal_glitch_running(deadline - 1));
  EXPECT_FALSE(extpal_glitch_running(deadline));
  app.extpal_deadline_ms = 0;
  EXPECT_FALSE(extpal_glitch_running(0));
}

// A scripted generator (each call returns n - 1, or 0 for every fourth
// call so that the optional steps run) and a log of the memory writes.
std::vector<std::string> glitch_log;
// Clearing glitch_log does not reset this, so a test that relies on the sequence sets it to 0
// itself.
uint32_t scripted_calls = 0;
// Logs the range asked for and not the value returned, so a draw whose result is never written
// still has its place in the comparison.
uint32_t scripted_random(uint32_t n) {
  glitch_log.push_back("random " + std::to_string(n));
  return (scripted_calls++ % 4 == 0) ? 0 : n - 1;
}
void log_poke(int a, int v) { glitch_log.push_back("poke " + std::to_string(a) + " " + std::to_string(v)); }
void log_memcpy(int d, int s, int n) {
  glitch_log.push_back("memcpy " + std::to_string(d) + " " + std::to_string(s) + " " + std::to_string(n));
}
void log_memset(int d, int v, int n) {
  glitch_log.push_back("memset " + std::to_string(d) + " " + std::to_string(v) + " " + std::to_string(n));
}
// Reads are not logged. Only 0x5f2e gives 77, so a poke of 77 there shows that the register was
// read and written back.
int log_peek(int a) { return a == 0x5f2e ? 77 : 0; }
const vorn5_glitch_ops kLogged{scripted_random, log_poke, log_memcpy, log_memset, log_peek};

TEST(ResetGlitch, CounterLimitsAndRunRequest) {
  for (int fps : {30, 60}) {
    vorn5_cart_state &cs = pstate.cart_state;
    cs.current_fps = fps;
    cs.pending_command = 0;
    std::snprintf(cs.run_param, sizeof cs.run_param, "level 3");
    cs.next_param[0] = '\0';
    pstate.reset_glitch_counter = 1;
    int frames = 0, damaged_at = -1;
    while (pstate.reset_glitch_counter != 0) {
      // Cleared before each update, so a non-empty log marks a frame that did damage, and the
      // check on damaged_at allows one such frame per run.
      glitch_log.clear();
      update_reset_glitch_with(kLogged);
      frames++;
      if (!glitch_log.empty()) {
        EXPECT_EQ(damaged_at, -1);
        damaged_at = pstate.reset_glitch_counter;
      }
      // The run request may appear only on the update that brings the counter back to zero.
      if (pstate.reset_glitch_counter != 0) {
        EXPECT_EQ(cs.pending_command, 0);
      }
      // Ends the test if the counter never returns to zero.
      ASSERT_LT(frames, 20);
    }
    // Six updates at 30 frames a second and twelve at 60 both last a fifth of a second.
    EXPECT_EQ(frames, fps == 60 ? 12 : 6);
    EXPECT_EQ(damaged_at, 2);
    EXPECT_EQ(cs.pending_command, 1);
    EXPECT_STREQ(cs.next_param, "level 3");
    glitch_log.clear();
    update_reset_glitch_with(kLogged);  // counter 0: nothing
    EXPECT_TRUE(glitch_log.empty());
  }
  // A parameter that is already set must survive; run_param was taken over above because
  // next_param was empty.
  std::snprintf(pstate.cart_state.next_param, sizeof pstate.cart_state.next_param, "given");
  pstate.reset_glitch_counter = 5;
  pstate.cart_state.current_fps = 30;
  update_reset_glitch_with(kLogged);
  update_reset_glitch_with(kLogged);
  EXPECT_STREQ(pstate.cart_state.next_param, "given");
}

TEST(ResetGlitch, DamageComesInItsOrder) {
  // This setting changes the amount of damage: 0 gives the two rounds of copies expected below,
  // while the next test sets 1 and gets one.
  app.glitch_test = 0;
  pstate.cart_state.current_fps = 30;
  pstate.reset_glitch_counter = 1;
  glitch_log.clear();
  scripted_calls = 0;
  update_reset_glitch_with(kLogged);
  std::vector<std::string> want;
  // The script: call c returns 0 when c is a multiple of 4, else n - 1.
  uint32_t c = 0;
  // Repeats the rule of scripted_random with its own counter and adds the expected log line: draw
  // 0 returns 0, draws 1 to 3 return n - 1, and draw 4 returns 0 again.
  auto r = [&](uint32_t n) { want.push_back("random " + std::to_string(n)); return (c++ % 4 == 0) ? 0 : n - 1; };
  auto poke = [&](int a, uint32_t v) { want.push_back("poke " + std::to_string(a) + " " + std::to_string(v)); };
  // The argument r(4) is evaluated before poke's body runs, so the random line comes before the
  // poke line, as in the log. Draw 0 is 0, so the step runs, and draw 1 gives the value 3.
  if (r(8) == 0) poke(0x5f2c, r(4));                                      // b
  for (int i = 0; i < 4; i++) poke(0x5f40, r(256));                       // c
  // This is draw 6, which returns 3, so the script expects the draw alone and no poke.
  if (r(4) == 0) poke(0x5f5e, r(16) | 0xf0);                              // d
  // These draws lead to no write but use up two places in the sequence; without them the later
  // values would shift.
  r(3), r(10);                                                            // e
  // The address is drawn in a statement of its own, because C++ does not fix the order in which
  // function arguments are evaluated.
  for (int i = 0; i < 40; i++) { const uint32_t a = r(0x3000); poke(int(a), r(256)); }  // g
  for (int i = 0; i < 2; i++) { const uint32_t a = r(32); poke(0x5f00 + int(a), r(140)); }  // h
  if (r(4) == 0) for (int a = 0x5f31; a <= 0x5f33; a++) poke(a, r(256));  // i
  if (r(4) == 0) for (int a = 0x5f58; a <= 0x5f5b; a++) poke(a, r(256));  // j
  for (int i = 0; i < 2; i++) {                                           // k
    // Declarators in one declaration are evaluated left to right, so this order is the order of
    // the draws. The source lies at most 0x7ff bytes either side of the destination, taken modulo
    // 0x10000.
    const uint32_t b = r(0x2800), d1 = r(0x800), d2 = r(0x800), n = r(0x400);
    want.push_back("memcpy " + std::to_string(0x400 + b) + " " + std::to_string((0x400 + b + d1 - d2) & 0xffff) + " " +
                   std::to_string(n));
    const uint32_t t = r(0x2c00), u = r(0x2c00), m = r(0x400);
    want.push_back("memcpy " + std::to_string(t) + " " + std::to_string(u) + " " + std::to_string(m));
  }
  for (int i = 0; i < 2; i++) {                                           // l
    const uint32_t a = r(0x2e00), v = r(256), n = r(0x200);
    want.push_back("memset " + std::to_string(a) + " " + std::to_string(v) + " " + std::to_string(n));
  }
  poke(0x5f2e, 77);                                                       // m
  EXPECT_EQ(glitch_log, want);
  pstate.reset_glitch_counter = 0;
}

TEST(ResetGlitch, NegativeCopySourceWraps) {
  // Every draw 0 but d2 = 0x7ff: the source 0x400 - 0x7ff wraps to 0xfc01.
  static int halves = 0;
  // Static, so the lambda can use it without a capture. It counts the draws of range 0x800, which
  // come in pairs, d1 and then d2, so every second one returns 0x7ff.
  halves = 0;
  glitch_log.clear();
  const vorn5_glitch_ops ops{[](uint32_t n) -> uint32_t { return n == 0x800 && halves++ % 2 == 1 ? 0x7ff : 0; },
                             log_poke, log_memcpy, log_memset, log_peek};
  app.glitch_test = 1;  // s = 2: one pair of copies
  pstate.reset_glitch_counter = 1;
  update_reset_glitch_with(ops);
  app.glitch_test = 0;
  pstate.reset_glitch_counter = 0;
  std::vector<std::string> copies;
  for (const std::string &line : glitch_log)
    if (line.rfind("memcpy", 0) == 0) copies.push_back(line);
  // 1024 - 2047 is -1023, which modulo 65536 is 64513. The lengths are 0 because their draws
  // return 0.
  EXPECT_EQ(copies, (std::vector<std::string>{"memcpy 1024 64513 0", "memcpy 0 0 0"}));
}

TEST(TvFrame, PageColumnsAndCorners) {
  Bitmap page(144, 136);
  fill_asymmetric(page.b);
  // The frame is drawn in place and moves the picture by (8, 4), so the expected pixels come from
  // this copy.
  Bitmap original(144, 136);
  fill_asymmetric(original.b);
  std::vector<uint8_t> palette(768, 40);
  draw_tv_frame_with(page.b, palette.data(), nullptr);
  for (int y = 0; y < 136; y++)
    for (int x = 0; x < 144; x++) {
      const bool corner = (x == 0 || x == 143) && (y == 0 || y == 135);
      // The corner test comes first because corners also lie in the side columns. A column runs
      // through 64 entries over 136 rows: on the left, row 0 is 16, row 68 is 48 and row 135 is
      // 79. The gap around the screen stays 0.
      int want = 0;
      if (corner) want = 255;
      else if (x < 3) want = 16 + 64 * y / 136;
      else if (x >= 141) want = 144 + 64 * y / 136;
      else if (x >= 8 && x < 136 && y >= 4 && y < 132) want = original.at(x - 8, y - 4);
      ASSERT_EQ(page.at(x, y), want) << x << "," << y;
    }
  // Entry 255, used by the corners, starts at byte 3 * 255 = 765.
  EXPECT_EQ(palette[765], 73);
  EXPECT_EQ(palette[766], 51);
  EXPECT_EQ(palette[767], 59);
  EXPECT_EQ(wexo_palette[765], 73);  // installed as the engine palette
  // A uniform palette stays uniform through the ramps and smoothing.
  for (int e : {16, 79, 144, 207}) EXPECT_EQ(palette[3 * e], 40) << e;
  // A missing page and one narrower than the frame must both be accepted; these calls pass by
  // returning.
  draw_tv_frame_with(nullptr, palette.data(), nullptr);
  Bitmap small(100, 136);
  draw_tv_frame_with(small.b, palette.data(), nullptr);
}

// Writes the 128 x 128 screen and the palette after draw_tv_frame for
// tv_ramps.py (TV_RAMPS_OUT names the folder).
TEST(TvFrame, RampsForTheScriptCheck) {
  cpod *container = wexo_load_pod(VORN5_DATA_POD);
  ASSERT_NE(container, nullptr);
  cpod *resources = nested_pod(container, 1);
  ASSERT_NE(resources, nullptr);
  uint8_t *palette = static_cast<uint8_t *>(cpod_get_item(resources, 1, CPOD_PALETTE));
  const cbitmap *picture = static_cast<const cbitmap *>(cpod_get_item(resources, 249, CPOD_BITMAP));
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(picture, nullptr);
  Bitmap page(144, 136);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      // c runs from 0 to 31: the lower half is used as it is and the upper half becomes 128 to
      // 143, so the picture stays clear of the ramp entries.
      const int c = (x / 8 + y / 16 + (x * y) / 97) & 31;
      page.at(x, y) = uint8_t(c < 16 ? c : 128 + (c - 16));
    }
  std::vector<uint8_t> screen(128 * 128);
  // Saved before the frame is drawn, since that moves the picture within the page. The page's rows
  // are 144 wide, so they are packed to 128 one at a time.
  for (int y = 0; y < 128; y++) std::memcpy(&screen[size_t(y) * 128], page.b->rows[y], 128);
  // The call below changes the palette in place, so the comparison needs this copy.
  std::vector<uint8_t> before(palette, palette + 768);
  draw_tv_frame_with(page.b, palette, picture);
  for (int e = 0; e < 256; e++) {
    // These are the entries the frame may rewrite: 16 to 79 and 144 to 207 for the side columns,
    // and 255 for the corners.
    const bool ramp = (e >= 16 && e < 80) || (e >= 144 && e < 208) || e == 255;
    if (!ramp) {
      EXPECT_EQ(palette[3 * e], before[3 * e]) << e;
    }
  }
  const std::string out = TV_RAMPS_OUT;
  FILE *f = std::fopen((out + "/tv_screen.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(screen.data(), 1, screen.size(), f);
  std::fclose(f);
  f = std::fopen((out + "/tv_palette.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(palette, 1, 768, f);
  std::fclose(f);
  wexo_destroy_pod(resources);
  wexo_destroy_pod(container);
  vorn5_display_shutdown();
}

}  // namespace
