// The console settings without a running player: the reader's prefix match
// and refusals, the command line's options and values, and the prompt's
// config command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "vorn5_settings.h"
#include "wexo.h"

namespace {

// Each call of the print hook adds one text and colour pair, in order, so a test can compare the
// whole output of a command, not just its last line.
std::vector<std::pair<std::string, int>> printed;
void watch(const char *text, int colour) { printed.push_back({text, colour}); }

// Tests here share the global app, cconfig and machine record, so each begins from SetUp. Some
// call SetUp again between two command lines to drop the first one's flags. It overwrites app's
// file pointers without closing them, so a test that opened a file leaves it to TearDown.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    static const vorn5_app blank{};
    app = blank;
    vorn5_clear_machine_record();
    // A volume of 0 counts as muted and is not raised by a later config line, so a test that left
    // it at 0 would mute the ones after it. Likewise -export leaves headless at 1.
    cconfig.sound_volume = 256;
    cconfig.headless = 0;
    set_default_app_config();
    // These two are globals outside app, so assigning the blank record does not reset them.
    vorn5_step_ms = vorn5_frame_limit = 0;
    printed.clear();
    vorn5_print_watch = watch;
  }
  void TearDown() override {
    vorn5_print_watch = nullptr;
    if (app.input_file) std::fclose(app.input_file);
    if (app.output_file) std::fclose(app.output_file);
  }
  // Builds an argv as main would get it: the program name first, a null pointer last and not
  // counted. For {"-volume", "300"} the parser sees a count of 3 and an array of 4 pointers. The
  // result is the parser's own, 0 when it accepts the line.
  static int args(std::vector<std::string> list) {
    list.insert(list.begin(), "vorn5");
    std::vector<char *> v;
    for (std::string &s : list) v.push_back(&s[0]);
    v.push_back(nullptr);
    static std::vector<std::string> keep;
    keep = list;
    return process_arguments(int(list.size()), v.data());
  }
};

TEST_F(Settings, ReaderMatchesByPrefix) {
  // The key needs no blank after it: "volume" matches as a prefix and the remaining "7" is the
  // value.
  vorn5_load_config("volume7");
  EXPECT_EQ(app.console_volume, 7);
  EXPECT_EQ(cconfig.sound_volume, 7);
  vorn5_load_config("volume 300");  // kept as read; the engine's copy is clamped
  EXPECT_EQ(app.console_volume, 300);
  EXPECT_EQ(cconfig.sound_volume, 256);
  vorn5_load_config("gif_scalex");   // no number: unchanged
  EXPECT_EQ(app.gif_scale, 3);
  vorn5_load_config("gif_scale 5 9");
  EXPECT_EQ(app.gif_scale, 5);
  vorn5_load_config("// gif_scale 7");
  vorn5_load_config("version 0.2.5c");
  vorn5_load_config("");
  EXPECT_EQ(app.gif_scale, 5);
  // The number is not copied into the field: 1 leaves the filter at 0 and only 2 gives 1.
  vorn5_load_config("content_filter 1");
  EXPECT_EQ(app.browse_filter, 0);
  vorn5_load_config("content_filter 2");
  EXPECT_EQ(app.browse_filter, 1);
  vorn5_load_config("button_keys 4 5");
  EXPECT_EQ(app.button_keys[0], 4);
  EXPECT_EQ(app.button_keys[1], 5);
  EXPECT_EQ(app.button_keys[2], 0);
  // 9 replaces the 4, then "x" ends the reading, so the second entry still holds the 5 of the line
  // before and the 7 is not stored.
  vorn5_load_config("button_keys 9 x 7");  // stops at the first word that is no number
  EXPECT_EQ(app.button_keys[0], 9);
  EXPECT_EQ(app.button_keys[1], 5);
}

TEST_F(Settings, MutedStaysMuted) {
  cconfig.sound_volume = 0;
  vorn5_load_config("volume 100");
  EXPECT_EQ(app.console_volume, 100);
  EXPECT_EQ(cconfig.sound_volume, 0);
}

