// The performance history and its overlay, the CPU spinner, the audio moment
// cache, the print scroll and the prompt functions, on a running cart of the
// in-process harness; the back page and test bitmaps read by palette index.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness/player_harness.h"
#include "running_cart.h"
#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_frontend.h"
#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "wexo.h"

namespace {

cbitmap *blank_page(uint8_t colour) {
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  wexo_rectfill(b, 0, 0, 127, 127, colour);
  return b;
}

uint32_t px(const cbitmap *b, int x, int y) { return b->rows[y][x]; }

// The glyph pixels of text drawn at (x, y).
std::vector<std::pair<int, int>> glyph_pixels(const char *text, int x, int y) {
  cbitmap *b = blank_page(0);
  wexo_draw_text_ex(b, text, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, 1);
  std::vector<std::pair<int, int>> out;
  for (int yy = 0; yy < 128; yy++)
    for (int xx = 0; xx < 128; xx++)
      if (b->rows[yy][xx]) out.push_back({xx, yy});
  wexo_destroy_bitmap(b);
  return out;
}

TEST(PerfHistory, FrameCapacity) {
  pstate.cart_state.target_fps = 30;
  EXPECT_EQ(cycles_2_frame_capacity(279620), 65536);
  EXPECT_EQ(cycles_2_frame_capacity(139810), 32768);
  EXPECT_EQ(cycles_2_frame_capacity(40000), 9375) << "past 32 bits in the product";
  pstate.cart_state.target_fps = 0;
  EXPECT_EQ(cycles_2_frame_capacity(279620), 65536) << "target 0 counts as 30";
  pstate.cart_state.target_fps = 60;
  EXPECT_EQ(cycles_2_frame_capacity(139810), 65536);
  // Any count: no overflow, saturated.
  EXPECT_EQ(cycles_2_frame_capacity(INT64_MAX), INT32_MAX);
  EXPECT_EQ(cycles_2_frame_capacity(INT64_MIN), INT32_MIN);
  EXPECT_EQ(cycles_2_frame_capacity(-139810), -65536);
  pstate.cart_state.target_fps = 30;
}

TEST(PerfHistory, RingWrapsAndClearsTheNextEntry) {
  start_cart("ring.vn", "function _update() end\nfunction _draw() end");
  app.perf_index = 62;
  app.halve_request = 0;
  record_resource_data();
  EXPECT_EQ(app.perf_index, 63);
  app.perf_history[63].words[4] = 5;  // counted by the update hook
  app.perf_history[0].words[3] = 99;
  record_resource_data();
  EXPECT_EQ(app.perf_index, 0);
  EXPECT_EQ(app.perf_history[63].words[4], 5) << "the skipped count stays";
  EXPECT_EQ(app.perf_history[63].words[3], 6);
  EXPECT_EQ(app.perf_history[63].words[5], app.clock_accumulator);
  for (int32_t w : app.perf_history[0].words) EXPECT_EQ(w, 0);
  // Colour codes: the overrun flag, a lowered rate, else 6.
  app.halve_request = 1;
  record_resource_data();
  EXPECT_EQ(app.perf_history[0].words[3], 7);
  app.halve_request = 0;
  pstate.cart_state.current_fps = 15;
  record_resource_data();
  EXPECT_EQ(app.perf_history[1].words[3], 14);
  pstate.cart_state.current_fps = 30;
  // An index out of range is clamped, never used as it stands.
  app.perf_index = 1000;
  record_resource_data();
  EXPECT_EQ(app.perf_index, 0);
  app.perf_index = -5;
  record_resource_data();
  EXPECT_EQ(app.perf_index, 1);
  harness_stop();
}

TEST(PerfOverlay, DrawnAfterCtrlP) {
  start_cart("overlay.vn", "function _update() end\nfunction _draw() end");
  harness.input.held[224] = 1;
  harness.typed.push_back('p');
  harness_pass();
  harness.input.held[224] = 0;
  ASSERT_EQ(app.perf_overlay_visible, 1);
  harness_run(70);  // the whole ring sampled
  const cbitmap *page = wexo_back_page;
  // The frame in colour 0.
  for (int x = 59; x <= 124; x++) {
    EXPECT_EQ(px(page, x, 3), 0u) << x;
    EXPECT_EQ(px(page, x, 27), 0u) << x;
  }
  for (int y = 3; y <= 27; y++) EXPECT_EQ(px(page, 59, y), 0u) << y;
  const auto text = glyph_pixels("30/30 0.00 0.00", 63, 20);
  ASSERT_FALSE(text.empty());
  for (auto [x, y] : text) EXPECT_EQ(px(page, x, y), 13u) << x << "," << y;
  // Halved: the text in colour 8.
  pstate.cart_state.current_fps = 15;
  cbitmap *b = blank_page(7);
  draw_resource_data(b);
  const std::string halved = "15/30 " + std::string("0.00 0.00");
  for (auto [x, y] : glyph_pixels(halved.c_str(), 63, 20)) EXPECT_EQ(px(b, x, y), 8u) << x << "," << y;
  pstate.cart_state.current_fps = 30;
  wexo_destroy_bitmap(b);
  app.perf_overlay_visible = 0;
  harness_stop();
}

TEST(PerfOverlay, GraphColumns) {
  start_cart("graph.vn", "function _update() end");
  for (vorn5_perf_sample &e : app.perf_history) e = vorn5_perf_sample{};
  app.perf_index = 10;
  // Column 60: the entry being filled.
  struct row {
    int32_t cpu, y;
  };
  for (const row &r : {row{0, 19}, row{0x6000, 15}, row{0x18000, 4}, row{-5, 19}, row{INT32_MAX, 4}}) {
    app.perf_history[10] = vorn5_perf_sample{};
    app.perf_history[10].words[1] = r.cpu;
    app.perf_history[10].words[3] = 14;
    cbitmap *b = blank_page(9);
    draw_resource_data(b);
    EXPECT_EQ(px(b, 60, r.y), 14u) << r.cpu;
    wexo_destroy_bitmap(b);
  }
  // Code 0 draws colour 1; the skipped dot above row 19 in colour 2.
  app.perf_history[10] = vorn5_perf_sample{};
  app.perf_history[10].words[1] = 0x6000;
  app.perf_history[10].words[4] = 3;
  cbitmap *b = blank_page(9);
  draw_resource_data(b);
  EXPECT_EQ(px(b, 60, 15), 1u);
  EXPECT_EQ(px(b, 60, 16), 2u);
  wexo_destroy_bitmap(b);
  // Column 123 is the newest sample (index 9), with its clock dot: colour 8
  // above 0x1ffff, else 2; column 61 the oldest (index 11).
  app.perf_history[9].words[5] = 0x20000;
  app.perf_history[9].words[3] = 6;
  app.perf_history[11].words[5] = 0x10000;
  app.perf_history[11].words[3] = 6;
  b = blank_page(9);
  draw_resource_data(b);
  EXPECT_EQ(px(b, 123, 0x20000 / 0x8000 + 2), 8u);
  EXPECT_EQ(px(b, 61, 0x10000 / 0x8000 + 2), 2u);
  EXPECT_EQ(px(b, 123, 19), 6u);
  // Nothing while the machine is not running a cart.
  wexo_destroy_bitmap(b);
  pstate.cart_state.machine_mode = 0;
  b = blank_page(9);
  draw_resource_data(b);
  EXPECT_EQ(px(b, 59, 3), 9u);
  wexo_destroy_bitmap(b);
  pstate.cart_state.machine_mode = 1;
  // Fields of any value draw without leaving the bitmap.
  for (vorn5_perf_sample &e : app.perf_history)
    for (int32_t &w : e.words) w = INT32_MIN;
  b = blank_page(9);
  draw_resource_data(b);
  for (vorn5_perf_sample &e : app.perf_history)
    for (int32_t &w : e.words) w = INT32_MAX;
  draw_resource_data(b);
  wexo_destroy_bitmap(b);
  for (vorn5_perf_sample &e : app.perf_history) e = vorn5_perf_sample{};
  harness_stop();
}

// B: centre 7; A: centre 12 or 14; '.': untouched (the page's colour 9).
std::vector<std::string> spinner_rows(const cbitmap *b) {
  std::vector<std::string> rows;
  for (int k = 0; k < 3; k++) {
    std::string row;
    for (int col = 0; col < 3; col++) {
      const uint32_t c = px(b, 4 + 2 * col, 4 + 2 * k);
      row += c == 7 ? 'B' : (c == 12 || c == 14) ? 'A' : c == 9 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(CpuSpinner, SequencesAndConditions) {
  start_cart("spin.vn", "function _update() end\nfunction _draw() end");
  ASSERT_NE(app.has_draw, 0);
  pstate.ticks = 240;
  lua_reset_cpu_cycles();
  lua_add_cpu_cycles(121 * 279620);
  struct row {
    int32_t t;
    std::vector<std::string> rows;
  };
  const row rows[] = {{0, {"AAA", "AAA", "AAA"}}, {120, {"ABA", "BAA", "..A"}}, {7200000, {"B.B", "AAB", "BBB"}}};
  for (const row &r : rows) {
    cbitmap *b = blank_page(9);
    draw_cpu_spinner_at(b, r.t);
    EXPECT_EQ(spinner_rows(b), r.rows) << r.t;
    // A drawn cell is cleared around its centre.
    if (r.t == 0) EXPECT_EQ(px(b, 3, 3), 0u);
    wexo_destroy_bitmap(b);
  }
  // Not before tick 240, not without " _draw", not at 120 frames or less.
  const auto untouched = [](int32_t t) {
    cbitmap *b = blank_page(9);
    draw_cpu_spinner_at(b, t);
    const bool same = spinner_rows(b) == std::vector<std::string>{"...", "...", "..."} && px(b, 3, 3) == 9u;
    wexo_destroy_bitmap(b);
    return same;
  };
  pstate.ticks = 239;
  EXPECT_TRUE(untouched(0));
  pstate.ticks = 240;
  app.has_draw = 0;
  EXPECT_TRUE(untouched(0));
  app.has_draw = 1;
  lua_reset_cpu_cycles();
  lua_add_cpu_cycles(120 * 279620 - 1000);
  EXPECT_TRUE(untouched(0));
  lua_add_cpu_cycles(2000);
  EXPECT_FALSE(untouched(0));
  // Times of any value draw (the sequences wrap).
  for (int32_t t : {INT32_MIN, -120, INT32_MAX}) {
    cbitmap *b = blank_page(9);
    draw_cpu_spinner_at(b, t);
    wexo_destroy_bitmap(b);
  }
  lua_reset_cpu_cycles();
  harness_stop();
}

TEST(CpuSpinner, NotWithTheMenuOpen) {
  start_cart("spinmenu.vn", "function _update() end\nfunction _draw() cls(9) end");
  pstate.ticks = 240;
  app.menu_state = 1;
  lua_add_cpu_cycles(200 * 279620);
  harness_pass();
  EXPECT_EQ(px(wexo_back_page, 4, 4), px(wexo_back_page, 20, 20));
  app.menu_state = 0;
  lua_reset_cpu_cycles();
  harness_stop();
}

// sfx 3 made audible by the cart: 32 notes of volume 5 at speed 16.
const char *const sound_cart =
    "function _init()\n"
    " for i=0,31 do poke2(0x3200+68*3+2*i,0x0a18) end\n"
    " poke(0x3200+68*3+65,16)\n"
    "end\n"
    "function _update() end\n";

void mix_once() {
  std::vector<uint8_t> out(2 * 1024);
  wexo_mixer_callback_0(nullptr, out.data(), int(out.size()));
}

TEST(AudioMomentCache, ChannelsAndMusicVoices) {
  start_cart("moment.vn", sound_cart);
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  ASSERT_NE(cart, nullptr);
  mix_once();
  update_audio_moment_cache();
  for (int c = 0; c < 4; c++) EXPECT_EQ(app.audio_moment[c].sfx, nullptr) << c;
  EXPECT_EQ(app.audio_moment[4].sfx, nullptr);
  wexo_play_sfx_ex(&cart->sfx[3], 0, 32, cart, 1);
  wexo_play_sfx_ex(&cart->sfx[3], 0, 32, cart, 6);
  mix_once();
  update_audio_moment_cache();
  EXPECT_EQ(app.audio_moment[1].sfx, &cart->sfx[3]);
  EXPECT_EQ(app.audio_moment[2].sfx, &cart->sfx[3]) << "channel 2 has none: voice 6's record";
  EXPECT_EQ(app.audio_moment[0].sfx, nullptr);
  EXPECT_EQ(app.audio_moment[3].sfx, nullptr);
  wexo_stop_sfx(&cart->sfx[3]);
  harness_stop();
}

// stat 46-56 read the cache: sfx 3 on channel 1 gives 47 = 3, channel 0
// has none in the cache nor live (-1, poked as 255).
TEST(AudioMomentCache, StatReadsIt) {
  start_cart("momentstat.vn",
             "function _init()\n"
             " for i=0,31 do poke2(0x3200+68*3+2*i,0x0a18) end\n"
             " poke(0x3200+68*3+65,16)\n"
             " sfx(3,1)\n"
             "end\n"
             "function _update() poke(0x4300,stat(46),stat(47),stat(51)>=0 and 1 or 0) end\n");
  mix_once();
  harness_run(2);
  const uint8_t *ram = pstate.cart_state.ram_mirror;
  EXPECT_EQ(ram[0x4300], 255);
  EXPECT_EQ(ram[0x4301], 3);
  EXPECT_EQ(ram[0x4302], 1);
  EXPECT_EQ(app.audio_moment[1].sfx, &pstate.cart_state.machine_cart->sfx[3]);
  // Stopped live but still in the last pass's records: the cache answers.
  wexo_stop_sfx(&pstate.cart_state.machine_cart->sfx[3]);
  ASSERT_EQ(wexo_get_vorn5_channel_sfx(1), nullptr);
  harness_pass();
  EXPECT_EQ(ram[0x4301], 3);
  harness_stop();
}

TEST(PrintScroll, CarriageReturnAndScroll) {
  start_cart("scroll.vn", "function _update() end");
  cbitmap *s = pstate.screen_bitmap;
  const auto number_rows = [&] {
    for (int y = 0; y < 128; y++) std::memset(s->rows[y], y & 15 ? y & 15 : 1, 128);
  };
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  // In a running cart with scrolling turned off, nothing scrolls.
  pstate.cart_state.ram_mirror[0x5f36] |= 0x40;
  number_rows();
  d.camera_y = 0;
  d.cursor_y = 120;
  d.print_line_h = 6;
  cursor_cr();
  EXPECT_EQ(d.cursor_y, 126);
  EXPECT_EQ(s->rows[0][0], 1u);
  pstate.cart_state.ram_mirror[0x5f36] &= uint8_t(~0x40);
  // Otherwise: rows up 6, 122-127 cleared, the cursor back, 0x10000 charged.
  number_rows();
  d.cursor_y = 120;
  lua_reset_cpu_cycles();
  const int before = lua_get_cpu_cycles();
  cursor_cr();
  EXPECT_EQ(d.cursor_y, 120);
  EXPECT_EQ(lua_get_cpu_cycles() - before, spend_cpu_cycles(0x10000)) << "spend_cpu(0x10000)";
  for (int y = 0; y < 122; y++) ASSERT_EQ(s->rows[y][5], ((y + 6) & 15) ? ((y + 6) & 15) : 1) << y;
  for (int y = 122; y < 128; y++) ASSERT_EQ(s->rows[y][5], 0u) << y;
  // Within 122 rows of the camera: only the cursor moves.
  number_rows();
  d.cursor_y = 100;
  cursor_cr();
  EXPECT_EQ(d.cursor_y, 106);
  EXPECT_EQ(s->rows[0][0], 1u);
  // 130 rows clear every row; negative and huge counts stay inside.
  number_rows();
  d.cursor_y = 200;
  scroll_immediate_mode_screen(130);
  EXPECT_EQ(d.cursor_y, 70);
  for (int y = 0; y < 128; y++) ASSERT_EQ(s->rows[y][64], 0u) << y;
  scroll_immediate_mode_screen(-5);
  scroll_immediate_mode_screen(INT32_MAX);
  scroll_immediate_mode_screen(INT32_MIN);
  lua_reset_cpu_cycles();
  harness_stop();
}

TEST(Prompt, AliasesWidthsHistory) {
  EXPECT_STREQ(dealias("man"), "help");
  EXPECT_STREQ(dealias("dir"), "ls");
  EXPECT_STREQ(dealias("ls"), "ls");
  EXPECT_STREQ(dealias(""), "");
  const char wide[] = {'a', 'b', char(130), 0};
  EXPECT_EQ(visual_strlen(wide), 4);
  EXPECT_EQ(visual_strlen(""), 0);

  std::memset(command_history, 0, sizeof command_history);
  commands = 0;
  store_command("");
  EXPECT_EQ(commands, 0);
  store_command("run");
  store_command("run");
  EXPECT_EQ(commands, 1) << "a repeat of the newest is not stored";
  store_command("ls");
  store_command("run");
  EXPECT_EQ(commands, 3);
  EXPECT_STREQ(command_history[1], "run");
  EXPECT_STREQ(command_history[2], "ls");
  EXPECT_STREQ(command_history[0], "");
  for (int i = 0; i < 400; i++) store_command(std::to_string(i).c_str());
  EXPECT_EQ(commands, 256);
  EXPECT_STREQ(command_history[1], "399");
  EXPECT_STREQ(command_history[256], std::to_string(399 - 255).c_str());
  // A line longer than a history line is cut, zero-terminated.
  store_command(std::string(1000, 'q').c_str());
  EXPECT_EQ(std::strlen(command_history[1]), size_t(255));
  std::memset(command_history, 0, sizeof command_history);
  commands = 0;
}

// Completion of the word after the last blank from the folder's entries
// (dot files left out): one match completes (a folder with "/"), several
// complete to their common beginning or are listed.
TEST(Prompt, TabCompletion) {
  start_cart("complete.vn", "function _update() end");
  const std::string root = testing::TempDir() + "vorn5complete_" + std::to_string(getpid()) + "/";
  wexo_mkdir(root.c_str());
  wexo_mkdir((root + "beta").c_str());
  wexo_mkdir((root + "beta/inner.vn").c_str());
  for (const char *name : {"alpha.vn", "alpine.vn", ".alps"}) {
    cfile *f = wexo_fopen((root + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    wexo_fclose(f);
  }
  std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s", root.c_str());
  pstate.current_folder[0] = '\0';
  const struct {
    const char *typed, *completed;
  } rows[] = {{"load al", "load alp"}, {"load alph", "load alpha.vn"}, {"load b", "load beta/"},
              {"load beta/i", "load beta/inner.vn/"}, {"load zz", "load zz"}, {"alpha", "alpha.vn"}};
  for (const auto &r : rows) {
    std::snprintf(command_history[0], VORN5_HISTORY_LINE_BYTES, "%s", r.typed);
    tab_completion();
    EXPECT_STREQ(command_history[0], r.completed) << r.typed;
  }
  harness.printed.clear();
  std::snprintf(command_history[0], VORN5_HISTORY_LINE_BYTES, "load alp");
  tab_completion();
  EXPECT_STREQ(command_history[0], "load alp") << "nothing to add: listed";
  ASSERT_EQ(harness.printed.size(), 3u);
  EXPECT_EQ(harness.printed[0].text, "2 files");
  EXPECT_EQ(harness.printed[0].colour, 14);
  command_history[0][0] = '\0';
  pstate.root_folder[0] = '\0';
  harness_stop();
}

TEST(Prompt, EmbeddedTitleAndEditorState) {
  start_cart("title.vn", "function _update() end");
  const cfile *title = static_cast<const cfile *>(cpod_get_item(pstate.resource_pod, 4, CPOD_FILE));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(get_embedded_cart_title(), reinterpret_cast<const char *>(title->data));
  EXPECT_GT(std::strlen(get_embedded_cart_title()), 0u);
  pstate.editor_state.current_sprite = 7;
  pstate.code_tab_setting = 3;
  init_editor_state();
  EXPECT_EQ(pstate.editor_state.current_sprite, 0);
  EXPECT_EQ(pstate.code_tab_setting, 0);
  EXPECT_EQ(load_splash_bmp(), 0);
  EXPECT_EQ(timer_end(), 0);
  harness_stop();
}

}  // namespace
