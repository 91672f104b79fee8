// The system bindings called from C on a fresh script state: the output
// name of extcmd "set_filename", the menu labels, the devkit keyboard and
// mouse queries with their one-time notice, the cart-data dirty flag,
// print's colour argument, the printh file names and targets that are not
// regular files, and the number readers at their edges.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "api_fixture.h"
#include "test_util.h"
#include "vorn5_printh.h"
#include "vorn5_run_chain.h"
#include "wexo_core.h"
#include "wexo_file.h"

namespace {

using std::string;

struct SystemTest : ApiTest {
  void SetUp() override {
    ApiTest::SetUp();
    made = std::make_unique<test_util::TempDir>("vorn5_system_");
    ASSERT_FALSE(made->path().empty());
    home = made->path();
    const char *old = std::getenv("HOME");
    old_home = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    const char *data = std::getenv("XDG_DATA_HOME");
    had_data_home = data != nullptr;
    old_data_home = data ? data : "";
    unsetenv("XDG_DATA_HOME");
    std::memcpy(old_title, wexo_state.app_title, sizeof old_title);
  }
  void TearDown() override {
    setenv("HOME", old_home.c_str(), 1);
    if (had_data_home) setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
    std::memcpy(wexo_state.app_title, old_title, sizeof old_title);
    EXPECT_TRUE(test_util::remove_tree(home)) << home;
    ApiTest::TearDown();
  }
  string text(int i) { return lua_tostring(L, i) ? lua_tostring(L, i) : "(none)"; }

