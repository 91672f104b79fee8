// The draw hook and the overlay messages through the in-process harness: the
// back page, display 0, the presented display and the recording bitmap read
// by palette index, with identity screen palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_draw.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_menu.h"
#include "vorn5_message.h"
#include "wexo.h"

namespace {

// Passing 1 puts the library on a test clock that reads ms, so message times can be checked to the
// exact millisecond. The Messages tests that call this end with wexo_set_test_clock(0, 0), so that
// their fixed time does not carry over into the next test.
void set_clock(int32_t ms) { wexo_set_test_clock(1, ms); }

// The item comes back as an untyped pointer, and asking for CPOD_BITMAP is what justifies the
// cast. Tests assert that the result is not null before they read its rows.
cbitmap *resource(int item) { return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP)); }

// Copies the top left 128 x 128 area row by row, since the bitmap is reached through row pointers.
// Pixel (x, y) lands at index y * 128 + x, which the tests use to look up text masks. The bitmap
// must be at least 128 pixels wide and high.
std::vector<uint8_t> pixels(const cbitmap *b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < 128; y++) out.insert(out.end(), b->rows[y], b->rows[y] + 128);
  return out;
}

// The rectangle's corners are inclusive, hence the - 1 on both sides.
void fill(cbitmap *b, uint8_t colour) { wexo_rectfill(b, 0, 0, b->width - 1, b->height - 1, colour); }

// A running cart that draws nothing itself, the screen palette the identity.
void start_running_cart() {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("draw.vn", "function _update() end")});
  harness_run(2);
  // Fatal assertions need a function that returns void, which is why this helper hands nothing
  // back to the test.
  ASSERT_EQ(pstate.cart_state.machine_mode, 1);
  ASSERT_NE(pstate.cart_state.cart_program, 0);
  // With the identity palette, an index written to display 0 is expected unchanged on the back
  // page, so the tests can compare raw colour numbers.
  for (int i = 0; i < 16; i++) ASSERT_EQ(pstate.cart_state.draw_state.screen_pal[i], i);
  // Clears any message left from starting up, which would otherwise put a bar over the rows the
  // tests read.
  app.message_end_ms = 0;
  app.message[0] = '\0';
}

// The glyph pixels of text drawn at (x, y) on a blank 128 x 128 bitmap.
std::vector<uint8_t> text_mask(const char *text, int x, int y) {
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  // Drawn in colour 1 on a zero background, so the result works as a yes or no mask whatever
  // colour the real bar uses for its text.
  wexo_draw_text_ex(b, text, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, 1);
  std::vector<uint8_t> out = pixels(b);
  // The pixels were copied out beforehand, so the bitmap can go before the mask is returned.
  wexo_destroy_bitmap(b);
  return out;
}

TEST(Messages, SlideOffset) {
  struct row {
    int32_t start, end, now, h;
  };
  // The values fit a slide of 10 pixels over 200 ms at each end, (200 - t) * 10 / 200 rounded
  // down. 100 ms after the start gives 5, and 1 ms before the end gives 199 * 10 / 200 = 9. For
  // the 150 ms message at 1100, the start gives 5 and the end, 50 ms away, gives 7; the larger one
  // counts. A start time of 0 means no slide at all, even 10 ms before the end.
  const row rows[] = {{1000, 3000, 1000, 10}, {1000, 3000, 1100, 5}, {1000, 3000, 1199, 0},
                      {1000, 3000, 2801, 0},  {1000, 3000, 2900, 5}, {1000, 3000, 2999, 9},
                      {1000, 1150, 1100, 7},  {0, 3000, 1000, 0},    {0, 3000, 2990, 0}};
  for (const row &r : rows) {
    app.message_start_ms = r.start;
    app.message_end_ms = r.end;
    EXPECT_EQ(message_slide_offset(r.now), r.h) << r.start << " " << r.end << " " << r.now;
  }
}

