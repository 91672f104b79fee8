// The memory, sound and maths bindings called from C on a fresh script
// state: what each charges (the API share and the slice counter), the poke
// family's screen path, peek's stack check, the cstore target, the sound
// state, and fast functions that must not read past their arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "api_fixture.h"
#include "test_util.h"
#include "vlua.h"
#include "vorn5_runtime.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_stub.h"

namespace {

// ------------------------------------------------------------ costs

TEST_F(ApiTest, Costs) {
  struct Case {
    const char *global;
    std::vector<Arg> args;
    int32_t net;  // change of the slice counter (refunds included)
    int32_t api;  // cycles charged as API work
  } cases[] = {
      // Copy and fill charge (len + 1) / 4 units, and nothing when idle.
      {"memcpy", {fx(0x4300), fx(0x4300), fx(100)}, 0, 0},
      {"memcpy", {fx(0x4300), fx(0x4400), fx(0.5)}, 0, 0},
      {"memcpy", {fx(-32768), fx(0x6000), fx(100)}, 50, 50},
      {"memset", {fx(0x4300), fx(1), fx(0)}, 0, 0},
      {"memset", {fx(0x4300), fx(1), fx(7)}, 4, 4},
      // Peek and poke: a refund of 2 with arguments, then k - 1 units.
      {"poke", {fx(0x4300), fx(1)}, 0, 2},
      {"poke", {fx(0x4300), fx(1), fx(2), fx(3)}, 2, 4},
      {"poke", {}, 2, 2},
      {"poke", {fx(0x4300)}, 2, 2},
      {"poke4", {fx(0x4300), fx(1), fx(2)}, 0, 2},
      {"peek", {fx(0x4300), fx(5)}, 6, 8},
      {"peek", {fx(0x4300)}, 0, 2},
      {"peek", {}, 2, 2},
      {"peek2", {fx(0x4300), fx(0)}, -2, 0},
      // Reload and cstore: by length up to 4,096 bytes, else the whole image.
      {"reload", {}, 0x10000, 0x10000},
      {"reload", {fx(0), fx(0), fx(0x5000)}, 0x10000, 0x10000},
      {"reload", {fx(0x4300), fx(0), fx(100)}, 1600, 1600},
      {"cstore", {}, 0x80000, 0x80000},
      {"cstore", {fx(0), fx(0), fx(10)}, 1280, 1280},
      // Operator-like maths refunds its argument count.
      {"flr", {fx(1.5)}, -1, 0},
      {"ceil", {}, 0, 0},
      {"band", {fx(3), fx(5)}, -2, 0},
      {"bnot", {fx(1)}, -1, 0},
      {"rotr", {fx(1), fx(2), fx(3)}, -3, 0},
      {"min", {fx(1), fx(2)}, 0, 0},
      {"sin", {fx(0.25)}, 0, 0},
      // sqrt: 6 units, then 8 in the root itself (none for a negative).
      {"sqrt", {fx(2)}, 28, 28},
      {"sqrt", {fx(-4)}, 12, 12},
      {"srand", {fx(1)}, 16, 16},
      {"rnd", {}, 8, 8},
      // Sound: 16 units when something starts or music is touched.
      {"music", {fx(1)}, 32, 32},
      {"music", {fx(-1), fx(500)}, 32, 32},
      {"sfx", {fx(3)}, 32, 32},
      {"sfx", {fx(3), fx(4)}, 0, 0},
      {"sfx", {fx(3), fx(-3)}, 0, 0},
      {"sfx", {fx(-1)}, 0, 0},
      {"sfx", {}, 0, 0},
  };
  for (const Case &c : cases) {
    ASSERT_GE(call(c.global, c.args), 0) << c.global << ": " << error;
    EXPECT_EQ(net_cycles(), c.net) << c.global << " with " << c.args.size() << " arguments";
    EXPECT_EQ(pstate.api_cycles, c.api) << c.global << " with " << c.args.size() << " arguments";
  }
}

// ------------------------------------------------------------ memory

TEST_F(ApiTest, PokesOnTheScreenGoToTheCurrentScreenBitmap) {
  // Drawing into display 1: the pixels land there, low nibble on the left.
  pstate.screen_bitmap = pstate.display_bitmap[1];
  cbitmap *screen = pstate.screen_bitmap;
  ASSERT_EQ(call("poke", {fx(0x6000 + 64 + 3), fx(0xa5)}), 1);
  EXPECT_EQ(wexo_getpixel(screen, 6, 1), 5u);
  EXPECT_EQ(wexo_getpixel(screen, 7, 1), 10u);
  EXPECT_EQ(wexo_getpixel(pstate.display_bitmap[0], 6, 1), 0u);
  // poke4 at the last whole word of the screen: eight pixels, nothing past.
  call("poke4", {fx(0x7ffc), int32_t(0x87654321)});
  const uint32_t last_row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int k = 0; k < 8; k++) EXPECT_EQ(wexo_getpixel(screen, 120 + k, 127), last_row[k]) << k;
  EXPECT_EQ(peek(0x8000), 0);
  // poke2 across the screen's end: the second byte is upper memory.
  call("poke2", {fx(0x7fff), fx(0x1234)});
  EXPECT_EQ(wexo_getpixel(screen, 126, 127), 4u);
  EXPECT_EQ(wexo_getpixel(screen, 127, 127), 3u);
  EXPECT_EQ(peek(0x8000), 0x12);
  // Addresses wrap at 64 KiB: -32768 is 0x8000, and 0x1.ffff rounds down.
  call("poke", {fx(-32768), fx(0x5a)});
  EXPECT_EQ(peek(0x8000), 0x5a);
  call("poke", {0x4300ffff, fx(9.9)});
  EXPECT_EQ(peek(0x4300), 9);
}