TEST_F(Settings, PathKeys) {
  // The doubled escapes put two backslashes in the line. They become a single '/', as "//" does,
  // the blanks on both ends go and a closing '/' is added.
  vorn5_load_config("root_path  /a\\\\b//c  ");
  EXPECT_STREQ(pstate.root_folder, "/a/b/c/");
  // None of these three gives a folder, so the earlier one stays. Unlike "volume7", a path key
  // needs a separator before its value, and the '=' further down serves as one.
  vorn5_load_config("root_path");
  vorn5_load_config("root_path ");
  vorn5_load_config("root_pathX");
  EXPECT_STREQ(pstate.root_folder, "/a/b/c/");
  vorn5_load_config("cdata_path=/d");
  EXPECT_STREQ(pstate.cdata_folder, "/d/");
}

// The online service's address: read, cut of trailing '/' and blanks,
// refused whole when it holds control bytes or blanks or does not fit, and
// never written back.
TEST_F(Settings, ServiceAddress) {
  EXPECT_STREQ(app.service_address, "") << "no address by default: nothing is requested";
  struct {
    const char *line, *address;
  } cases[] = {
      {"service_address http://127.0.0.1:8000", "http://127.0.0.1:8000"},
      {"service_address https://carts.example/base//  \r", "https://carts.example/base"},
      {"service_address http://a b", ""},
      {"service_address http://a\x01b", ""},
      {"service_address", ""},
  };
  // The rows run in order without a reset: the second stores an address, so the empty result of
  // the third shows that a refused line clears the old address instead of keeping it.
  for (const auto &c : cases) {
    vorn5_load_config(c.line);
    EXPECT_STREQ(app.service_address, c.address) << c.line;
  }
  vorn5_load_config(("service_address http://" + std::string(300, 'a')).c_str());
  EXPECT_STREQ(app.service_address, "");
  // Stores a valid address first, since its absence from the saved text would prove nothing with
  // an empty field.
  vorn5_load_config("service_address http://kept.example");
  cbuffer *b = wexo_create_buffer(4096);
  vorn5_save_config(b);
  const std::string written(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  EXPECT_EQ(written.find("service_address"), std::string::npos);
}

// A folder is kept only when its written line fits a config.txt line (254
// characters), so what is written reads back on the next start.
TEST_F(Settings, FolderMustFitItsWrittenLine) {
  vorn5_load_config("cdata_path /d");
  const std::string fits = "/" + std::string(241, 'f') + "/";  // "cdata_path " + 243 = 254
  vorn5_load_config(("cdata_path " + fits).c_str());
  EXPECT_EQ(std::string(pstate.cdata_folder), fits);
  // "cdata_path " has 11 characters, and 11 + 244 = 255 is one past the limit. The refusal leaves
  // the previous folder in place.
  const std::string over = "/" + std::string(242, 'o');  // cleaned to 244 characters with its '/'
  vorn5_load_config(("cdata_path " + over).c_str());
  EXPECT_EQ(std::string(pstate.cdata_folder), fits);
  // The same limit holds on the command line, yet the parser still returns 0: an overlong folder
  // is dropped, not reported as a bad argument.
  ASSERT_EQ(args({"-root_path", "/" + std::string(300, 'r')}), 0);
  EXPECT_EQ(std::string(pstate.root_folder).find("rrrr"), std::string::npos);
}

TEST_F(Settings, LongValuesStayInTheirFields) {
  const std::string path(3000, 'p');
  vorn5_load_config(("root_path " + path).c_str());
  EXPECT_LT(std::strlen(pstate.root_folder), sizeof pstate.root_folder);
  // Unlike folders, these values are cut to what their field holds, and the parser still returns
  // 0.
  ASSERT_EQ(args({"-p", std::string(3000, 'q'), "-url_code", std::string(5000, 'u'), "-cid", std::string(300, 'c'),
                  "-export", std::string(2000, 'e')}),
            0);
  EXPECT_EQ(std::strlen(pstate.cart_state.next_param), 1024u);
  EXPECT_EQ(std::strlen(app.url_code), 2047u);
  EXPECT_EQ(std::strlen(app.cart_id), 255u);
  EXPECT_EQ(std::strlen(app.export_target), 1023u);
}

TEST_F(Settings, CommandLineValuesAndFlags) {
  // An unknown option is no error, and the word after it is not taken for the cart's name.
  ASSERT_EQ(args({"-foo", "word", "cart.vn"}), 0);
  EXPECT_STREQ(app.cart_name, "cart.vn");
  SetUp();
  ASSERT_EQ(args({"-run", "a.vn", "b.vn"}), 0);
  EXPECT_EQ(app.run_flag, 1);
  EXPECT_EQ(pstate.exec_mode, 0);
  EXPECT_STREQ(app.cart_name, "a.vn");
  SetUp();
  // Here "-x" is consumed as the value, so exec_mode stays 0. The option also turns headless on by
  // itself.
  ASSERT_EQ(args({"-export", "-x", "c.vn"}), 0);  // the export name may begin with '-'
  EXPECT_STREQ(app.export_target, "-x");
  EXPECT_EQ(pstate.exec_mode, 0);
  EXPECT_EQ(cconfig.headless, 1);
  EXPECT_STREQ(app.cart_name, "c.vn");
  SetUp();
  ASSERT_EQ(args({"-x", "-headless", "-framebuffer", "d.vn"}), 0);
  EXPECT_STREQ(app.cart_name, "d.vn");
  EXPECT_EQ(pstate.exec_mode, 1);
  EXPECT_EQ(cconfig.framebuffer, 1);
  // SetUp does not reset this flag, so it is cleared by hand before the next command line.
  cconfig.framebuffer = 0;
  SetUp();
  ASSERT_EQ(args({"-gif_len", "200", "-joystick", "3", "-displays_x", "4", "-tv_frame", "1", "-glitch_test", "5",
                  "-kiosk", "-global_api", "-accept_future", "1", "-step_ms", "34", "-frames", "9"}),
            0);
  EXPECT_EQ(app.gif_len, 200);
  EXPECT_EQ(app.joystick_index, 3);
  EXPECT_EQ(app.displays_x, 4);
  EXPECT_EQ(app.tv_frame, 1);
  EXPECT_EQ(app.glitch_test, 5);
  // A single -kiosk sets both entries.
  EXPECT_EQ(app.kiosk[0] + app.kiosk[1], 2);
  EXPECT_EQ(app.global_api, 1);
  EXPECT_EQ(app.accept_future, 1);
  EXPECT_EQ(vorn5_step_ms, 34);
  EXPECT_EQ(vorn5_frame_limit, 9);
  SetUp();
  // The "-x" behind the bar has no effect, so exec_mode stays 0.
  ASSERT_EQ(args({"a.vn", "|", "-x"}), 0);
  EXPECT_EQ(pstate.exec_mode, 0);
  ASSERT_EQ(args({"&b.vn"}), 0);
  SetUp();
  // The command line clamps the console volume itself, where the config reader keeps 300 as read.
  // A value that is no number gives 0 here instead of leaving the setting alone.
  ASSERT_EQ(args({"-volume", "300"}), 0);
  EXPECT_EQ(app.console_volume, 256);
  ASSERT_EQ(args({"-volume", "x"}), 0);
  EXPECT_EQ(app.console_volume, 0);
  EXPECT_EQ(cconfig.sound_volume, 0);
  SetUp();
  // 1023 characters is the longest name accepted; one more is refused with 1, not cut.
  EXPECT_EQ(args({std::string(1024, 'n')}), 1);
  SetUp();
  EXPECT_EQ(args({std::string(1023, 'n')}), 0);
  EXPECT_EQ(std::strlen(app.cart_name), 1023u);
}

// Each file holds its own path, so the line read back tells which one was opened. The missing file
// is passed over, the next opens and the third does not replace it.
TEST_F(Settings, TwoInputFilesOpenTheFirst) {
  const std::string a = testing::TempDir() + "settings_in_a", b = testing::TempDir() + "settings_in_b";
  for (const std::string &p : {a, b}) {
    FILE *f = std::fopen(p.c_str(), "w");
    std::fputs(p.c_str(), f);
    std::fclose(f);
  }
  ASSERT_EQ(args({"-i", testing::TempDir() + "no/such", "-i", a, "-i", b}), 0);
  ASSERT_NE(app.input_file, nullptr);
  char line[512] = "";
  ASSERT_NE(std::fgets(line, sizeof line, app.input_file), nullptr);
  EXPECT_EQ(std::string(line), a);
}

TEST_F(Settings, ConfigCommand) {
  pstate.exec_mode = 1;  // the lines go to standard output, stopped machine
  struct Case {
    const char *text;
    std::vector<std::pair<std::string, int>> lines;
  } cases[] = {
      {"volume 3", {{"set volume: 8", 14}}},
      {"volume 900", {{"set volume: 256", 14}}},
      {"volume", {{"config volume [val]", 14}, {"val: 8 quiet .. 256 loud", 12}, {"current volume: 256", 6}}},
      {"theme blue", {{"set theme to blue", 14}}},
      {"themeclassic", {{"set theme to classic", 14}}},
      {"browse_filter 1", {{"filter on", 14}}},
      {"gif_len 500", {{"set gif_len: 120", 14}}},
      {"gif_reset_mode 7", {{"set gif_reset_mode: 1", 14}}},
      {"tab_width 9", {{"set tab_width: 8", 14}}},
      {"screenshot_scale 0", {{"set screenshot_scale: 1", 14}}},
      {"nonsense",
       {{"config [setting]", 14}, {"", 6}, {"available settings:", 12}, {"volume", 6}, {"theme", 6},
        {"gif_len", 6}, {"gif_reset_mode", 6}, {"gif_scale", 6}, {"screenshot_scale", 6}, {"browse_filter", 6},
        {"tab_width", 6}, {"", 6}}},
  };
  // The rows share state and their order matters: the bare "volume" reports 256 because "volume
  // 900" was clamped just before it.
  for (const Case &c : cases) {
    printed.clear();
    testing::internal::CaptureStdout();
    run_config(c.text);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.lines) << c.text;
    // Checked inside the loop because the next row changes the volume again. The 3 is raised to
    // the minimum of 8 in the field as well as in the message.
    if (std::string(c.text) == "volume 3") {
      EXPECT_EQ(app.console_volume, 8);
    }
  }
  // What the last command of each kind left behind: "themeclassic" overrides the earlier blue, and
  // the tab width of 9 was lowered to 8.
  EXPECT_EQ(app.gui_theme, 3);
  EXPECT_EQ(app.browse_filter, 1);
  EXPECT_EQ(app.tab_width, 8);
}