TEST(Messages, DurationsAndReplacement) {
  set_clock(5000);
  // show_message returns the end time and adds 400 ms to the duration asked for: 5000 + 1500 + 400
  // = 6900.
  EXPECT_EQ(show_message("hi", 1500), 5000 + 1900);
  EXPECT_EQ(app.message_start_ms, 5000);
  EXPECT_EQ(app.message_colour, 15);
  show_direct_message("direct", 1400);
  // A direct message lasts exactly as long as asked, without the extra 400 ms.
  EXPECT_EQ(app.message_end_ms - app.message_start_ms, 1400);
  EXPECT_EQ(message_slide_offset(5000), 10) << "a direct message slides in too";
  // At 5500 the direct message, which ends at 6400, is still showing, so the next call replaces a
  // live message.
  set_clock(5500);
  show_message("second", 1500);
  EXPECT_STREQ(app.message, "second");
  EXPECT_EQ(message_slide_offset(5500), 10) << "a new message slides in again";
  show_volume_message(256);
  EXPECT_EQ(message_slide_offset(5500), 0) << "the volume bar shows at once";
  EXPECT_EQ(app.message_end_ms, 5500 + 1900);
  // Texts of any bytes keep to 255 characters; formats are the program's.
  std::string long_text(400, 'x');
  long_text[3] = char(0xff);
  show_message(long_text.c_str(), 10);
  // 400 bytes go in and 255 stay, and the byte 0xff among them does not end the text early.
  EXPECT_EQ(std::strlen(app.message), 255u);
  // The duration comes second, ahead of the two values for the format.
  show_message_2("%d and %d", 10, 12, -3);
  EXPECT_STREQ(app.message, "12 and -3");
  show_message_2("%s", 10, 0, 0);  // never reached by carts; stays within the buffer
  // A null text is accepted and leaves the message empty instead of keeping the previous one.
  show_message(nullptr, 10);
  EXPECT_STREQ(app.message, "");
  wexo_set_test_clock(0, 0);
}

TEST(Messages, HoverOnlyWhileNoMessage) {
  set_clock(10000);
  app.message_end_ms = 10005;  // within 10 ms: no longer counts
  app.message_hover[0] = '\0';
  // 5 ms remain, so the message counts as over and the hover text is stored.
  show_message_hover("at %d,%d", 3, 4);
  EXPECT_STREQ(app.message_hover, "at 3,4");
  // Emptied so that the next check sees whether the second call wrote anything, not what the first
  // one left.
  app.message_hover[0] = '\0';
  // 11 ms remain, just over the limit, so the message still has priority and the hover text is
  // dropped.
  app.message_end_ms = 10011;
  show_message_hover("at %d,%d", 5, 6);
  EXPECT_STREQ(app.message_hover, "");
  wexo_set_test_clock(0, 0);
}

TEST(Messages, VolumeText) {
  struct row {
    int level, cells;
  };
  // One cell stands for 32 steps of volume, rounded down: 224 / 32 = 7, while 31 does not fill
  // even the first cell.
  for (const row &r : {row{256, 8}, row{224, 7}, row{32, 1}, row{31, 0}, row{0, 0}}) {
    char text[32];
    format_volume_text(r.level, text);
    // 11 characters of label, 8 cells and 12 characters of key hint make 31, which with the
    // terminator exactly fills the buffer of 32.
    ASSERT_EQ(std::strlen(text), 31u) << r.level;
    EXPECT_EQ(std::string(text, 11), " volume:   ");
    EXPECT_EQ(std::string(text + 19), "   (ctrl-/+)");
    int solid = 0;
    for (int i = 0; i < 8; i++) {
      EXPECT_TRUE(text[11 + i] == 16 || text[11 + i] == '-') << r.level;
      if (text[11 + i] == 16) {
        // i equals the number of solid cells so far only while there has been no gap, so a solid
        // cell after a '-' fails here.
        EXPECT_EQ(i, solid) << "the solid cells come first";
        solid++;
      }
    }
    EXPECT_EQ(solid, r.cells) << r.level;
  }
}

TEST(Messages, MuteToggle) {
  struct row {
    int32_t sound, console, after;
    const char *message;
  };
  // Sound that is on goes to 0. Sound that is off returns to console_volume, or to 256 when that
  // is 0 too, so that unmuting never leaves silence.
  const row rows[] = {{256, 100, 0, "sound off (ctrl-m)"},
                      {0, 100, 100, "sound on (ctrl-m)"},
                      {0, 0, 256, "sound on (ctrl-m)"}};
  set_clock(2000);
  app.menu_state = 4;  // the options list, whose first item is the sound
  for (const row &r : rows) {
    cconfig.sound_volume = r.sound;
    // A start value that differs from 256 shows that the toggle itself sets the music volume, in
    // both directions.
    cconfig.music_volume = 10;
    app.console_volume = r.console;
    // Builds the menu with the label from before the toggle, so the label check below passes only
    // if toggle_mute builds it again.
    build_paused_menu();
    toggle_mute();
    EXPECT_EQ(cconfig.sound_volume, r.after);
    EXPECT_EQ(cconfig.music_volume, 256);
    EXPECT_STREQ(app.message, r.message);
    EXPECT_EQ(app.message_colour, 15);
    EXPECT_EQ(app.message_end_ms - app.message_start_ms, 1400);
    EXPECT_STREQ(app.menu_items[0].label, r.after ? "sound:on" : "sound:off") << "the pause menu is rebuilt";
  }
  app.menu_state = 0;
  wexo_set_test_clock(0, 0);
}

