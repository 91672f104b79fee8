// The drawing bindings in process: what they charge, what they return and
// change, and that no argument a cart can pass makes them fail or draw
// outside the clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx_fixture.h"
#include "vlauxlib.h"
#include "vlua.h"
#include "vorn5_api_draw.h"
#include "vorn5_fixmath.h"
#include "vorn5_runtime.h"

namespace {

struct DrawApiTest : GfxTest {
  void SetUp() override {
    GfxTest::SetUp();
    reset_lua_machine();
    // Code runs outside a slice here: no budget may end it.
    lua_set_cpu_cycles_slice_max(0x7fffffff);
    lua_reset_cpu_cycles();
  }
  void TearDown() override {
    if (L0_cart) lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    GfxTest::TearDown();
  }
  // Runs script text on the machine's state; the error text, or "" when it ran.
  std::string run(const std::string &code) {
    lua_settop(L0, 0);
    if (luaL_dostring(L0, code.c_str()) == 0) return "";
    const char *e = lua_tostring(L0, -1);
    return e ? e : "?";
  }
  // The API cycles the code charges.
  int cycles(const std::string &code) {
    pstate.api_cycles = 0;
    EXPECT_EQ(run(code), "") << code;
    return pstate.api_cycles;
  }
  // The numbers code returns, as text ("a b c").
  std::string results(const std::string &code) {
    lua_settop(L0, 0);
    if (luaL_dostring(L0, ("return " + code).c_str()) != 0) return "error";
    std::string out;
    for (int i = 1; i <= lua_gettop(L0); i++) {
      if (i > 1) out += ' ';
      if (lua_type(L0, i) == LUA_TBOOLEAN) {
        out += lua_toboolean(L0, i) ? "true" : "false";
      } else if (lua_type(L0, i) == LUA_TNIL) {
        out += "nil";
      } else {
        out += std::to_string(lua_tonumber(L0, i) / 65536.0).substr(0, 8);
      }
    }
    return out;
  }
};

TEST_F(DrawApiTest, Costs) {
  struct Case {
    const char *code;
    int cycles;
  };
  const Case cases[] = {
      {"rect(-10,-10,-20,-20)", 2},     // every corner off-screen: 0 units
      {"rectfill(-10,-10,-20,-20)", 0}, // clipped away: nothing at all
      {"rectfill(0,0,127,127)", 2048},  // 16,384 pixels / 16
      {"rectfill(0,0,0,14)", 2},        // 15 pixels / 16 truncates to 0
      {"rect(0,0,9,9)", 4},             // 10 + 10 + 8 + 8 pixels / 16
      {"circ(64,64,2)", 16},
      {"circfill(64,64,2)", 6},
      {"circfill(64,64,1)", 2},
      {"oval(0,0,2,2)", 6},
      {"line(0,0,127,127)", 128},
      {"line(0,5,127,5)", 16},          // straight: 128 / 16
      {"spr(0,0,0)", 128},
      {"spr(0,124,0)", 64},             // 4 columns on screen: 32 units
      {"spr(0,200,0)", 2},
      {"spr(256,0,0)", 0},
      {"map(0,0,0,0,2,2)", 2},          // the map is all 0: no tile drawn, 0 units
      {"tline(0,0,127,0,0,0)", 512},
      {"cls()", 2048},
      {"pal({1,2,3})", 12},
      {"palt(0x8000)", 4},
      {"palt(1,true)", 0},
      {"pset(1,1,7) pget(1,1) fillp(1) camera() color(3) cursor()", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(cycles(c.code), c.cycles) << c.code;
  map_putpixel(0, 0, 1);
  map_putpixel(1, 1, 1);
  EXPECT_EQ(cycles("map(0,0,-4,0,2,2)"), 2 * (32 + 64));  // two tiles: 4 x 8 and 8 x 8 visible
}

TEST_F(DrawApiTest, ReturnsAndState) {
  app.extpal_deadline_ms = 0;
  EXPECT_EQ(results("pal(3,8)"), "3.000000");
  EXPECT_EQ(results("pal(3,9)"), "8.000000");
  EXPECT_EQ(results("pal(0,5)"), "0.000000");  // without the transparency bit
  EXPECT_EQ(ds().draw_pal[0], 0x15);
  EXPECT_EQ(results("pal(2,0x85,1)"), "2.000000");
  EXPECT_NE(app.extpal_deadline_ms, 0);  // an extended colour starts the glitch
  EXPECT_EQ(results("pal(1,7,5)"), "0.000000");  // no such palette
  run("pal(1)");
  EXPECT_EQ(ds().screen_pal[2], 2);
  EXPECT_EQ(ds().draw_pal[3], 9);
  run("pal()");
  EXPECT_EQ(ds().draw_pal[0], 0x10);
  EXPECT_EQ(ds().draw_pal[3], 3);

  EXPECT_EQ(results("palt(5,true)"), "false");
  EXPECT_EQ(results("palt(5,true)"), "true");
  EXPECT_EQ(results("palt(0x8000)"), "-31744.0");  // bits 0x8400: colours 0 and 5
  for (int c = 0; c < 16; c++) EXPECT_EQ(ds().draw_pal[c] >> 4 & 1, c == 0) << c;
  run("palt(0xffff) palt()");
  for (int c = 0; c < 16; c++) EXPECT_EQ(ds().draw_pal[c] >> 4 & 1, c == 0) << c;

  run("fillp(0x5a5a.e)");
  EXPECT_EQ(uint32_t(ds().fill_pattern), 0x75a5au);
  EXPECT_EQ(results("fillp()"), std::to_string(double(0x5a5a) + 0.75).substr(0, 8));
  EXPECT_EQ(ds().fill_pattern, 0);

  EXPECT_EQ(results("camera(10,-20)"), "0.000000 0.000000");
  EXPECT_EQ(results("camera()"), "10.00000 -20.0000");
  EXPECT_EQ(results("cursor(5,6,7)"), "0.000000 0.000000 6.000000");
  EXPECT_EQ(results("cursor()"), "5.000000 6.000000 7.000000");
  EXPECT_EQ(results("color()"), "7.000000");
  EXPECT_EQ(ds().pen_col, 6);
  EXPECT_EQ(results("clip(10,20,30,40)"), "0.000000 0.000000 128.0000 128.0000");
  EXPECT_EQ(results("clip(0,0,20,50,true)"), "10.00000 20.00000 30.00000 40.00000");
  EXPECT_EQ(screen()->clip_left, 10);
  EXPECT_EQ(screen()->clip_right, 20);
  EXPECT_EQ(screen()->clip_bottom, 50);
  run("clip(-5,-5,500,500)");
  EXPECT_EQ(screen()->clip_left, 0);
  EXPECT_EQ(screen()->clip_right, 128);

  run("cls(17)");  // colours are 0-15: 17 fills with 1
  EXPECT_EQ(screen()->rows[0][0], 1);
  EXPECT_EQ(screen()->rows[127][127], 1);
  EXPECT_EQ(vorn5_peek(&pstate, cart(), 0x6000), 0x11);

  run("fset(3,0x1ff) fset(4,2,true) fset(4,9,true) fset(256,1)");
  EXPECT_EQ(results("fget(3)"), "255.0000");
  EXPECT_EQ(results("fget(4)"), "4.000000");
  EXPECT_EQ(results("fget(4,2)"), "true");
  EXPECT_EQ(results("fget(4,8)"), "false");
  EXPECT_EQ(results("fget(-1)"), "0.000000");
  EXPECT_EQ(results("fget()"), "");
  run("sset(3,2,9) sset(2,2,4)");
  EXPECT_EQ(vorn5_peek(&pstate, cart(), 2 * 64 + 1), 0x94);
  EXPECT_EQ(results("sget(3,2)"), "9.000000");
  run("mset(5,6,300)");
  EXPECT_EQ(results("mget(5,6)"), std::to_string(double(300 & 0xff)).substr(0, 8));
}

TEST_F(DrawApiTest, Switches) {
  // Bit 4: reads outside their area give the print registers' bytes.
  run("poke(0x5f5b, 9) poke(0x5f59, 4) poke(0x5f5a, 5)");
  EXPECT_EQ(results("pget(-1,0)"), "0.000000");
  EXPECT_EQ(results("sget(0,128)"), "0.000000");
  EXPECT_EQ(results("mget(128,0)"), "0.000000");
  run("poke(0x5f36, 16)");
  EXPECT_EQ(results("pget(-1,0)"), "9.000000");
  EXPECT_EQ(results("pget(0,128)"), "9.000000");
  EXPECT_EQ(results("sget(0,128)"), "4.000000");
  EXPECT_EQ(results("mget(128,0)"), "5.000000");
  EXPECT_EQ(results("mget(0,64)"), "5.000000");
  EXPECT_EQ(results("mget(0,63)"), "0.000000");
  // Bit 1: a radius with its 0.5 bit moves the right and bottom halves out.
  run("circ(64,64,2.5,7)");
  EXPECT_EQ(lit(screen()), "63,62 64,62 65,62 62,63 66,63 62,64 66,64 62,65 66,65 63,66 64,66 65,66");
  clear();
  run("poke(0x5f36, 2) circ(64,64,2.5,7)");
  int x_min = 128, x_max = -1, y_min = 128, y_max = -1;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (screen()->rows[y][x]) {
        x_min = std::min(x_min, x), x_max = std::max(x_max, x);
        y_min = std::min(y_min, y), y_max = std::max(y_max, y);
      }
  EXPECT_EQ(std::to_string(x_min) + "-" + std::to_string(x_max), "62-67");
  EXPECT_EQ(std::to_string(y_min) + "-" + std::to_string(y_max), "62-67");
  // Bit 3: map draws tile 0.
  clear();
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) cart()->sheet_bitmap->rows[y][x] = 5;
  run("map(0,0,0,0,1,1)");
  EXPECT_EQ(lit(screen()), "");
  run("poke(0x5f36, 8) map(0,0,0,0,1,1)");
  EXPECT_EQ(lit_count(screen()), 64);
}

TEST_F(DrawApiTest, ColourArguments) {
  // Integer bit 0x1000 carries a pattern only while 0x5f34 holds 1.
  run("rectfill(0,0,3,0,0x1187.5a5a)");
  EXPECT_EQ(ds().pen_col, 0x87);
  EXPECT_EQ(ds().fill_pattern, 0);
  poke(0x5f34, 1);
  run("rectfill(0,0,3,0,0x1387.5a5a)");
  EXPECT_EQ(uint32_t(ds().fill_pattern), 0x35a5au);
  // The draw colour: both nibbles through the draw palette, or with bit 18
  // the secondary palette entry of the low nibble's colour.
  clear();
  run("fillp(0xffff) pal(8,2) pal(7,4) rectfill(0,0,0,0,0x87)");
  EXPECT_EQ(screen()->rows[0][0], 2);
  run("fillp(0x0000.2) pal(4,0x3c,2) rectfill(1,0,1,0,0x07)");  // draw_pal[7] is 4
  EXPECT_EQ(screen()->rows[0][1], 0xc);
}

// Every binding fed every kind of value: nothing raises, and nothing lands
// outside the clip rectangle.
TEST_F(DrawApiTest, AnyArgumentsStayInsideTheClip) {
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) cart()->sheet_bitmap->rows[y][x] = uint8_t((x ^ y) & 15);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++) map_putpixel(x, y, (x * 7 + y) & 0xff);
  const std::string code =
      "local s = 0x1234.5678 "
      "local function r() s = s ^^ (s << 13) s = s ^^ (s >>> 17) s = s ^^ (s << 5) return s end "
      "local odd = {nil, false, true, 'x', '12', {}, -1, 0, 0.5, 127.99, 128, -32768, 32767.99, 0x7fff.ffff} "
      "local function v() local k = r() & 31 if k < 14 then return odd[k + 1] end "
      "  if k < 20 then return r() end return (r() >> 8) - 64 end "
      "local f = {pset, pget, rect, rectfill, circ, circfill, oval, ovalfill, line, tline, spr, sspr, map, "
      "  mapdraw, sget, sset, mget, mset, fget, fset, pal, palt, fillp, color, cursor} "
      "poke(0x5f34, 1) "
      "for i = 1, 20000 do "
      "  local n = r() & 15 "
      "  local a = {} for j = 1, n do a[j] = v() end "
      "  poke(0x5f36, r() & 0x1f) poke(0x5f38, r()) poke(0x5f3a, r()) poke(0x5f5e, r()) "
      "  camera(v(), v()) "
      "  f[(r() & 0xffff) % #f + 1](unpack(a, 1, n)) "
      "  if i % 100 == 0 then pal() end "
      "end camera()";
  poke(0x5f20, 0);
  run("clip(10,20,40,50)");
  clear();
  EXPECT_EQ(run(code), "");
  int outside = 0, inside = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      if (!screen()->rows[y][x]) continue;
      (x >= 10 && x < 50 && y >= 20 && y < 70 ? inside : outside)++;
      EXPECT_LT(screen()->rows[y][x], 16);
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
}