  std::unique_ptr<test_util::TempDir> made;
  string home, old_home, old_data_home;
  bool had_data_home = false;
  char old_title[sizeof wexo_state.app_title];
};

TEST_F(SystemTest, OutputName) {
  struct Case {
    std::vector<Arg> args;
    const char *want;
  } cases[] = {
      {{"set_filename", "a/b.png"}, "a_b"},
      {{"set_filename", "shot.1.png"}, "shot"},
      {{"set_filename", "100%/..x"}, "100%_"},
      {{"set_filename", "0123456789012345678901234567890123456789012345678901234567890123456789"},
       "012345678901234567890123456789012345678901234567890123456789012"},
      {{"set_filename"}, ""},
  };
  for (const Case &c : cases) {
    std::strcpy(pstate.output_name, "old");
    ASSERT_EQ(call("extcmd", c.args), 0);
    EXPECT_STREQ(pstate.output_name, c.want);
  }
}

TEST_F(SystemTest, MenuLabels) {
  struct Case {
    std::vector<Arg> args;
    int item;
    const char *want;
  } cases[] = {
      {{fx(1), "a label longer than sixteen"}, 1, "a label longer t"},
      {{fx(5.9), "five"}, 5, "five"},
      {{fx(2), Arg::nil()}, 2, ""},
      {{fx(3), fx(1.5)}, 3, "1.5"},
      {{fx(0.99), "no"}, 1, "old"},
      {{fx(6), "no"}, 5, "old"},
  };
  for (const Case &c : cases) {
    std::strcpy(cs().menu_labels[c.item], "old");
    ASSERT_EQ(call("_menuitem", c.args), 0);
    EXPECT_STREQ(cs().menu_labels[c.item], c.want);
  }
}

TEST_F(SystemTest, ExtcmdWords) {
  ASSERT_EQ(call("extcmd", {"rec_frames"}), 0);
  EXPECT_EQ(app.record_frames, 1);
  ASSERT_EQ(call("extcmd", {"video"}), 0);
  EXPECT_EQ(app.record_frames, 0);
  app.menu_cursor = 3;
  ASSERT_EQ(call("extcmd", {"pause", fx(1)}), 0);
  EXPECT_EQ(app.menu_state, 1);
  EXPECT_EQ(app.menu_cursor, 3);
  ASSERT_EQ(call("extcmd", {"controls"}), 0);
  EXPECT_EQ(app.menu_state, 3);
  EXPECT_EQ(app.menu_cursor, 0);
  // reset: at most once per 500 ms, and not while the reset glitch runs.
  app.last_reset_ms = wexo_get_time() - 1000;
  ASSERT_EQ(call("extcmd", {"reset"}), 0);
  EXPECT_EQ(pstate.reset_glitch_counter, 1);
  pstate.reset_glitch_counter = 0;
  ASSERT_EQ(call("extcmd", {"reset"}), 0);
  EXPECT_EQ(pstate.reset_glitch_counter, 0);
  // The label is a copy of the presented display: the screen through the
  // screen palette.
  pstate.cart_state.draw_state.screen_pal[9] = 9;
  pstate.screen_bitmap->rows[5][7] = 9;
  pstate.display_bitmap[0]->rows[5][7] = 9;
  ASSERT_EQ(call("extcmd", {"label"}), 0);
  ASSERT_NE(cart()->label, nullptr);
  EXPECT_EQ(cart()->label->rows[5][7], 9);
  wexo_quit = 0;
  ASSERT_EQ(call("extcmd", {"shutdown"}), 0);
  EXPECT_EQ(wexo_quit, 1);
  wexo_quit = 0;
}

TEST_F(SystemTest, DevkitInput) {
  // Without 0x5f2d bit 0 nothing is readable.
  pstate.key_queue[0] = 'a';
  pstate.key_count = 1;
  ASSERT_EQ(call("stat", {fx(30)}), 1);
  EXPECT_FALSE(lua_toboolean(L, 1));
  poke(0x5f2d, 1);
  pstate.key_queue[1] = 'b';
  pstate.key_count = 2;
  const char *want[] = {"a", "b", ""};
  for (const char *w : want) {
    ASSERT_EQ(call("stat", {fx(31)}), 1);
    EXPECT_EQ(text(1), w);
  }
  EXPECT_EQ(pstate.key_count, 0);
  // The mouse edges are taken once; relative motion needs bit 2.
  ds().devkit_mouse_activity = 0x0d;
  ASSERT_EQ(call("stat", {fx(37)}), 1);
  EXPECT_EQ(result(1), fx(5));
  ASSERT_EQ(call("stat", {fx(37)}), 1);
  EXPECT_EQ(result(1), 0);
  cs().button_state.btn_mouse[0] = 3;
  cs().button_state.btn_mouse[3] = -2;
  ASSERT_EQ(call("stat", {fx(35)}), 1);
  EXPECT_EQ(result(1), fx(3));
  ASSERT_EQ(call("stat", {fx(39)}), 1);
  EXPECT_EQ(result(1), 0);
  poke(0x5f2d, 5);
  ASSERT_EQ(call("stat", {fx(39)}), 1);
  EXPECT_EQ(result(1), fx(-2));
}

TEST_F(SystemTest, DevkitNotice) {
  testing::internal::CaptureStderr();
  wexo_stub_trace = 1;
  poke(0x5f2d, 1);
  call("stat", {fx(30)});  // a local cart: no notice
  std::strcpy(cs().running_zid, "listed");
  cs().cart_program = 1;
  call("stat", {fx(29)});  // the joystick count is no keyboard query
  call("stat", {fx(32)});
  call("stat", {fx(30)});
  wexo_stub_trace = 0;
  const string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "msg: devkit mouse enabled\n");
}

TEST_F(SystemTest, CartDataDirty) {
  std::strcpy(cs().cartdata_id, "t");
  cs().cartdata_dirty = 0;
  cs().cartdata_words[3] = fx(2);
  ASSERT_EQ(call("dset", {fx(3), fx(2)}), 0);
  EXPECT_EQ(cs().cartdata_dirty, 0);
  ASSERT_EQ(call("dset", {fx(3.99), fx(-1.5)}), 0);
  EXPECT_EQ(cs().cartdata_dirty, 1);
  EXPECT_EQ(cs().cartdata_words[3], fx(-1.5));
  ASSERT_EQ(call("dget", {"3"}), 1);
  EXPECT_EQ(result(1), fx(-1.5));
}