TEST(DrawHook, MessageBarPixels) {
  start_running_cart();
  fill(pstate.display_bitmap[0], 3);
  const int32_t t0 = wexo_get_time();
  show_message("hello", 1500);
  // 300 ms is past the 200 ms slide in and far from the slide out, so the bar stands at its final
  // place.
  set_clock(t0 + 300);
  vorn5_draw();
  // The mask uses the place where the bar puts its text, one pixel in from the left and one row
  // below the bar's top row, 121.
  const std::vector<uint8_t> glyphs = text_mask("hello", 1, 122);
  int glyph_pixels = 0;
  for (int y = 120; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const uint32_t p = wexo_getpixel(wexo_back_page, x, y);
      if (y == 120)
        ASSERT_EQ(p, 3u) << x << "," << y << ": row 120 untouched";
      else if (glyphs[size_t(y * 128 + x)]) {
        ASSERT_EQ(p, 15u) << x << "," << y;
        glyph_pixels++;
      } else
        ASSERT_EQ(p, 8u) << x << "," << y;
    }
  // Guards against an empty mask, with which the loop would pass on a bar without text.
  EXPECT_GT(glyph_pixels, 10);
  // The recording bitmap has the screen, not the bar.
  for (int x = 0; x < 128; x++) ASSERT_EQ(app.recording_bitmap->rows[125][x], 3) << x;
  // Hidden at the end time.
  set_clock(app.message_end_ms);
  // The end time itself no longer belongs to the message, so this draw must bring back the plain
  // screen colour in the bar's rows.
  vorn5_draw();
  for (int x = 0; x < 128; x++) ASSERT_EQ(wexo_getpixel(wexo_back_page, x, 125), 3u) << x;
  harness_stop();
}

TEST(DrawHook, DevkitBoxes) {
  start_running_cart();
  fill(pstate.display_bitmap[0], 3);
  const int32_t t0 = wexo_get_time();
  // This exact text selects the devkit box with its badge in place of the full width bar.
  show_message("devkit mouse enabled", 2000);
  set_clock(t0 + 300);
  vorn5_draw();
  const cbitmap *page = wexo_back_page;
  const cbitmap *badge = resource(226);
  ASSERT_NE(badge, nullptr);
  // Gives the badge's colour at a screen position, with its corner at (2, 112), or 0 where the
  // badge is absent or transparent. Index 0 therefore means that whatever lies below shows
  // through.
  auto badge_at = [&](int x, int y) {
    const int bx = x - 2, by = y - 112;
    return bx >= 0 && by >= 0 && bx < 15 && by < 15 && bx < badge->width && by < badge->height ? badge->rows[by][bx]
                                                                                                : 0;
  };
  const std::vector<uint8_t> glyphs = text_mask("devkit mouse enabled", 16, 121);
  for (int y = 112; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const uint32_t p = wexo_getpixel(page, x, y);
      // The outline runs from (0, 119) to (101, 127), and the filled part lies one pixel inside
      // it.
      const bool outline = (x == 0 || x == 101 || y == 119 || y == 127) && x <= 101 && y >= 119;
      const bool inside = x >= 1 && x <= 100 && y >= 120 && y <= 126;
      // The tests go from the topmost layer down: badge, outline, text, fill, then the untouched
      // screen. The badge overlaps the box, so testing the box first would expect the wrong colour
      // there.
      if (badge_at(x, y))
        ASSERT_EQ(p, uint32_t(badge_at(x, y))) << x << "," << y;
      else if (outline)
        ASSERT_EQ(p, 0u) << x << "," << y;
      else if (inside && glyphs[size_t(y * 128 + x)])
        ASSERT_EQ(p, 1u) << x << "," << y;
      else if (inside)
        ASSERT_EQ(p, 6u) << x << "," << y;
      else
        ASSERT_EQ(p, 3u) << x << "," << y;
    }
  // The keyboard box: its outline one pixel outside the fill, its right side
  // off the screen.
  show_message("devkit keyboard enabled", 2000);
  set_clock(t0 + 600);
  vorn5_draw();
  const cbitmap *keys = resource(227);
  ASSERT_NE(keys, nullptr);
  for (int x = 0; x < 128; x++) {
    // This badge starts at (109, 112), so row 119 of the screen is its row 7. Where it has a
    // visible pixel it covers the outline, and the column is left out.
    const bool under_badge = x >= 109 && x < 109 + 17 && x - 109 < keys->width && keys->rows[119 - 112][x - 109] != 0;
    if (!under_badge) EXPECT_EQ(wexo_getpixel(page, x, 119), 0u) << x;
    EXPECT_EQ(wexo_getpixel(page, x, 127), 0u) << x;
  }
  EXPECT_EQ(wexo_getpixel(page, 0, 123), 0u);
  // At the last column the fill is still visible, not the outline, which shows that the box runs
  // past the screen's edge.
  EXPECT_EQ(wexo_getpixel(page, 127, 123), 6u);
  EXPECT_EQ(wexo_getpixel(page, 5, 118), 3u);
  harness_stop();
}