TEST_F(ApiTest, PokesWithoutAScreenStoreTouchNothing) {
  cbitmap *odd = wexo_create_bitmap(64, 64, 8);
  pstate.screen_bitmap = odd;
  EXPECT_EQ(call("poke4", {fx(0x6000), int32_t(0xffffffff)}), 1);
  EXPECT_EQ(call("poke", {fx(0x7fff), fx(0xff)}), 1);
  EXPECT_EQ(wexo_getpixel(odd, 0, 0), 0u);
  pstate.screen_bitmap = nullptr;
  EXPECT_EQ(call("poke2", {fx(0x6000), fx(-1)}), 1);
  ASSERT_EQ(call("peek", {fx(0x6000)}), 1);
  EXPECT_EQ(result(1), 0);
  pstate.screen_bitmap = pstate.display_bitmap[0];
  wexo_destroy_bitmap(odd);
}

TEST_F(ApiTest, ArgumentsOfAnyKind) {
  // Numeric texts count as numbers; anything else is 0; nil takes defaults.
  call("poke", {"0x4300", "7"});
  EXPECT_EQ(peek(0x4300), 7);
  lua_settop(L, 0);
  lua_getglobal(L, "poke");
  lua_pushnumber(L, fx(0x4301));
  lua_newtable(L);
  lua_pcall(L, 2, 1, 0);
  EXPECT_EQ(peek(0x4301), 0);
  ASSERT_EQ(call("peek", {fx(0x4300), Arg::nil()}), 1);
  EXPECT_EQ(result(1), fx(7));
  ASSERT_EQ(call("peek", {"x", fx(2)}), 2);  // address 0, two values
  ASSERT_EQ(call("max", {"3", "z"}), 1);
  EXPECT_EQ(result(1), fx(3));
  ASSERT_EQ(call("rnd", {Arg::nil()}), 1);  // nil is the default 1.0
  EXPECT_LT(uint32_t(result(1)), uint32_t(fx(1)));
  ASSERT_EQ(call("rnd", {"text"}), 1);  // 0: no step, 0
  EXPECT_EQ(result(1), 0);
}

