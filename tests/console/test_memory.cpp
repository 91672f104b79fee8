// Byte access to console memory: the address routing and its codecs, the
// registers, the peek operators, the display selection and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "machine_fixture.h"
#include "vorn5_fixmath.h"
#include "vorn5_gpio.h"

namespace {

using MemoryTest = MachineTest;

// Writes single bytes through poke or vorn5_poke, then checks both the decoded store behind the
// address (bitmap, field, register or mirror) and the byte that reads back. The tests on
// MemoryTest need a running machine and reach it through pstate, app and the fixture's accessors.
// The MemoryNoMachine tests pass a null machine and work on a bare cart image. Simple one-store
// cases sit in a table of pokes and checks, while behaviour that depends on earlier state, such as
// the reset or the display selection, has its own test. The stores are shared, so the order of
// pokes within a test matters.
struct PokeCase {
  const char *name;
  // Address and value pairs, applied in this order; the music flag case writes the same address
  // twice and expects the second value to win.
  std::vector<std::pair<int, int>> pokes;
  std::function<void(MemoryTest &)> check;
};

TEST_F(MemoryTest, WritesReachTheirStores) {
  const PokeCase cases[] = {
      {"shared region", {{0x1000, 0x3a}},
       [](MemoryTest &t) {
         // Sheet rows take 64 bytes at two pixels a byte, low nibble first, so 0x1000 is row 64
         // and 0x3a gives 10, then 3. The same byte is also map row 32, since map rows take 128
         // bytes from 0x2000 and rows 32 on lie at 0x1000.
         EXPECT_EQ(wexo_getpixel(t.cart()->sprite_sheet, 0, 64), 10u);
         EXPECT_EQ(wexo_getpixel(t.cart()->sprite_sheet, 1, 64), 3u);
         EXPECT_EQ(wexo_getpixel(t.cart()->map_bitmap, 0, 32), 0x3au);
         EXPECT_EQ(t.peek(0x1000), 0x3a);
       }},
      {"map row 0", {{0x2085, 0xc7}},
       [](MemoryTest &t) {
         // 0x85 is 133, one row of 128 cells plus 5, hence cell (5, 1).
         EXPECT_EQ(wexo_getpixel(t.cart()->map_bitmap, 5, 1), 0xc7u);
         EXPECT_EQ(t.peek(0x2085), 0xc7);
       }},
      {"camera high byte sign-extends", {{0x5f28, 0x10}, {0x5f29, 0xff}},
       [](MemoryTest &t) {
         // The two bytes form 0xff10, which is -240 as a signed 16-bit value.
         EXPECT_EQ(t.ds().camera_x, -240);
         EXPECT_EQ(t.peek(0x5f28), 0x10);
         EXPECT_EQ(t.peek(0x5f29), 0xff);
       }},
      {"camera low byte keeps the sign", {{0x5f2b, 0x80}, {0x5f2a, 0x01}},
       [](MemoryTest &t) { EXPECT_EQ(t.ds().camera_y, -32767); }},
      {"line start", {{0x5f3c, 0x34}, {0x5f3d, 0x12}, {0x5f3f, 0xfe}},
       [](MemoryTest &t) {
         EXPECT_EQ(t.ds().line_x, 0x1234);
         // Only the high byte is poked, so the low byte stays 0 and 0xfe00 reads as -512.
         EXPECT_EQ(t.ds().line_y, -512);
       }},
      {"music stop flag", {{0x3102, 0x80}},
       [](MemoryTest &t) {
         // 0x3102 is channel 2 of pattern 0. Bit 7 of the byte becomes bit 2 of pattern_flags,
         // which is 4, and the remaining bits go to the channel's sfx.
         EXPECT_EQ(t.cart()->pattern_flags[0].load(), 4);
         EXPECT_EQ(t.cart()->music[0].sfx[2].load(), 0);
         EXPECT_EQ(t.cart()->music[0].sfx[1].load(), 0x42);  // neighbours untouched
         EXPECT_EQ(t.peek(0x3102), 0x80);
       }},
      {"music flag cleared again", {{0x3105, 0xff}, {0x3105, 0x13}},
       [](MemoryTest &t) {
         // The first poke sets the flag of channel 1 and the second, with bit 7 clear, must remove
         // it again.
         EXPECT_EQ(t.cart()->pattern_flags[1].load(), 0);
         EXPECT_EQ(t.cart()->music[1].sfx[1].load(), 0x13);
       }},
      {"odd sfx byte sets waveform bit 2 only", {{0x3200 + 68 + 6, 0xc5}, {0x3200 + 68 + 7, 0x01}},
       [](MemoryTest &t) {
         // A record takes 68 bytes and a note two, so offset 68 + 6 is note 3 of sfx 1. 0xc5 holds
         // pitch 5 in its low six bits and waveform bits 0-1 above them (3); bit 0 of the odd byte
         // adds 4, giving 7.
         const sfx_note &n = t.cart()->sfx[1].notes[3];
         EXPECT_EQ(n.pitch.load(), 5);
         EXPECT_EQ(n.waveform.load(), 7);
         EXPECT_EQ(n.volume.load(), 0);
         EXPECT_EQ(n.custom.load(), 0);
         EXPECT_EQ(t.peek(0x3200 + 68 + 6), 0xc5);
         EXPECT_EQ(t.peek(0x3200 + 68 + 7), 0x01);
       }},
      {"odd sfx byte fields", {{0x3201, 0xdb}},
       [](MemoryTest &t) {
         // 0xdb is 1101 1011 in binary: bit 0 is waveform bit 2 (4), bits 1-3 the volume (5), bits
         // 4-6 the effect (5) and bit 7 the custom flag, kept in place as 0x80.
         const sfx_note &n = t.cart()->sfx[0].notes[0];
         EXPECT_EQ(n.waveform.load(), 4);
         EXPECT_EQ(n.volume.load(), 5);
         EXPECT_EQ(n.effect.load(), 5);
         EXPECT_EQ(n.custom.load(), 0x80);
       }},
      {"sfx trailer", {{0x3200 + 64, 0x0b}, {0x3200 + 65, 0x20}, {0x3200 + 66, 3}, {0x3200 + 67, 9}},
       [](MemoryTest &t) {
         const sfx_record &s = t.cart()->sfx[0];
         // Bit 0 of 0x0b goes to editor_mode and the rest, 0x0a, to filter_bits; the read has to
         // join them again.
         EXPECT_EQ(s.filter_bits.load(), 0x0a);
         EXPECT_EQ(s.editor_mode.load(), 1);
         EXPECT_EQ(s.speed.load(), 0x20);
         EXPECT_EQ(s.loop_start.load(), 3);
         EXPECT_EQ(s.loop_end.load(), 9);
         EXPECT_EQ(t.peek(0x3200 + 64), 0x0b);
       }},
      {"sprite flag", {{0x30ff, 0x81}},
       [](MemoryTest &t) {
         EXPECT_EQ(t.cart()->sprite_flags[255], 0x81);
         EXPECT_EQ(t.peek(0x30ff), 0x81);
       }},
      {"unchanged cart-save word stays clean", {{0x5e00, 0}},
       [](MemoryTest &t) { EXPECT_EQ(t.cs().cartdata_dirty, 0); }},
      {"changed cart-save word is dirty", {{0x5e05, 0x12}, {0x5e07, 0x80}},
       [](MemoryTest &t) {
         // 0x5e05 and 0x5e07 are bytes 1 and 3 of the little-endian word at 0x5e04, so 0x12 lands
         // at bit 8 and 0x80 at bit 24.
         EXPECT_EQ(t.cs().cartdata_words[1], int32_t(0x80001200u));
         EXPECT_EQ(t.cs().cartdata_dirty, 1);
         EXPECT_EQ(t.peek(0x5e05), 0x12);
       }},
      {"upper memory", {{0x8000, 0x9d}, {0xffff, 7}},
       [](MemoryTest &t) {
         EXPECT_EQ(t.peek(0x8000), 0x9d);
         EXPECT_EQ(t.peek(0xffff), 7);
       }},
      {"addresses and values wrap", {{0x18000 + 3, 0x1ff}},
       [](MemoryTest &t) { EXPECT_EQ(t.peek(0x8003), 0xff); }},
      {"screen pixels", {{0x6001, 0x21}},
       [](MemoryTest &t) {
         EXPECT_EQ(wexo_getpixel(pstate.screen_bitmap, 2, 0), 1u);
         EXPECT_EQ(wexo_getpixel(pstate.screen_bitmap, 3, 0), 2u);
         EXPECT_EQ(t.peek(0x6001), 0x21);
       }},
      {"gpio pin", {{0x5f85, 9}}, [](MemoryTest &) { EXPECT_EQ(gpio_read(5), 9); }},
      {"fill pattern bytes", {{0x5f31, 0x34}, {0x5f32, 0x12}, {0x5f33, 0x05}},
       [](MemoryTest &t) {
         // The lowest address holds the lowest byte: 0x34, 0x12 and 0x05 make 0x051234.
         EXPECT_EQ(t.ds().fill_pattern, 0x051234);
         EXPECT_EQ(t.peek(0x5f32), 0x12);
       }},
      {"bitplanes", {{0x5f5e, 0x3c}},
       [](MemoryTest &t) {
         // The low nibble of 0x3c is the write mask and the high nibble the read mask.
         EXPECT_EQ(t.ds().bitplane_write_mask, 0xc);
         EXPECT_EQ(t.ds().bitplane_read_mask, 3);
         EXPECT_EQ(t.peek(0x5f5e), 0x3c);
       }},
      {"colour pattern flag reads the mirror", {{0x5f34, 7}},
       [](MemoryTest &t) {
         EXPECT_EQ(t.ds().colour_fillp_flag, 7);
         EXPECT_EQ(t.peek(0x5f34), 7);
       }},
      {"clip clamps to the screen", {{0x5f20, 0x10}, {0x5f22, 0xc8}, {0x5f23, 0x40}},
       [](MemoryTest &) {
         const cbitmap *s = pstate.screen_bitmap;
         EXPECT_EQ(s->clip_left, 16);
         // 0xc8 is 200, past the 128-pixel screen, so it is cut to 128; the bottom edge of 64 fits
         // and stays.
         EXPECT_EQ(s->clip_right, 128);
         EXPECT_EQ(s->clip_bottom, 64);
       }},
      {"audio registers", {{0x5f42, 0x31}},
       [](MemoryTest &t) {
         EXPECT_EQ(t.cs().audio_registers[2].load(), 0x31);
         EXPECT_EQ(t.peek(0x5f42), 0x31);
       }},
  };
  for (const PokeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a rebuilt machine. Otherwise pokes of an earlier case could upset checks that
    // rely on initial values, such as the untouched 0x42 or the clean cartdata_dirty.
    machine_test_teardown();
    machine_test_setup();
    for (const auto &p : c.pokes) poke(p.first, p.second);
    c.check(*this);
  }
}

TEST_F(MemoryTest, ResetGlitchDropsUserDataWritesOnly) {
  // While the counter is set, writes to 0x4300 and 0x5e00 are lost, but those to cart data at
  // 0x3000 and to upper memory still land.
  pstate.reset_glitch_counter = 1;
  poke(0x4300, 1);
  poke(0x5e00, 1);
  poke(0x3000, 1);
  poke(0x8000, 1);
  EXPECT_EQ(peek(0x4300), 0);
  EXPECT_EQ(peek(0x5e00), 0);
  EXPECT_EQ(cart()->sprite_flags[0], 1);
  EXPECT_EQ(peek(0x8000), 1);
}

TEST_F(MemoryTest, ButtonBytes) {
  poke(0x5f4d, 0xc0);  // buttons 0-5 of player 1 cleared, bits 6-7 kept in the mirror
  cs().button_state.btn_current[1][1] = 1;
  cs().button_state.btn_current[1][6] = 1;  // button 6 never shows here
  // The mirror gives 0xc0 and the pressed button 1 adds 0x02.
  EXPECT_EQ(peek(0x5f4d), 0xc2);
  // 0x05 has bits 0 and 2 set, so buttons 0 and 2 of player 0 go down and button 1 stays up.
  poke(0x5f4c, 0x05);
  EXPECT_EQ(cs().button_state.btn_current[0][0], 1);
  EXPECT_EQ(cs().button_state.btn_current[0][1], 0);
  EXPECT_EQ(cs().button_state.btn_current[0][2], 1);
  // 0x5f50-0x5f53 (players 4-7) are mirror only on writes.
  poke(0x5f51, 0x3f);
  EXPECT_EQ(cs().button_state.btn_current[5][0], 0);
  // The read takes bits 0-5 from the button state, which the poke left alone, so the 0x3f in the
  // mirror does not show.
  EXPECT_EQ(peek(0x5f51), 0);
}

TEST_F(MemoryTest, ExtendedScreenColourStartsTheGlitch) {
  // Starting from 0 makes a started deadline visible: 0x7f leaves it alone, while 0x8e, with bit 7
  // set, starts it.
  app.extpal_deadline_ms = 0;
  poke(0x5f10, 0x7f);
  EXPECT_EQ(app.extpal_deadline_ms, 0);
  poke(0x5f1f, 0x8e);
  EXPECT_NE(app.extpal_deadline_ms, 0);
  EXPECT_EQ(ds().screen_pal[15], 0x8e);
}

TEST_F(MemoryTest, ResetRuntimeState) {
  // Fills the whole register page with a value that is none of the defaults, so the values
  // expected below can only come from the reset.
  for (int a = 0x5f00; a < 0x5f80; a++) poke(a, 0xa5);
  poke(0x5f56, 0x80);
  // The cursor, 0x5f37 and the generator state must survive the reset. They are set after the
  // fill, because its pokes reach the register page, including the generator bytes at 0x5f44.
  ds().cursor_y = 77;
  poke(0x5f37, 0x5a);
  vn_m_high = 0x11223344;
  vn_m_low = 0x55667788;
  pstate.ticks = 99;
  cs().gc_strikes = 70;
  cs().fps_strikes = 3;
  pstate.key_count = 4;
  std::strcpy(pstate.assert_message, "boom");
  app.download_state = 2;

  reset_runtime_state();

  // The first palette maps each colour to itself, with 0x10 added on entry 0 only.
  const int want[16] = {0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const int secondary[16] = {0, 1, 0x12, 0x13, 0x24, 0x15, 0xd6, 0x67, 0x48, 0x49, 0x9a, 0x3b, 0xdc, 0x5d, 0x8e, 0xef};
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(peek(0x5f00 + i), want[i]) << i;
    EXPECT_EQ(peek(0x5f10 + i), i) << i;
    EXPECT_EQ(peek(0x5f60 + i), secondary[i]) << i;
  }
  const std::pair<int, int> bytes[] = {{0x5f20, 0},    {0x5f21, 0},    {0x5f22, 0x80}, {0x5f23, 0x80},
                                       {0x5f25, 6},    {0x5f26, 0},    {0x5f2c, 0},    {0x5f4c, 0},
                                       {0x5f40, 0},    {0x5f54, 0},    {0x5f55, 0x60}, {0x5f56, 0x20},
                                       {0x5f57, 0x80}, {0x5f5e, 0xff}, {0x5f37, 0x5a}, {0x5f36, 0}};
  for (const auto &b : bytes) EXPECT_EQ(peek(b.first), b.second) << std::hex << b.first;
  // The decoded registers' mirror bytes are 0; their reads come from the fields.
  const int decoded[] = {0x5f00, 0x5f0f, 0x5f22, 0x5f25, 0x5f5e, 0x5f60, 0x5f6f};
  for (int a : decoded) EXPECT_EQ(cs().ram_mirror[a], 0) << std::hex << a;
  EXPECT_EQ(ds().cursor_y, 77);
  EXPECT_EQ(vn_m_high, 0x11223344u);
  EXPECT_EQ(vn_m_low, 0x55667788u);
  EXPECT_EQ(ds().print_line_h, 6);
  EXPECT_EQ(map_w, 128);
  // 64 rows of 128 cells: 32 rows from 0x2000 up to 0x3000, then 32 more in the region shared with
  // the sprites at 0x1000.
  EXPECT_EQ(map_h, 64);
  EXPECT_EQ(map_addr, 0x2000);
  EXPECT_EQ(pstate.ticks, 0);
  EXPECT_EQ(cs().gc_strikes, 0);
  EXPECT_EQ(cs().fps_strikes, 0);
  EXPECT_EQ(pstate.key_count, 0);
  EXPECT_STREQ(pstate.assert_message, "");
  EXPECT_EQ(app.download_state, 0);
  for (int p = 0; p < 4; p++) {
    for (int b = 0; b < 6; b++) EXPECT_EQ(cs().button_state.btn_current[p][b], 0);
  }
  EXPECT_EQ(pstate.screen_bitmap, pstate.display_bitmap[0]);
  EXPECT_EQ(cart()->sheet_bitmap, cart()->sprite_sheet);
}

TEST_F(MemoryTest, ResetKeepsTheDownloadUnderAnOverlay) {
  app.download_state = 2;
  // With an overlay set, the reset leaves download_state alone; in the test above the same call
  // clears it from 2 to 0.
  pstate.overlay = 2;
  reset_runtime_state();
  EXPECT_EQ(app.download_state, 2);
}

TEST_F(MemoryTest, GeneratorBytes) {
  vorn5_srand(0x10000);
  const int want[8] = {0x7c, 0x51, 0xcd, 0x06, 0xea, 0x0d, 0xfb, 0x88};
  for (int i = 0; i < 8; i++) EXPECT_EQ(peek(0x5f44 + i), want[i]) << i;
  const uint32_t high = vn_m_high, low = vn_m_low;
  // 0x5f47 is the top byte of vn_m_high, so clearing it must leave the other 24 bits and the whole
  // of vn_m_low as they were.
  poke(0x5f47, 0);
  EXPECT_EQ(vn_m_high, high & 0x00ffffffu);
  EXPECT_EQ(vn_m_low, low);
}

TEST_F(MemoryTest, PeekOperators) {
  poke(0x8000, 0xff);
  poke(0x8001, 0xff);
  // Addresses and results are 16.16 fixed point: 0x80000000 means address 0x8000, and the 16-bit
  // value read fills the integer half. The one-byte form gives 255, or 0x00ff0000.
  EXPECT_EQ(uint32_t(vorn5_peek_2(0x80000000)), 0xffff0000u);
  EXPECT_EQ(uint32_t(vorn5_peek_1(0x80000000)), 0x00ff0000u);
  const int bytes[4] = {0x78, 0x56, 0x34, 0x12};
  for (int i = 0; i < 4; i++) poke(0x9000 + i, bytes[i]);
  // Four bytes fill the fraction as well: the first two, 0x78 and 0x56, become the low half
  // 0x5678.
  EXPECT_EQ(uint32_t(vorn5_peek_4(0x90000000)), 0x12345678u);
  EXPECT_EQ(uint32_t(vorn5_peek_4(0x9000ffff)), 0x12345678u);  // the fraction is dropped
  // Addresses wrap at 16 bits.
  poke(0xffff, 0x01);
  poke(0x0000, 0x80);
  // The low byte comes from 0xffff and the high byte from 0x0000, giving 0x8001 in the integer
  // half.
  EXPECT_EQ(uint32_t(vorn5_peek_2(fx_from_int(0xffff))), 0x80010000u);
  EXPECT_EQ(uint32_t(vorn5_peek_1(fx_from_int(-1))), 0x00010000u);
}

TEST_F(MemoryTest, DisplaySelection) {
  // The screen on the cart's own sheet: drawing changes the sprites.
  poke(0x5f55, 0);
  ASSERT_EQ(pstate.screen_bitmap, cart()->sprite_sheet);
  wexo_putpixel(pstate.screen_bitmap, 4, 0, 9);
  // Pixel 4 of row 0 is the low nibble of byte 2. Both 0x0002 and 0x6002 now lead to this one
  // bitmap, so both read 9.
  EXPECT_EQ(peek(0x0002), 9);
  EXPECT_EQ(peek(0x6002), 9);
  // The sheet on the display: sprite memory writes go to display 0.
  poke(0x5f55, 0x60);
  // The screen went back to display 0 just before, so 0x6000 and sprite memory now share that
  // bitmap.
  poke(0x5f54, 0x60);
  ASSERT_EQ(cart()->sheet_bitmap, pstate.display_bitmap[0]);
  poke(0x0000, 0x5b);
  EXPECT_EQ(peek(0x6000), 0x5b);
  // The cart's own sheet is detached while the display stands in for it, so the poke must not
  // reach it.
  EXPECT_EQ(wexo_getpixel(cart()->sprite_sheet, 0, 0), 0u);
  // Display indices clamp to 0-3.
  set_draw_display(9);
  EXPECT_EQ(pstate.display_index, 3);
  EXPECT_EQ(pstate.screen_bitmap, pstate.display_bitmap[3]);
  set_draw_display(-2);
  EXPECT_EQ(pstate.display_index, 0);
}

TEST_F(MemoryTest, NumberOfDisplays) {
  // The back page is global, so it is put back at the end, before the test bitmap is destroyed; no
  // later code then sees a freed page.
  cbitmap *saved = wexo_back_page;
  wexo_back_page = nullptr;
  EXPECT_EQ(get_number_of_displays(), 1);
  // 384 by 256 holds 3 by 2 screens of 128 by 128, which is 6.
  cbitmap *wide = wexo_create_bitmap(384, 256, 8);
  wexo_back_page = wide;
  EXPECT_EQ(get_number_of_displays(), 4);  // 6 capped
  app.tv_frame = 1;
  EXPECT_EQ(get_number_of_displays(), 1);
  app.tv_frame = 0;
  wexo_back_page = saved;
  wexo_destroy_bitmap(wide);
}

TEST(MemoryNoMachine, CartImageRoundTrip) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  ASSERT_NE(c, nullptr);
  // A new record's sound defaults.
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x3241), 1);
  // The byte at offset 65 of a record is its speed. 0x3241 belongs to sfx 0, which starts at 1;
  // 0x3285 and 0x42fd belong to sfx 1 and 63, which start at 16.
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x3285), 16);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x42ff - 2), 16);
  for (int p = 0; p < 64; p++) {
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(vorn5_peek(nullptr, c, 0x3100 + 4 * p + ch), 0x41 + ch);
  }

  std::mt19937 rng(22);
  std::vector<uint8_t> image(0x4300);
  for (uint8_t &b : image) b = uint8_t(rng());
  // The whole image is written before anything is read, so a poke that spoils another address
  // shows up in the second loop.
  for (int a = 0; a < 0x4300; a++) vorn5_poke(nullptr, c, a, image[size_t(a)]);
  for (int a = 0; a < 0x4300; a++) ASSERT_EQ(vorn5_peek(nullptr, c, a), image[size_t(a)]) << std::hex << a;
  // Map rows 32-63 as the pokes left them. Syncing from the sheet must change nothing, which
  // proves that each poke kept both copies equal.
  std::vector<uint8_t> shared(c->map_bitmap->pixels + 0x1000, c->map_bitmap->pixels + 0x2000);
  sync_shared_gfx_to_map(c);
  EXPECT_EQ(std::vector<uint8_t>(c->map_bitmap->pixels + 0x1000, c->map_bitmap->pixels + 0x2000), shared);
  // Nothing beyond the image: writes are ignored and reads give 0.
  vorn5_poke(nullptr, c, 0x4300, 5);
  vorn5_poke(nullptr, c, 0x5f25, 5);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x4300), 0);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x8000), 0);
  // No cart at all reads 0 and writes nothing.
  vorn5_poke(nullptr, nullptr, 0x1000, 5);
  EXPECT_EQ(vorn5_peek(nullptr, nullptr, 0x1000), 0);
  wexo_destroy_vorn5_cart(c);
}

TEST(MemoryNoMachine, SharedRegionSyncBothWays) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  ASSERT_NE(c, nullptr);
  // Map cell (3, 33) is RAM 0x1083: sprite row 66, pixels 6 and 7.
  c->map_bitmap->rows[33][3] = 0x9e;
  sync_shared_map_to_gfx(c);
  EXPECT_EQ(c->sprite_sheet->rows[66][6], 0xe);
  EXPECT_EQ(c->sprite_sheet->rows[66][7], 0x9);
  // Clears the cell so that the sync back has to rebuild it from the two pixels: 0xe as the low
  // nibble and 0x9 as the high one.
  c->map_bitmap->rows[33][3] = 0;
  sync_shared_gfx_to_map(c);
  EXPECT_EQ(c->map_bitmap->rows[33][3], 0x9e);
  wexo_destroy_vorn5_cart(c);
}

}  // namespace