TEST_F(DrawApiTest, PaletteEntryWithBitFiveOnly) {
  // 0x20 is transparent for spr, sspr and map, but tline tests bit 4 alone
  // and draws it as colour 0.
  for (int y = 0; y < 8; y++)
    for (int x = 16; x < 24; x++) cart()->sheet_bitmap->rows[y][x] = 3;  // sprite 2
  map_putpixel(0, 0, 2);
  run("poke(0x5f03, 0x20) rectfill(0,0,127,127,9) spr(2,0,0) sspr(16,0,8,8,10,0) map(0,0,20,0,1,1)");
  for (int y = 0; y < 8; y++) EXPECT_EQ(hex_rows(screen(), 0, y, 28, 1), std::string(28, '9')) << y;
  run("tline(0,10,7,10,0,0)");
  EXPECT_EQ(hex_rows(screen(), 0, 10, 9, 1), "000000009");
}

TEST_F(DrawApiTest, ScratchBitmapsFollowTheSize) {
  run("spr(0,0,0,2,3)");
  ASSERT_NE(tmp_spr_bmp, nullptr);
  EXPECT_EQ(tmp_spr_bmp->width, 16);
  EXPECT_EQ(tmp_spr_bmp->height, 24);
  run("spr(0,0,0,20,0.125)");  // capped at 128; 1/8 of a sprite is one pixel
  EXPECT_EQ(tmp_spr_bmp->width, 128);
  EXPECT_EQ(tmp_spr_bmp->height, 1);
  run("sspr(0,0,5,7,0,0)");
  ASSERT_NE(tmp_sspr_bmp, nullptr);
  EXPECT_EQ(tmp_sspr_bmp->width, 5);
  EXPECT_EQ(tmp_sspr_bmp->height, 7);
}

}  // namespace