TEST_F(SystemTest, PrintColourArgument) {
  poke(0x5f34, 1);
  // Integer bit 0x1000: the fraction is the fill pattern, 0x100 transparent.
  ASSERT_EQ(call("print", {"x", int32_t(0x11085a5a)}), 1);
  EXPECT_EQ(ds().pen_col, 8);
  EXPECT_EQ(ds().fill_pattern, 0x15a5a);
  poke(0x5f34, 0);
  ASSERT_EQ(call("print", {"x", fx(0), fx(0), int32_t(0x10031111)}), 1);
  EXPECT_EQ(ds().pen_col, 3);
  EXPECT_EQ(ds().fill_pattern, 0x15a5a);
  EXPECT_EQ(result(1), fx(4));
  // One or three arguments keep the pen.
  ASSERT_EQ(call("print", {"x", fx(1), fx(2)}), 1);
  EXPECT_EQ(ds().pen_col, 3);
}

TEST_F(SystemTest, LogFileNames) {
  struct Case {
    const char *name;
    int to_desktop;
    const char *want;  // the path's end, or null when refused
  } cases[] = {
      {"log", 1, "/log.vnl"},
      {"a.txt", 1, "/a.txt"},
      {"a.csv.txt", 1, "/a.csv.txt"},
      {"a.png", 1, "/a.png.vnl"},
      {"my log_1.ppm", 1, "/my log_1.ppm"},
      {"sub/x", 0, "/appdata/" "VORN-5" "/sub/x.vnl"},  // no data container: no title
      {"sub/x", 1, nullptr},
      {"Log", 1, nullptr},
      {"a..b", 0, nullptr},
      {"../x", 0, nullptr},
      {"a-b", 1, nullptr},
      {"a\\b", 0, nullptr},
      {"\xe9", 1, nullptr},
  };
  std::strcpy(wexo_state.app_title, "system");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char out[WEXO_PATH_SIZE] = "x";
    const int refused = get_vnl_log_file_name(c.name, out, sizeof out, c.to_desktop);
    if (!c.want) {
      EXPECT_EQ(refused, 1);
      EXPECT_STREQ(out, "");
      continue;
    }
    ASSERT_EQ(refused, 0);
    const string path = out, end = c.want;
    EXPECT_EQ(path.substr(0, home.size()), home);
    EXPECT_EQ(path.substr(path.size() - end.size()), end);
  }
  // A plain fit test: the finished path must fit the buffer.
  char small[16];
  EXPECT_EQ(get_vnl_log_file_name("x", small, sizeof small, 1), 1);
  const string room(WEXO_PATH_SIZE - home.size() - 1 - 4 - 1, 'a');
  char out[WEXO_PATH_SIZE];
  EXPECT_EQ(get_vnl_log_file_name(room.c_str(), out, sizeof out, 1), 0);
  EXPECT_EQ(std::strlen(out), size_t(WEXO_PATH_SIZE - 1));
  EXPECT_EQ(get_vnl_log_file_name((room + "a").c_str(), out, sizeof out, 1), 1);
  EXPECT_EQ(get_vnl_log_file_name(nullptr, out, sizeof out, 1), 1);
}

TEST_F(SystemTest, LogFileTargets) {
  // A FIFO is no regular file: refused at once (no reader, no wait).
  const string fifo = home + "/pipe.vnl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  wexo_stub_trace = 1;
  ASSERT_EQ(call("printh", {"x", "pipe", Arg::nil(), fx(1)}), 0);
  wexo_stub_trace = 0;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "msg: printh: could not write file\n");
  // The byte budget counts up to the first zero byte; the limit itself is refused.
  app.printh_bytes = VORN5_PRINTH_MAX_BYTES - 3;
  EXPECT_EQ(call("printh", {"ab", "log", Arg::nil(), fx(1)}), 0);
  EXPECT_EQ(app.printh_bytes, VORN5_PRINTH_MAX_BYTES - 1);
  EXPECT_EQ(call("printh", {"c", "log", Arg::nil(), fx(1)}), -1);
  EXPECT_EQ(error, "printh: too much log data (10mb max)");
  // The file table holds each path once.
  EXPECT_EQ(std::count(app.printh_files, app.printh_files + std::strlen(app.printh_files), '|'), 2);
}

