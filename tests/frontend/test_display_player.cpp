// The display stage on a player started in-process with a running cart:
// the presented display under each draw mode written as binary PGM (one grey
// level per palette index) for draw_modes.py, and the palette registers as a
// cart sets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_display.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

void write_pgm(const cbitmap *b, const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fprintf(f, "P5\n%d %d\n255\n", b->width, b->height);
  for (int y = 0; y < b->height; y++) std::fwrite(b->rows[y], 1, size_t(b->width), f);
  std::fclose(f);
}

std::string cart_file(const std::string &code) {
  const std::string path = testing::TempDir() + "display_player_" + std::to_string(getpid()) + ".vn";
  std::ofstream f(path);
  f << "vorn-5 cartridge // test\nversion 38\n__lua__\n" << code;
  return path;
}

// Runs the cart for a few frames, then converts display 0 as the draw does.
void run_and_convert(const std::vector<std::string> &args, int passes = 4) {
  harness_fresh_home();
  harness_start(args);
  harness_run(passes);
  ASSERT_EQ(pstate.cart_state.machine_mode, 1);
  blit_vorn5_back_page_to_vorn5_screen(0);
}

TEST(DisplayPlayer, DrawModePictures) {
  const char *dir = std::getenv("VORN5_PGM_OUT");
  const std::string out = dir ? std::string(dir) + "/" : testing::TempDir();
  for (int mode : {0, 1, 3, 7, 0x43, 129, 130, 131, 133, 134, 135}) {
    run_and_convert({"-x", VORN5_SOURCE_DIR "/tests/frontend/carts/asym.vn", "-p", std::to_string(mode)});
    EXPECT_EQ(pstate.cart_state.draw_state.screen_draw_mode, mode);
    write_pgm(pstate.output_bitmap, out + "m" + std::to_string(mode) + ".pgm");
    harness_stop();
  }
}

TEST(DisplayPlayer, PaletteRegistersOfARunningCart) {
  // Rows 0-7 colour 12, 8-15 colour 3; secondary palette 0x81, 0x92, ...
  const std::string setup =
      "function _draw() cls(3) rectfill(0, 0, 127, 7, 12) rectfill(0, 8, 127, 15, 12)\n"
      " for i = 0, 15 do poke(0x5f60 + i, 0x81 + 17 * i) end\n";
  struct Case {
    const char *code;
    int x, y, want;
  };
  const Case cases[] = {
      // Screen palette entries keep the base and extended bits.
      {"pal(12, 0x8a, 1) pal(3, 0x1a, 1) end", 0, 0, 138},
      {"pal(12, 0x8a, 1) pal(3, 0x1a, 1) end", 0, 20, 10},
      // Scanline palettes: row 0 through the secondary palette, row 1 not.
      {"poke(0x5f5f, 0x10) poke(0x5f70, 1) end", 0, 0, (0x81 + 17 * 12) & 0x8f},
      {"poke(0x5f5f, 0x10) poke(0x5f70, 1) end", 0, 1, 12},
      // Gradient colour 12: the band colour of rows 0-7 and 8-15.
      {"poke(0x5f5f, 0x3c) end", 3, 5, 0x81 & 0x8f},
      {"poke(0x5f5f, 0x3c) end", 3, 9, (0x81 + 17) & 0x8f},
      {"poke(0x5f5f, 0x3c) poke(0x5f70, 1) end", 3, 0, (0x81 + 17) & 0x8f},
      {"poke(0x5f5f, 0x3c) end", 3, 20, 3},
  };
  for (const Case &c : cases) {
    run_and_convert({"-x", cart_file(setup + c.code)});
    EXPECT_EQ(pstate.output_bitmap->rows[c.y][c.x], c.want) << c.code << " at " << c.x << "," << c.y;
    harness_stop();
  }
}

TEST(DisplayPlayer, PerPixelPaletteNeedsDrawModeOne) {
  // The right half's pixel chooses the palette of the left half's pixel.
  const std::string code =
      "function _draw() cls(5) rectfill(64, 0, 127, 63, 1) rectfill(64, 64, 127, 127, 0)\n"
      " for i = 0, 15 do poke(0x5f60 + i, 0x80 + i) end poke(0x5f5f, 0x20) poke(0x5f2c, DM) end\n";
  for (int mode : {1, 0x41}) {
    std::string c = code;
    c.replace(c.find("DM"), 2, std::to_string(mode));
    app.extpal_deadline_ms = 0;
    run_and_convert({"-x", cart_file(c)});
    const cbitmap *o = pstate.output_bitmap;
    if (mode == 1) {
      // Secondary where pixel x + 64 is non-zero, then stretched.
      EXPECT_EQ(o->rows[10][0], 0x85);
      EXPECT_EQ(o->rows[10][127], 0x85);
      EXPECT_EQ(o->rows[100][0], 5);
      EXPECT_NE(app.extpal_deadline_ms, 0);
    } else {
      // The default path, stretched as draw mode 1: the left half's 5 fills
      // the row; no glitch.
      EXPECT_EQ(o->rows[10][0], 5);
      EXPECT_EQ(o->rows[10][127], 5);
      EXPECT_EQ(app.extpal_deadline_ms, 0);
    }
    harness_stop();
  }
}