TEST(DrawHook, HoverTextAndNullTargets) {
  start_running_cart();
  cbitmap *page = wexo_back_page;
  fill(page, 3);
  app.message_end_ms = 0;
  std::strcpy(app.message_hover, "hover");
  // The bar is drawn directly, because a full vorn5_draw would clear the hover text before
  // anything showed it.
  draw_message_bar(page);
  const std::vector<uint8_t> glyphs = text_mask("hover", 1, 122);
  for (int x = 0; x < 128; x++) {
    ASSERT_EQ(wexo_getpixel(page, x, 121), 8u) << x;
    ASSERT_EQ(wexo_getpixel(page, x, 120), 3u) << x;
    for (int y = 122; y < 128; y++) ASSERT_EQ(wexo_getpixel(page, x, y), glyphs[size_t(y * 128 + x)] ? 2u : 8u);
  }
  // No hover text while a message shows.
  fill(page, 3);
  show_message("msg", 1000);
  set_clock(wexo_get_time() + 300);
  std::strcpy(app.message_hover, "hover");
  draw_message_bar(page);
  EXPECT_EQ(wexo_getpixel(page, 60, 124), 8u);
  // If both texts had the same mask, the loop below could not tell which of them was drawn.
  EXPECT_NE(text_mask("msg", 1, 122), text_mask("hover", 1, 122));
  for (int y = 122; y < 128; y++)
    for (int x = 0; x < 128; x++)
      ASSERT_EQ(wexo_getpixel(page, x, y), text_mask("msg", 1, 122)[size_t(y * 128 + x)] ? 15u : 8u);
  // The draw clears the hover text first.
  vorn5_draw();
  EXPECT_EQ(app.message_hover[0], 0);
  // A null target must be accepted without a crash.
  draw_message_bar(nullptr);
  // A negative frame count falls back to the first disk icon instead of an item below 212.
  EXPECT_EQ(disk_icon_item(-7, false), 212);
  harness_stop();
}

TEST(DrawHook, StoppedBar) {
  harness_fresh_home();
  harness_start({"-x", harness_cart_file("stopbar.vn", "stop()")});
  harness_run(2);
  // The bar needs a cart that has ended, with no overlay open; stop() brings the machine to that
  // state.
  ASSERT_EQ(pstate.cart_state.machine_mode, 0);
  ASSERT_EQ(pstate.overlay, 0);
  fill(pstate.display_bitmap[0], 3);
  vorn5_draw();
  // Unlike the message bar, this one is drawn into display 0 itself: a line of colour 0 at row
  // 120, then colour 6 with text in colour 1. That is why the presented display equals display 0
  // below.
  const cbitmap *d0 = pstate.display_bitmap[0];
  const std::vector<uint8_t> glyphs = text_mask(" stopped. press button to exit", 1, 122);
  int text = 0;
  for (int x = 0; x < 128; x++) {
    ASSERT_EQ(d0->rows[119][x], 3) << x;
    ASSERT_EQ(d0->rows[120][x], 0) << x;
    for (int y = 121; y < 128; y++) {
      const bool g = glyphs[size_t(y * 128 + x)] != 0;
      ASSERT_EQ(d0->rows[y][x], g ? 1 : 6) << x << "," << y;
      text += g;
    }
  }
  EXPECT_GT(text, 20);
  // The presented display and the back page show it.
  EXPECT_EQ(wexo_getpixel(wexo_back_page, 64, 120), 0u);
  EXPECT_EQ(pixels(pstate.output_bitmap), pixels(d0));
  harness_stop();
}