TEST_F(SystemTest, LoadRefusals) {
  // Only carts of the data container load (it holds none yet); the
  // parameter for the next cart and the load status are set first.
  const char *names[] = {"#x", "@clip", "@clip.vn", "@clip.png", "@clip.vn.png", "nothere", "__x", "@dropped"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    std::strcpy(cs().next_param, "old");
    app.load_status = 5;
    ASSERT_EQ(call("load", {name, Arg::nil(), "param"}), 1);
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_STREQ(cs().next_param, "param");
    EXPECT_EQ(app.load_status, 0);
  }
  ASSERT_EQ(call("load", {"x"}), 1);
  EXPECT_STREQ(cs().next_param, "");
  // No name, or while the reset glitch runs: nothing at all.
  EXPECT_EQ(call("load", {fx(1)}), 0);
  pstate.reset_glitch_counter = 2;
  EXPECT_EQ(call("load", {"x"}), 0);
  pstate.reset_glitch_counter = 0;
}

TEST_F(SystemTest, RunChain) {
  // A load without a breadcrumb from the prompt starts a new chain; with
  // one (or from a running cart) the chain stays.
  reset_run_chain();
  add_run_chain_item("first.vn", "back", 0);
  ASSERT_EQ(call("stat", {fx(100)}), 1);
  EXPECT_EQ(text(1), "back");
  cs().cart_program = 1;
  call("load", {"x"});
  EXPECT_EQ(run_chain_items, 1);
  cs().cart_program = 0;
  call("load", {"x", "crumb"});
  EXPECT_EQ(run_chain_items, 1);
  call("load", {"x"});
  EXPECT_EQ(run_chain_items, 0);
  ASSERT_EQ(call("stat", {fx(100)}), 1);
  EXPECT_TRUE(lua_isnil(L, 1));
  // go_back follows the top record; with an empty chain it is an unknown word.
  add_run_chain_item("first.vn", "back", 0);
  ASSERT_EQ(call("extcmd", {"go_back"}), 0);
  EXPECT_EQ(run_chain_items, 0);
  EXPECT_EQ(cs().pending_command, 1);
  testing::internal::CaptureStderr();
  wexo_stub_trace = 1;
  call("extcmd", {"breadcrumb"});
  wexo_stub_trace = 0;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "msg: unknown extcmd:breadcrumb\n");
  cs().pending_command = 0;
}

TEST_F(SystemTest, NumberReaders) {
  struct Case {
    std::vector<Arg> args;
    int count;
    int32_t want;
  } cases[] = {
      {{"123456789", fx(1)}, 1, int32_t(0x67890000)},  // hex digits past 32 bits are lost
      {{"12345678z", fx(3)}, 1, int32_t(0x23456780)},  // a non-digit counts as 0
      {{" +42", fx(2)}, 1, 42},
      {{"99999999999", fx(2)}, 1, int32_t(uint32_t(99999999999ull))},
      {{"x", fx(2)}, 1, 0},
      {{" 1.5 ", fx(0)}, 1, fx(1.5)},
      {{"0x", fx(0)}, 0, 0},
      {{"", fx(4)}, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0].text);
    ASSERT_EQ(call("tonum", c.args), c.count);
    if (c.count) {
      EXPECT_EQ(result(1), c.want);
    }
  }
  // split: many pieces, and a width above the length.
  ASSERT_EQ(call("split", {"abc", fx(100)}), 1);
  EXPECT_EQ(lua_rawlen(L, 1), 1u);
  ASSERT_EQ(call("split", {string(5000, ',').c_str()}), 1);
  EXPECT_EQ(lua_rawlen(L, 1), 5001u);
}

}  // namespace
