// The cart runtime in process: registration and the script texts, the
// allocator's charges, CPU charging, the program limits, stopping and
// resuming, the frame-rate control, and carts run frame by frame.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "vorn5_code_tabs.h"
#include "running_pass.h"
#include "test_util.h"
#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_api_words.h"
#include "vorn5_frontend.h"
#include "vorn5_runtime.h"
#include "vorn5_tokenizer.h"
#include "vs_console.h"
#include "vs_state.h"
#include "wexo_core.h"
#include "wexo_stub.h"

namespace {

// Holds what the cart tests share. The failure counter is a global that outlives a test, so SetUp
// notes its value and failures() gives only what was added since. TearDown has to undo the globals
// a run leaves behind.
struct RuntimeTest : MachineTest {
  void SetUp() override {
    MachineTest::SetUp();
    pstate.exec_mode = 1;  // messages go to standard output
    app.host_framerate_control = 1;
    failures_before = vorn5_run_failures;
  }
  // Closing L0_cart also frees the command thread, which belongs to the same Lua state, so all
  // three pointers are cleared together; a stale one would be used or closed again by the next
  // test. wexo_quit goes back to 0 because a stop in exec mode sets it.
  void TearDown() override {
    if (L0_cart) lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    wexo_stub_trace = 0;
    wexo_quit = 0;
    MachineTest::TearDown();
  }
  // Runs a cart's code as the running pass does, for at most `frames`
  // frames, and gives what it printed.
  std::string run(const std::string &code, int frames = 60) {
    std::strcpy(pitem->cart->code, code.c_str());
    split_code_to_tabs();  // as a cart load does
    // A pending command with the machine idle is what makes the first running_pass_command() start
    // the cart. Both are set on each call, so one test can run several carts in a row.
    cs().pending_command = 1;
    cs().machine_mode = 0;
    testing::internal::CaptureStdout();
    for (int f = 0; f < frames; f++) {
      running_pass_command();
      // Mode 1 means a program is running. A cart that failed to start, stopped or came to its end
      // leaves another mode, and the loop ends before its frame budget is used up.
      if (cs().machine_mode != 1) break;
      running_pass_frame();
    }
    return testing::internal::GetCapturedStdout();
  }
  int failures() const { return vorn5_run_failures - failures_before; }
  int failures_before = 0;
};

// ------------------------------------------------------------ registration

TEST_F(RuntimeTest, AFreshStateHasTheApiGlobals) {
  reset_lua_machine();
  ASSERT_NE(L0, nullptr);
  lua_State *L = L0;
  int globals = 0, fast = 0;
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    globals++;
    // lua_next leaves the key below its value, so top - 1 is the value. Popping just that one
    // keeps the key on the stack, where the next lua_next needs it.
    if (ttisfcf(L->top - 1)) fast++;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  EXPECT_EQ(globals, 152);
  EXPECT_EQ(fast, 28);
  // Asserted rather than expected, since the loop below indexes both name tables up to this count.
  ASSERT_EQ(api_function_names, VORN5_API_WORD_COUNT);
  for (int i = 0; i < VORN5_API_WORD_COUNT; i++) EXPECT_STREQ(api_function_name[i], vorn5_api_words[i]) << i;
  // The command thread lives on the main thread's stack.
  EXPECT_EQ(lua_tothread(L, 1), L0_command);
}

TEST_F(RuntimeTest, ScriptTextsKeepTheirLengthsAndLines) {
  EXPECT_EQ(chunk_header_length(), 4026u);
  EXPECT_EQ(std::strlen(chunk_header), 4026u);
  EXPECT_EQ(std::strncmp(chunk_header, "-- vorn-5 header\n", 17), 0);
  // The opening line is 17 characters with its newline, so the search starts right after it.
  // Finding nothing means that the whole rest of the header is one line; another newline would
  // change how many lines the text takes up.
  EXPECT_EQ(std::strchr(chunk_header + 17, '\n'), nullptr);
  EXPECT_EQ(glyph_constants_line_length(), 357u);
  EXPECT_EQ(std::strchr(glyph_constants_line, '\n'), nullptr);
  EXPECT_EQ(local_alias_line_length(), 638u);
  EXPECT_EQ(std::strchr(local_alias_line, '\n'), nullptr);
}

// Some double-underscore names are gone once the header has run, while __type and __flip stay
// reachable. The glyph names are numbers: flag 3 prints the raw 16.16 bits, so \x81 holds
// 0x5a5a.8, and \x8e is 4.
TEST_F(RuntimeTest, TheHeaderHidesItsCapturesAndKeepsTheRest) {
  const std::string out = run(
      "printh(tostr(__print == nil))\n"
      "printh(tostr(__superyield == nil))\n"
      "printh(tostr(tostring ~= nil and __type ~= nil and __flip ~= nil))\n"
      "printh(tostr(\x81, 3))\n"
      "printh(tostr(\x8e))\n");
  EXPECT_EQ(out, "true\ntrue\ntrue\n0x5a5a8000\n4\n");
  EXPECT_EQ(failures(), 0);
}

// The first row deletes the element being visited: 3 moves into the place of 2 and must still be
// printed. In tostr, flag 1 gives hexadecimal and flag 2 the raw 16.16 integer, so 1 with flag 2
// is 65536 and -1 with both is 0xffff0000.
TEST_F(RuntimeTest, HeaderFunctions) {
  struct Case {
    const char *code, *out;
  } cases[] = {
      {"t={1,2,3,4} for v in all(t) do printh(v) if v==2 then del(t,2) end end", "1\n2\n3\n4\n"},
      {"for k in pairs(nil) do printh(k) end for v in all(nil) do printh(v) end printh(\"none\")", "none\n"},
      {"foreach({5,6}, printh)", "5\n6\n"},
      {"printh() printh(nil) printh(false) printh({})", "[nil]\nfalse\n[table]\n"},
      {"printh(tostr()) printh(tostr(1.5,1)) printh(tostr(-1,3)) printh(tostr(1,2))",
       "\n0x0001.8000\n0xffff0000\n65536\n"},
      {"printh(tostr(setmetatable({}, {__tostring=function() return \"mt\" end})))", "mt\n"},
      // A coroutine that runs out of the cycle budget is resumed until it ends.
      {"c=cocreate(function() for i=1,100000 do end return 7 end)"
       " local ok, v = coresume(c) printh(tostr(ok)) printh(tostr(v))",
       "true\n7\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.code), c.out) << c.code;
  EXPECT_EQ(failures(), 0);
}

// ------------------------------------------------------------ charging

TEST_F(RuntimeTest, SpendCpuCharges) {
  // A unit costs two cycles, so 5 gives 10. Zero units still cost 2, a negative count costs
  // nothing, and a huge count stops at 0x40000000 where plain doubling would overflow an int.
  struct Case {
    int units, cycles;
  } cases[] = {{0, 2}, {-1, 0}, {5, 10}, {0x7fffffff, 0x40000000}};
  for (const Case &c : cases) {
    lua_reset_cpu_cycles();
    pstate.api_cycles = 0;
    spend_cpu(c.units);
    EXPECT_EQ(pstate.api_cycles, c.cycles) << c.units;
    EXPECT_EQ(lua_get_cpu_cycles(), c.cycles) << c.units;
  }
}

TEST_F(RuntimeTest, StatCpuCountsTheApiCharges) {
  // 100 tostr calls (2 units each) and the stat call (16): 432 of 279,620.
  EXPECT_EQ(run("for i=1,100 do tostr(1) end printh(tostr(stat(2),3))"), "0x00000065\n");
}

// For a new block (null pointer) Lua passes the kind of object in place of the old size, which is
// why c.kind sits in that argument. The same 100 bytes are charged 50 as a table, 92 as a string,
// 32 as userdata and nothing while compiling.
TEST_F(RuntimeTest, AllocatorChargesByKind) {
  struct Case {
    size_t kind, size;
    int compiling;
    int64_t charge;
  } cases[] = {
      {0, 100, 0, 50}, {0, 100, 1, 0},          {LUA_TSTRING, 100, 0, 92}, {LUA_TTABLE, 100, 0, 50},
      {LUA_TFUNCTION, 100, 0, 50}, {LUA_TUSERDATA, 100, 0, 32}, {LUA_TTHREAD, 216, 0, 32},
      {9, 128, 0, 32}, {10, 40, 0, 32},          {LUA_TLIGHTUSERDATA, 100, 0, 0}, {LUA_TBOOLEAN, 100, 0, 50},
      {LUA_TNUMBER, 100, 0, 50},
  };
  for (const Case &c : cases) {
    cs().heap_bytes = 0;
    cs().compiling = c.compiling;
    void *p = vorn5_lua_alloc(nullptr, nullptr, c.kind, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cs().heap_bytes, c.charge) << c.kind << " " << c.size;
    // The free call names only the pointer and the size, not the kind. As blocks of equal size
    // carry different charges, the allocator must find the charge by the block itself for the
    // total to return to 0.
    vorn5_lua_alloc(nullptr, p, c.size, 0);
    EXPECT_EQ(cs().heap_bytes, 0) << c.kind;
  }
  cs().compiling = 0;
  // Resizes: a free block stays free, half stays half, anything else is
  // charged whole.
  struct Resize {
    size_t kind;
    int compiling;
    int64_t after;
  } resizes[] = {{0, 1, 0}, {0, 0, 200}, {LUA_TSTRING, 0, 400}};
  for (const Resize &r : resizes) {
    cs().heap_bytes = 0;
    cs().compiling = r.compiling;
    void *p = vorn5_lua_alloc(nullptr, nullptr, r.kind, 100);
    // Compiling is switched off before the resize, so the first row proves that the block keeps
    // the way it was charged when it was made. At 400 bytes the three rows then stand at 0, 200
    // and 400.
    cs().compiling = 0;
    std::memset(p, 0x5a, 100);
    p = vorn5_lua_alloc(nullptr, p, 100, 400);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint8_t *>(p)[99], 0x5a);  // the contents move along
    EXPECT_EQ(cs().heap_bytes, r.after) << r.kind;
    vorn5_lua_alloc(nullptr, p, 400, 0);
    EXPECT_EQ(cs().heap_bytes, 0);
  }
}

// A refusal returns null, leaves the charge as it was, and sets alloc_retry and cpu_superyield.
// Here 48 MiB are charged and 0x1800000 asks for 24 MiB more, the 24576k of the message.
TEST_F(RuntimeTest, AllocatorRefusesPastTheCeiling) {
  cs().heap_bytes = 0x3000000;  // 48 MiB charged
  cs().alloc_retry = 0;
  cpu_superyield = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(vorn5_lua_alloc(nullptr, nullptr, 0, 0x1800000), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "host allocation error\n48mb + 24576k\n");
  EXPECT_EQ(cs().suppress_traceback, 1);
  EXPECT_EQ(cs().alloc_retry, 1);
  EXPECT_NE(cpu_superyield, 0);
  EXPECT_EQ(cs().heap_bytes, 0x3000000);
  // A request that alone passes the ceiling is refused too; nothing wraps.
  cs().heap_bytes = 0;
  testing::internal::CaptureStdout();
  // One byte more than 64 MiB, asked for with nothing charged, so the size of the request alone
  // decides. The message is captured only to keep it out of the test output.
  EXPECT_EQ(vorn5_lua_alloc(nullptr, nullptr, LUA_TSTRING, size_t(0x4000001)), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cs().heap_bytes, 0);
  // Below the limit nothing asks for another section.
  cs().alloc_retry = 0;
  cpu_superyield = 0;
  void *p = vorn5_lua_alloc(nullptr, nullptr, 0, 64);
  EXPECT_EQ(cs().alloc_retry, 0);
  EXPECT_EQ(cpu_superyield, 0);
  vorn5_lua_alloc(nullptr, p, 64, 0);
}

// ------------------------------------------------------------ limits

TEST_F(RuntimeTest, CharacterLimit) {
  reset_lua_machine();
  // Two dashes, 65,533 letters and a newline make exactly 65,536 characters, the largest program
  // accepted. Being a comment, it does not run into any other limit.
  const std::string fits = "--" + std::string(65533, 'x') + "\n";
  ASSERT_EQ(fits.size(), 65536u);
  testing::internal::CaptureStdout();
  run_program(fits.c_str(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cs().machine_mode, 1);
  // The accepted program left the machine in mode 1. Without this reset the last mode check could
  // not tell a refused program from the one before it.
  cs().machine_mode = 0;
  const std::string over = fits + "x";
  testing::internal::CaptureStdout();
  run_program(over.c_str(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "program exceeds char limit\n65537 / 65536 chars\n");
  EXPECT_EQ(cs().machine_mode, 0);
  EXPECT_EQ(failures(), 1);
}

TEST_F(RuntimeTest, TokenOverheadCountsAgainstMemory) {
  reset_lua_machine();
  run_program("a=1 b=2", 0);
  // Six tokens: a, =, 1, b, = and 2.
  EXPECT_EQ(cs().token_overhead, 6 * VORN5_TOKEN_OVERHEAD);
  cs().machine_mode = 0;
  run_program("x = 1", 1);  // a command line has no overhead
  EXPECT_EQ(cs().token_overhead, 0);
  EXPECT_EQ(cs().cart_program, 0);
  EXPECT_EQ(L0, L0_command);
}

// Has the signature Lua needs for a C function, so that vorn5_not_implemented can be reached from
// cart code under a name of the test's choosing.
int test_standin(lua_State *L) { return vorn5_not_implemented(L, "test_word"); }

TEST_F(RuntimeTest, AStandInReportsItsName) {
  reset_lua_machine();
  // Registered after the reset, which makes the state that L0 points to, and before run_program,
  // so the call in the program finds the global.
  lua_register(L0, "test_word", test_standin);
  testing::internal::CaptureStdout();
  run_program("test_word(1)", 0);
  run_slice();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "test_word: not implemented yet\nat line 1 (tab 0)\n");
  EXPECT_EQ(cs().machine_mode, 0);
  EXPECT_EQ(failures(), 1);
}

// Each row starts from a fresh machine, the root folder and an empty listing state, so no row
// depends on the folder or page left by another. The settings are not reset between rows, which
// the volume check after the loop relies on.
TEST_F(RuntimeTest, CommandWords) {
  // The command words reach the system commands: ls (and dir) start a page
  // of the listing, cd changes the current folder below the root.
  const test_util::TempDir made("vorn5root");
  ASSERT_FALSE(made.path().empty());
  const std::string root = made.path() + "/";
  ASSERT_EQ(mkdir((root + "carts").c_str(), 0755), 0);
  struct Case {
    const char *text;
    int is_command;
    int listing_page;       // the page count the command leaves
    const char *folder;     // the current folder after it
  } cases[] = {
      {"ls", 0, 17, ""},
      {"dir", 1, 17, ""},
      {"cd carts", 0, 0, "carts/"},
      {"config volume 8", 1, 0, ""},
      {"config", 1, 0, ""},
      {"configure", 1, 0, ""},
  };
  for (const Case &c : cases) {
    reset_lua_machine();
    cs().machine_mode = 0;
    std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s", root.c_str());
    pstate.current_folder[0] = '\0';
    pstate.listing_state = vorn5_listing_state{};
    testing::internal::CaptureStdout();
    run_program(c.text, c.is_command);
    // Three slices at most, and none if the command was finished inside run_program and left the
    // machine idle.
    for (int i = 0; i < 3 && cs().machine_mode == 1; i++) run_slice();
    // A listing advances over repeated calls until its state returns to 0; the limit of 20 keeps a
    // listing that does not finish from hanging the test.
    for (int i = 0; i < 20 && pstate.listing_state.state != 0; i++) vorn5_list_files(nullptr);
    testing::internal::GetCapturedStdout();
    // Any positive number of waiting lines is turned into 17 here, so the column tells a waiting
    // page from none and does not compare the exact count.
    EXPECT_EQ(pstate.listing_state.lines_waiting > 0 ? 17 : 0, c.listing_page) << c.text;
    EXPECT_STREQ(pstate.current_folder, c.folder) << c.text;
  }
  pstate.current_folder[0] = '\0';
  // The prompt's config lines reached the settings.
  EXPECT_EQ(app.console_volume, 8);
  // A cart cannot change a setting: its "config" line is code.
  reset_lua_machine();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // With is_command 0 the text goes to the Lua compiler, where two names and a number in a row are
  // not a statement.
  run_program("config volume 8", 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("run_config"), std::string::npos);
  EXPECT_NE(out.find("syntax error"), std::string::npos) << out;
}

// ------------------------------------------------------------ stop and resume

TEST_F(RuntimeTest, KeepOnStopBits) {
  // The two fields are set by hand, so suspend_program() sees a running cart although no Lua state
  // was made.
  cs().cart_program = 1;
  cs().machine_mode = 1;
  // With 0x40 as the only bit, the pen colour survives the stop. The values set below all differ
  // from their defaults, so each reset shows: palette entry 3 maps to itself again and 0x5f55
  // returns to 0x60.
  poke(0x5f2e, 0x40);
  ds().pen_col = 9;
  ds().screen_pal[3] = 12;
  ds().fill_pattern = 0x1234;
  ds().bitplane_byte = 0x11;
  cs().audio_registers[0] = 5;
  poke(0x5f5f, 0x10);
  poke(0x5f59, 0x77);
  poke(0x5f55, 0);
  suspend_program();
  EXPECT_EQ(ds().pen_col, 9);
  EXPECT_EQ(ds().screen_pal[3], 3);
  EXPECT_EQ(ds().fill_pattern, 0);
  EXPECT_EQ(ds().bitplane_byte, 0xff);
  EXPECT_EQ(cs().audio_registers[0].load(), 0);
  EXPECT_EQ(peek(0x5f5f), 0);
  EXPECT_EQ(peek(0x5f59), 0);
  EXPECT_EQ(peek(0x5f55), 0x60);
  EXPECT_EQ(pstate.screen_bitmap, pstate.display_bitmap[0]);
  EXPECT_EQ(cs().machine_mode, 0);
  EXPECT_EQ(wexo_quit, 1);  // exec mode ends the player
  wexo_quit = 0;
  // All bits set keep everything.
  cs().machine_mode = 1;
  poke(0x5f2e, 0xff);
  ds().pen_col = 9;
  ds().fill_pattern = 0x1234;
  suspend_program();
  EXPECT_EQ(ds().pen_col, 9);
  EXPECT_EQ(ds().fill_pattern, 0x1234);
  wexo_quit = 0;
}

TEST_F(RuntimeTest, StopThenResume) {
  // The third _update calls stop(), well inside the ten frames, and leaves the cart's thread
  // resumable.
  run("function _update() n = (n or 0) + 1 if n == 3 then stop() end end", 10);
  EXPECT_EQ(cs().machine_mode, 0);
  EXPECT_EQ(app.resumable, 1);
  wexo_quit = 0;
  testing::internal::CaptureStdout();
  // Resuming prints nothing and makes L0 the cart's thread again instead of the command thread.
  run_program("r", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cs().machine_mode, 1);
  EXPECT_EQ(L0, L0_cart);
  // Nothing to resume once the cart's thread has ended.
  app.resumable = 0;
  cs().machine_mode = 0;
  testing::internal::CaptureStdout();
  run_program("resume", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "nothing to resume\n");
}

TEST_F(RuntimeTest, ResetGlitchDropsTheStop) {
  cs().machine_mode = 1;
  // While this counter is above zero, suspend_program() leaves the machine running. It is put back
  // to 0 at the end so that later stops take effect.
  pstate.reset_glitch_counter = 2;
  suspend_program();
  EXPECT_EQ(cs().machine_mode, 1);
  pstate.reset_glitch_counter = 0;
}

// ------------------------------------------------------------ frame rate

TEST_F(RuntimeTest, FrameRateDrops) {
  struct Case {
    const char *name;
    int host_control;
    int sample;
    bool again;
    int want_fps, want_code, want_strikes;
  } cases[] = {
      {"host keeps up", 2, 60, false, 60, 0, 0},
      {"slow host drops to 30", 2, 59, false, 30, 8, 0},
      {"a second drop within 2 s strikes", 2, 59, true, 30, 10, 1},
      {"the host is not blamed below control 2", 1, 20, false, 60, 0, 0},
  };
  wexo_system_active = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    app.host_framerate_control = c.host_control;
    app.perf_history[0].words[7] = 0;
    cs().fps_strikes = 0;
    // Far in the past, so the first drop of a row falls outside the 2 s window and gives no
    // strike.
    cs().last_fps_drop = -100000;
    for (int32_t &s : cs().fps_samples) s = c.sample;
    // Equal marks mean no CPU use or time between them, which leaves the frame samples as the only
    // cause for a drop.
    cs().cpu_marks[0] = cs().cpu_marks[2] = 0;
    cs().time_marks[0] = cs().time_marks[2] = 0;
    cs().current_fps = cs().target_fps = 60;
    update_frame_rate();
    if (c.again) {
      // Only the rate is restored. last_fps_drop keeps the time of the first drop, so the second
      // one comes within the window.
      cs().current_fps = 60;
      update_frame_rate();
    }
    EXPECT_EQ(cs().current_fps, c.want_fps);
    EXPECT_EQ(app.perf_history[0].words[7], c.want_code);
    EXPECT_EQ(cs().fps_strikes, c.want_strikes);
  }
  // Strikes stop at 5.
  app.host_framerate_control = 2;
  cs().fps_strikes = 5;
  cs().current_fps = 60;
  // A drop just now would earn another strike, were the count not already at its limit.
  cs().last_fps_drop = wexo_get_time();
  update_frame_rate();
  EXPECT_EQ(cs().fps_strikes, 5);
  // A halving request halves a rate at its target.
  cs().current_fps = cs().target_fps = 30;
  app.halve_request = 1;
  update_frame_rate();
  EXPECT_EQ(cs().current_fps, 15);
  EXPECT_EQ(app.perf_history[0].words[7], 9);
  EXPECT_EQ(app.halve_request, 0);
}

// ------------------------------------------------------------ names

TEST(RuntimeNames, ListingIdOfAFileName) {
  // The id is the run of lower-case letters, digits and hyphens just before ".vn", which need not
  // end the name. In "My_Cart.VN" the capital C cuts it to "art"; a name without ".vn", or with
  // nothing before it, gives an empty string.
  struct Case {
    const char *name, *id;
  } cases[] = {
      {"/home/u/.local/share/vorn-5/forum/carts/jelpi-3.vn.png", "jelpi-3"},
      {"a/b/My_Cart.VN", "art"},  // upper case ends the id; ".vn" in any case
      {".vn", ""},
      {"nothing here", ""},
      {"x/19488.vn", "19488"},
      {"dir/.vn", ""},
  };
  for (const Case &c : cases) EXPECT_STREQ(get_zid_from_filename(c.name), c.id) << c.name;
}

// 400 characters are cut to 254 plus the closing zero. A null message empties the text, so an
// earlier one does not remain.
TEST(RuntimeNames, AssertMessageKeeps254Characters) {
  const std::string long_text(400, 'q');
  vorn5_assert_message(long_text.c_str());
  EXPECT_EQ(std::strlen(pstate.assert_message), 254u);
  vorn5_assert_message(nullptr);
  EXPECT_STREQ(pstate.assert_message, "");
}

}  // namespace