// ------------------------------------------------------------ through the draw hook

const char *const kPicture =
    "function _draw() cls(2) rectfill(10, 10, 60, 40, 8) circfill(90, 90, 20, 12) pset(0, 0, 7) pset(127, 127, 9)"
    " rectfill(0, 120, 127, 127, 3) end\n";

TEST(DisplayPlayer, TvFrameAroundTheScreen) {
  harness_fresh_home();
  harness_start({"-x", cart_file(kPicture), "-tv_frame", "1"});
  harness_run(6);
  const cbitmap *page = wexo_back_page;
  ASSERT_EQ(page->width, 144);
  ASSERT_EQ(page->height, 136);
  const cbitmap *shown = pstate.output_bitmap;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) ASSERT_EQ(page->rows[4 + y][8 + x], shown->rows[y][x]) << x << "," << y;
  EXPECT_EQ(page->rows[4 + 10][8 + 10], 8);
  for (int y = 1; y < 135; y++)
    for (int x = 0; x < 3; x++) {
      EXPECT_EQ(page->rows[y][x], 16 + 64 * y / 136) << x << "," << y;
      EXPECT_EQ(page->rows[y][141 + x], 144 + 64 * y / 136) << x << "," << y;
    }
  for (int y : {0, 135})
    for (int x : {0, 143}) EXPECT_EQ(page->rows[y][x], 255);
  ASSERT_NE(wexo_palette, nullptr);
  EXPECT_EQ(wexo_palette[3 * 255], 73);
  EXPECT_EQ(wexo_palette[3 * 255 + 1], 51);
  EXPECT_EQ(wexo_palette[3 * 255 + 2], 59);
  // The framed screen and the palette it left, for tv_ramps.py.
  if (const char *dir = std::getenv("VORN5_TV_OUT")) {
    std::FILE *f = std::fopen((std::string(dir) + "/tv_player_screen.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 128; y++) std::fwrite(page->rows[4 + y] + 8, 1, 128, f);
    std::fclose(f);
    f = std::fopen((std::string(dir) + "/tv_player_palette.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(cpod_get_item(pstate.resource_pod, 1, CPOD_PALETTE), 1, 768, f);
    std::fclose(f);
  }
  harness_stop();
}

TEST(DisplayPlayer, ExtraDisplays) {
  // _init draws colour 9 into display 1 with the bit set, then leaves the
  // bit as the case asks; _draw keeps display 0 at colour 2 and, while the
  // bit is set, display 1 at colour 9 with a colour-4 corner.
  struct Run {
    const char *tv;
    int bit;
  };
  for (const Run &r : {Run{nullptr, 1}, Run{nullptr, 0}, Run{"1", 1}}) {
    const std::string c =
        "function _init() poke(0x5f36, 1) _map_display(1) cls(9) _map_display(0) poke(0x5f36, " +
        std::to_string(r.bit) +
        ") end\n"
        "function _draw() cls(2) if _map_display(1) then cls(9) rectfill(0, 0, 3, 3, 4) _map_display(0) end end\n";
    std::vector<std::string> args = {"-x", cart_file(c), "-displays_x", "2"};
    if (r.tv) args.insert(args.end(), {"-tv_frame", r.tv});
    harness_fresh_home();
    harness_start(args);
    harness_run(6);
    const cbitmap *page = wexo_back_page;
    if (r.tv) {
      EXPECT_EQ(page->width, 144);
      EXPECT_EQ(page->rows[4 + 50][8 + 50], 2);  // display 0 only, inside the frame
    } else {
      ASSERT_EQ(page->width, 256);
      EXPECT_EQ(page->rows[50][50], 2);
      EXPECT_EQ(page->rows[50][128 + 50], r.bit ? 9 : 0);
      EXPECT_EQ(page->rows[1][128 + 1], r.bit ? 4 : 0);
      if (!r.bit) {
        const cbitmap *d1 = pstate.display_bitmap[1];
        int set = 0;
        for (int i = 0; i < 128 * 128; i++) set += d1->pixels[i] != 0;
        EXPECT_EQ(set, 0);  // display 1 is cleared every draw
      }
    }
    harness_stop();
  }
}

TEST(DisplayPlayer, TransformScreenTurnsTheWholePicture) {
  const std::string appdata = harness_fresh_home();
  wexo_mkdir_parents(appdata.c_str(), 0755);
  {
    std::ofstream f(appdata + "config.txt");
    f << "transform_screen 133\n";
  }
  harness_start({"-x", cart_file(kPicture)});
  harness_run(6);
  show_message("turned", 100000);
  harness_run(20);  // past the bar's slide-in
  EXPECT_EQ(app.transform_screen, 133);
  const cbitmap *page = wexo_back_page;
  const cbitmap *shown = pstate.output_bitmap;
  // A quarter turn clockwise: the new pixel (x, y) is the old (y, 127 - x).
  int differ = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 8; x < 128; x++) differ += page->rows[y][x] != shown->rows[127 - x][y] ? 1 : 0;
  EXPECT_EQ(differ, 0);
  // The message bar turns with it: its last row (colour 8, below the text)
  // is now the left column.
  for (int y = 0; y < 128; y++) EXPECT_EQ(page->rows[y][0], 8) << y;
  harness_stop();
}

}  // namespace