TEST(DrawHook, HalfDrawnFramesNeverShow) {
  start_running_cart();
  fill(pstate.display_bitmap[0], 4);
  vorn5_draw();
  const std::vector<uint8_t> shown = pixels(pstate.output_bitmap);
  ASSERT_EQ(shown[0], 4);
  // Each pass sets one of the three conditions alone, so each must hold back the new frame without
  // help from the others.
  for (int which = 0; which < 3; which++) {
    pstate.frame_started = which == 0;
    pstate.cart_state.disk_wait_frames = which == 1 ? 5 : 0;
    app.menu_item_chosen = which == 2;
    // A new colour each pass, 9, 10 and 11, makes a leaked frame visible. The last one, 11, is
    // what appears once all three conditions are cleared.
    fill(pstate.display_bitmap[0], uint8_t(9 + which));
    vorn5_draw();
    EXPECT_EQ(pixels(pstate.output_bitmap), shown) << which;
  }
  pstate.frame_started = 0;
  pstate.cart_state.disk_wait_frames = 0;
  app.menu_item_chosen = 0;
  vorn5_draw();
  EXPECT_EQ(pstate.output_bitmap->rows[64][64], 11);
  // A pending command: the draw stops before the page; it keeps the last
  // draw's bytes.
  const std::vector<uint8_t> page = pixels(wexo_back_page);
  fill(pstate.display_bitmap[0], 2);
  show_message("pending", 1000);
  pstate.cart_state.pending_command = 2;
  std::strcpy(app.message_hover, "x");
  vorn5_draw();
  EXPECT_EQ(pixels(wexo_back_page), page);
  EXPECT_EQ(app.message_hover[0], 0);
  EXPECT_GE(app.draw_ms, 0);
  EXPECT_LT(app.draw_ms, 1000) << "the duration, not the start time";
  pstate.cart_state.pending_command = 0;
  harness_stop();
}

TEST(DrawHook, DiskAndDownloadIcons) {
  start_running_cart();
  fill(pstate.display_bitmap[0], 0);
  pstate.frame_started = 0;
  // An icon stays for two counts, so 0 and 1 share one and 2 takes the next. 30 and 31 wrap round
  // the 12 disk icons but reach the last of the 16 failure icons.
  for (int32_t n : {0, 1, 2, 7, 30, 31}) {
    for (bool failed : {false, true}) {
      pstate.cart_state.disk_wait_frames = 5;
      pstate.icon_frame_count = n;
      if (failed)
        show_message("download failed", 2000);
      else
        app.message_end_ms = 0, app.message[0] = '\0';
      vorn5_draw();
      // For n = 30 the half is 15: a failed download shows 229 + 15 = 244, and the disk wraps to
      // 212 + 15 % 12 = 215.
      const int item = failed ? 229 + (n / 2) % 16 : 212 + (n / 2) % 12;
      EXPECT_EQ(disk_icon_item(n, failed), item);
      const cbitmap *icon = resource(item);
      ASSERT_NE(icon, nullptr);
      int drawn = 0;
      for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
          const uint8_t want = icon->rows[y][x];
          // Index 0 is transparent in the icon, so the screen there is not part of the check.
          if (want == 0) continue;
          // The icon sits at (3, 3) and, unlike the message bar, is part of the recording.
          ASSERT_EQ(app.recording_bitmap->rows[3 + y][3 + x], want) << item << " " << x << "," << y;
          drawn++;
        }
      EXPECT_GT(drawn, 0) << item;
    }
  }
  // The reload timer alone: from 141 up; not below, nor when stopped.
  pstate.cart_state.disk_wait_frames = 0;
  app.message_end_ms = 0;
  app.message[0] = '\0';
  pstate.icon_frame_count = 0;
  const cbitmap *icon = resource(212);
  int x = 0, y = 0;
  // Finds the first visible pixel of the icon in reading order. The loop has no other end, and
  // relies on the pass above with n = 0, which showed that item 212 has visible pixels.
  while (icon->rows[y][x] == 0)
    if (++x == 12) x = 0, y++;
  for (int32_t timer : {150, 141, 140}) {
    pstate.cart_state.reload_timer = timer;
    vorn5_draw();
    EXPECT_EQ(wexo_getpixel(wexo_back_page, 3 + x, 3 + y), timer >= 141 ? icon->rows[y][x] : 0u) << timer;
  }
  harness_stop();
}

TEST(DrawHook, FifthCallTimeForTheBootRate) {
  harness_fresh_home();
  harness_start({});
  set_clock(777);
  // Five draws leave the time at 0. It is taken by the next call, once five are complete, so the
  // value is 900 and not 777.
  for (int i = 0; i < 5; i++) vorn5_draw();
  EXPECT_EQ(draw_fifth_call_ms, 0);
  set_clock(900);
  vorn5_draw();
  EXPECT_EQ(draw_call_count, 6);
  EXPECT_EQ(draw_fifth_call_ms, 900);
  harness_stop();
}

}  // namespace