TEST_F(Settings, WriterReadBackGivesTheSameSection) {
  for (const char *line : {"volume 40", "button_keys 4 5 6 7 8 9 10 11 12 13 14 15 16", "gif_reset_mode 1",
                           "flip_ampersand 1", "root_path /x/y", "transform_screen 133", "joystick_index 2"})
    vorn5_load_config(line);
  cbuffer *b = wexo_create_buffer(4096);
  vorn5_save_config(b);
  const std::string first(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  EXPECT_NE(first.find("\nflip_ampersand 1\n\n// hide mouse"), std::string::npos);
  EXPECT_NE(first.find("\nroot_path /x/y/\n"), std::string::npos);
  // Back to defaults, so the second save can match only through what the written lines restore.
  SetUp();
  size_t pos = 0;
  // Feeds the saved text back line by line, blank lines and "//" lines included. It relies on the
  // text ending in a newline: without one, end would be npos and end + 1 would wrap to 0, starting
  // over.
  while (pos < first.size()) {
    const size_t end = first.find('\n', pos);
    vorn5_load_config(first.substr(pos, end - pos).c_str());
    pos = end + 1;
  }
  b = wexo_create_buffer(4096);
  vorn5_save_config(b);
  // Comparing the whole text catches a setting that is lost, changed or written differently after
  // one round trip.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(b->data), size_t(b->length)), first);
  wexo_destroy_buffer(b);
}

}  // namespace