TEST_F(ApiTest, TooManyPeekResults) {
  // Fill the stack close to its limit: 32767 more values cannot fit.
  ASSERT_TRUE(lua_checkstack(L, 990010));
  lua_settop(L, 990000);
  lua_getglobal(L, "peek");
  lua_pushnumber(L, 0);
  lua_pushnumber(L, fx(32767));
  EXPECT_NE(lua_pcall(L, 2, -1, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "too many peek results");
  lua_settop(L, 0);
  // With room, the count is what was asked for.
  EXPECT_EQ(call("peek4", {fx(0), fx(32767.5)}), 32767);
}

TEST_F(ApiTest, FastFunctionsReadOnlyTheirArguments) {
  // Stale values lie above the argument: min(5) still compares with 0.
  struct Case {
    const char *global;
    int32_t arg, want;
  } cases[] = {
      {"min", fx(5), 0},   {"max", fx(-5), 0},   {"band", fx(5), 0},  {"bor", fx(5), fx(5)},
      {"mid", fx(5), 0},   {"atan2", fx(1), 0},  {"shl", fx(1), fx(1)},
  };
  for (const Case &c : cases) {
    lua_settop(L, 0);
    lua_getglobal(L, c.global);
    lua_pushnumber(L, c.arg);
    for (int k = 0; k < 4; k++) lua_pushnumber(L, fx(1000));
    lua_pop(L, 4);  // the slots keep their values above the top
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK) << c.global;
    EXPECT_EQ(lua_tonumber(L, -1), c.want) << c.global;
  }
}

// ------------------------------------------------------------ cart data

TEST_F(ApiTest, CstoreTargetsTheWorkingCartsSandboxedFile) {
  char saved_home[sizeof cconfig.home_path];
  std::memcpy(saved_home, cconfig.home_path, sizeof saved_home);
  const test_util::TempDir made("vorn5_api_");
  ASSERT_FALSE(made.path().empty());
  const char *folder = made.c_str();
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", folder);
  std::snprintf(cs().hash_at_save, sizeof cs().hash_at_save, "%s", "0123456789abcdef0123456789abcdef01234567");
  ASSERT_EQ(call("cstore", {}), 1);
  EXPECT_EQ(result(1), fx(0x4300));
  const std::string file = std::string(folder) + "/cstore/__0123456789abcdef0123456789abcdef01234567.vn";
  EXPECT_TRUE(wexo_file_exists(file.c_str())) << file;
  std::memcpy(cconfig.home_path, saved_home, sizeof saved_home);
}

TEST_F(ApiTest, ReloadRestoresTheCartImage) {
  poke(0x0010, 0x77);
  poke(0x3000, 0x01);
  poke(0x4300, 0x33);
  ASSERT_EQ(call("reload", {}), 1);
  EXPECT_EQ(result(1), fx(0x4300));
  EXPECT_EQ(peek(0x0010), 0);
  EXPECT_EQ(peek(0x3000), 0);
  EXPECT_EQ(peek(0x4300), 0x33);  // user data is not part of the image
  ASSERT_EQ(call("reload", {fx(0x4300), fx(0x4300), fx(16)}), 1);
  EXPECT_EQ(peek(0x4300), 0);
}

// ------------------------------------------------------------ sound

TEST_F(ApiTest, SoundState) {
  call("music", {fx(5), fx(0), fx(3)});
  EXPECT_EQ(cs().music_channel_mask.load(), 3);
  call("music", {fx(-1), fx(100), fx(7)});  // stopping leaves the mask
  EXPECT_EQ(cs().music_channel_mask.load(), 3);

  // The silence a stopped cart left ends at the first sound call of a
  // command line, and only then.
  wexo_stub_trace = 1;
  struct Case {
    int cart_program;
    const char *log;
    int silence_after;
  } cases[] = {
      {0, "audio: cmusic_stop fade=0\naudio: stop_all_sounds\naudio: play_vorn5_song pattern=2 fade=0\n", 0},
      {1, "audio: play_vorn5_song pattern=2 fade=0\n", 1},
  };
  for (const Case &c : cases) {
    cs().cart_program = c.cart_program;
    wexo_state.audio_silence = 1;
    testing::internal::CaptureStderr();
    call("music", {fx(2)});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.cart_program;
    EXPECT_EQ(wexo_state.audio_silence.load(), c.silence_after) << c.cart_program;
  }
  wexo_state.audio_silence = 0;
}

TEST_F(ApiTest, SoundWithoutAMachineCartStartsNothing) {
  vorn5_cart *kept = cs().machine_cart;
  cs().machine_cart = nullptr;
  wexo_stub_trace = 1;
  testing::internal::CaptureStderr();
  call("sfx", {fx(3)});
  call("sfx", {fx(3), fx(-2)});
  call("sfx", {fx(-1)});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: play_sfx_ex sfx=-1 start=0 count=0 ch=-1\n");
  cs().machine_cart = kept;
}

}  // namespace
