/*
 * Checks how the global configuration record is filled from command-line words and from config.txt
 * text, and how it is saved again. The table tests reset the record to its defaults, run one
 * parser and read a single field through a small function. The save tests work on real files in a
 * temporary folder, where loading also takes a copy of the record. Saving writes some keys from
 * that copy and others from the live record, and leaves a file alone that changed since it was
 * read. The record, its copy and the application hooks are shared by all the tests, so each test
 * sets up what it needs.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "wexo.h"

using test_util::TempDir;

namespace {

using field_of = int32_t (*)(const wexo_config_record &);

// Runs the option pass over a space-separated command line (argv[0] added).
void run_options(const std::string &line) {
  std::vector<std::string> words{"engine"};
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    // Empty words from repeated spaces are dropped, as a shell would do.
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char *> argv;
  // The pointers refer to the strings inside the vector, so this must wait until the last word has
  // been added; growing the vector could move them. The null that follows ends the list as in main
  // and is not counted.
  for (auto &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  wexo_process_arguments(static_cast<int>(words.size()), argv.data());
}

// An option waits for its value: an unknown option in between does not take it, so the first case
// still sets the width to 640. Volumes are stored as given here, 300 included, whereas the file
// reader limits them to 256.
TEST(EngineOptions, Values) {
  const struct {
    // A word starting with >, | or & ends the parsing. Options before it hold, so the width stays
    // 100, and those after it are ignored, so the height stays 0.
    const char *args;
    field_of field;
    int32_t want;
  } cases[] = {
      {"-width -frobnicate 640", [](const wexo_config_record &c) { return c.window_w; }, 640},
      {"-width 800 -height 600", [](const wexo_config_record &c) { return c.window_h; }, 600},
      {"-width abc", [](const wexo_config_record &c) { return c.window_w; }, 0},
      {"-timeout 0", [](const wexo_config_record &c) { return c.timeout; }, 1},
      {"-timeout 999", [](const wexo_config_record &c) { return c.timeout; }, 240},
      {"-preblit_scale 12", [](const wexo_config_record &c) { return c.preblit_scale; }, 8},
      {"-preblit_scale -3", [](const wexo_config_record &c) { return c.preblit_scale; }, 0},
      {"-sound_volume 300", [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 300},
      {"-sound 7", [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 7},
      {"-music 9", [](const wexo_config_record &c) { return int32_t(c.music_volume); }, 9},
      {"-mix_buffer_size 100", [](const wexo_config_record &c) { return int32_t(c.mix_buffer_size); }, 100},
      {"-foreground_sleep_ms 900", [](const wexo_config_record &c) { return c.foreground_sleep_ms; }, 900},
      {"-software_blitter 1", [](const wexo_config_record &c) { return c.software_blit; }, 1},
      {"-width 100 > -height 50", [](const wexo_config_record &c) { return c.window_h; }, 0},
      {"-width 100 >log -height 50", [](const wexo_config_record &c) { return c.window_w; }, 100},
      {"-height |x 50", [](const wexo_config_record &c) { return c.window_h; }, 0},
      {"-height &5", [](const wexo_config_record &c) { return c.window_h; }, 0},
      {"5 -display 2", [](const wexo_config_record &c) { return c.display; }, 2},
      {"-x -width 5", [](const wexo_config_record &c) { return c.headless; }, 1},
      {"-x 5", [](const wexo_config_record &c) { return c.window_w; }, 0},
      {"-xyzzy", [](const wexo_config_record &c) { return c.headless; }, 1},
      {"-headless 12", [](const wexo_config_record &c) { return c.headless; }, 1},
      {"-framebuffer", [](const wexo_config_record &c) { return c.framebuffer; }, 1},
      {"-draw_rect 1,2", [](const wexo_config_record &c) { return c.draw_rect[2]; }, 4096},
      {"-draw_rect 1,2,3,4", [](const wexo_config_record &c) { return c.draw_rect[3]; }, 4},
  };
  for (const auto &c : cases) {
    // Without this reset a field set by one case would still be there for the next.
    wexo_config_default();
    run_options(c.args);
    EXPECT_EQ(c.field(cconfig), c.want) << c.args;
  }
  wexo_config_default();
  // Paths from the command line are kept letter for letter: the tilde is not expanded and no slash
  // is added, unlike desktop_path in the file.
  run_options("-home /tmp/some/where -desktop ~/pics");
  EXPECT_STREQ(cconfig.home_path, "/tmp/some/where");
  EXPECT_STREQ(cconfig.desktop_path, "~/pics");
  wexo_config_default();
}

// The hook is a plain function without a context argument, so the lines are gathered in a global.
// Each one is copied into a string and does not depend on the reader's buffer afterwards.
std::vector<std::string> handed_over;
void collect_line(const char *line) { handed_over.push_back(line); }

// The length is passed along, so the text may end without a newline, as several cases do.
void read_text(const std::string &text) { wexo_config_read(text.data(), text.size()); }

TEST(ConfigFile, KeysAndClamps) {
  // The padding puts "windowed 1" at offset 254. A reader that cut long lines into pieces could
  // take it for a line of its own. The last case shows that 254 characters plus the line ending
  // are still accepted.
  std::string tail_as_line = "sound_volume 12" + std::string(239, ' ') + "windowed 1";
  const struct {
    // Out-of-range values are not treated alike: volumes and sleep times go to the nearest limit,
    // but a mix buffer of 8193 becomes 1024, not 8192. A number too large for the field stops at
    // INT32_MAX instead of wrapping.
    std::string text;
    field_of field;
    int32_t want;
  } cases[] = {
      {"sound_volume 300\n", [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 256},
      {"sound_volume -5\n", [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 0},
      {"music_volume 100\n", [](const wexo_config_record &c) { return int32_t(c.music_volume); }, 100},
      {"mix_buffer_size 256\n", [](const wexo_config_record &c) { return int32_t(c.mix_buffer_size); }, 1024},
      {"mix_buffer_size 8192\n", [](const wexo_config_record &c) { return int32_t(c.mix_buffer_size); }, 8192},
      {"mix_buffer_size 8193\n", [](const wexo_config_record &c) { return int32_t(c.mix_buffer_size); }, 1024},
      {"foreground_sleep_ms 500\n", [](const wexo_config_record &c) { return c.foreground_sleep_ms; }, 200},
      {"background_sleep_ms -1\n", [](const wexo_config_record &c) { return c.background_sleep_ms; }, 0},
      {"show_fps1\n", [](const wexo_config_record &c) { return c.show_fps; }, 1},
      {"show_fps_x 1\n", [](const wexo_config_record &c) { return c.show_fps; }, 0},
      {"window_size 640 480\n", [](const wexo_config_record &c) { return c.window_h; }, 480},
      {"video_mode 320 200\n", [](const wexo_config_record &c) { return c.screen_w; }, 320},
      {"video_mode 320 200\n", [](const wexo_config_record &c) { return c.window_h; }, 200},
      {"screen_size 7 9\r\n", [](const wexo_config_record &c) { return c.screen_h; }, 9},
      {"fullscreen_method x\n", [](const wexo_config_record &c) { return c.fullscreen_method; }, 1},
      {"fullscreen_method 2", [](const wexo_config_record &c) { return c.fullscreen_method; }, 2},
      {"window_position 10 20\n", [](const wexo_config_record &c) { return c.window_y; }, 20},
      {"windowed 1\n", [](const wexo_config_record &c) { return c.windowed; }, 1},
      {"// windowed 1\n", [](const wexo_config_record &c) { return c.windowed; }, 0},
      {"sessions 41\n", [](const wexo_config_record &c) { return c.sessions; }, 41},
      {"sessions", [](const wexo_config_record &c) { return c.sessions; }, 0},
      {"sessions 99999999999\n", [](const wexo_config_record &c) { return c.sessions; }, INT32_MAX},
      {"rmb_key 226\n", [](const wexo_config_record &c) { return c.rmb_key; }, 226},
      {"read_controllers_in_background 1\n",
       [](const wexo_config_record &c) { return c.read_controllers_in_background; }, 1},
      // A line over the limit is dropped whole, its tail included.
      {tail_as_line + "\n", [](const wexo_config_record &c) { return c.windowed; }, 0},
      {tail_as_line + "\n", [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 256},
      {"sound_volume 12" + std::string(239, ' ') + "\r\n",
       [](const wexo_config_record &c) { return int32_t(c.sound_volume); }, 12},
  };
  for (const auto &c : cases) {
    wexo_config_default();
    read_text(c.text);
    EXPECT_EQ(c.field(cconfig), c.want) << c.text;
  }
}

TEST(ConfigFile, ScancodeMapAndDesktop) {
  const struct {
    // A malformed pair ends the list, as the space in "1=2, 3=4" does, but an out-of-range one is
    // only skipped: after 8=512 the pair 0=9 is still read. When two sources share a target, the
    // reverse entry holds the later one.
    const char *line;
    std::vector<std::pair<int, int>> map, reverse;
  } cases[] = {
      {"map_scancodes 42=41,229=79", {{42, 41}, {229, 79}}, {{41, 42}, {79, 229}}},
      {"map_scancodes   1=2,3=4,", {{1, 2}, {3, 4}}, {{2, 1}, {4, 3}}},
      {"map_scancodes 600=1,5=0", {}, {}},
      {"map_scancodes 1=2, 3=4", {{1, 2}}, {{2, 1}}},
      {"map_scancodes 1=2,x3=4", {{1, 2}}, {{2, 1}}},
      {"map_scancodes 7=511,8=512,0=9", {{7, 511}, {0, 9}}, {{511, 7}, {9, 0}}},
      {"map_scancodes 5=6,9=6", {{5, 6}, {9, 6}}, {{6, 9}}},
      {"map_scancodes ,1=2", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    wexo_config_default();
    read_text(c.line);
    std::vector<std::pair<int, int>> map, reverse;
    // Zero means "not mapped" in both tables, so just the nonzero entries are gathered.
    for (int a = 0; a < 512; a++) {
      if (cconfig.map_scancodes[a]) map.push_back({a, cconfig.map_scancodes[a]});
      if (cconfig.reverse_map_scancodes[a]) reverse.push_back({a, cconfig.reverse_map_scancodes[a]});
    }
    std::sort(map.begin(), map.end());
    std::vector<std::pair<int, int>> want_map = c.map, want_reverse = c.reverse;
    std::sort(want_map.begin(), want_map.end());
    std::sort(want_reverse.begin(), want_reverse.end());
    // The reverse entry of a source 0 is 0 and reads as no entry.
    want_reverse.erase(std::remove_if(want_reverse.begin(), want_reverse.end(),
                                      [](const std::pair<int, int> &p) { return p.second == 0; }),
                       want_reverse.end());
    EXPECT_EQ(map, want_map);
    EXPECT_EQ(reverse, want_reverse);
  }

  const struct {
    // Backslashes become slashes, repeated slashes shrink to one, outer spaces go and a final
    // slash is added. Bytes outside printable ASCII are dropped, which turns the last case into
    // /a/b/.
    const char *line, *want;
  } desktops[] = {
      {"desktop_path   C:\\pics\\\\new  ", "C:/pics/new/"},
      {"desktop_path /home/me/shots/", "/home/me/shots/"},
      {"desktop_path    ", ""},
      {"desktop_path", ""},
      {"desktop_path /a\x01\xc3\xa9//b", "/a/b/"},
  };
  for (const auto &d : desktops) {
    wexo_config_default();
    // The old value shows that an empty path clears the field instead of leaving it alone.
    std::strcpy(cconfig.desktop_path, "/old/");
    read_text(d.line);
    EXPECT_STREQ(cconfig.desktop_path, d.want) << d.line;
  }
  wexo_config_default();
}

TEST(ConfigFile, OtherLinesGoToTheApplication) {
  wexo_config_default();
  handed_over.clear();
  wexo_set_load_config_func(collect_line);
  // The application gets comments, empty lines and unknown keys without their line ending. It does
  // not get "windowed 1", which the engine uses, nor show_fps_x, nor the 300-character line.
  read_text("// comment windowed 1\n\nvolume 3\r\nwindowed 1\nshow_fps_x 1\n" + std::string(300, 'v') + "\nlast");
  wexo_set_load_config_func(nullptr);
  EXPECT_EQ(handed_over, (std::vector<std::string>{"// comment windowed 1", "", "volume 3", "last"}));
  EXPECT_EQ(cconfig.windowed, 1);
}

// Loads and saves config.txt in a folder of the test's own (the home option).
class ConfigSave : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path;
  // The order matters: the defaults are set first so they cannot undo the home path, which sends
  // loading and saving to the temporary folder. Clearing the loaded flag lets the file be read
  // again, as it is otherwise read once per process.
  void SetUp() override {
    std::strcpy(wexo_state.app_title, "config test");
    wexo_config_default();
    std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", dir.path().c_str());
    path = dir / "config.txt";
    wexo_config_loaded = 0;
    wexo_set_save_config_func(nullptr);
  }
  void TearDown() override {
    wexo_set_save_config_func(nullptr);
    wexo_config_default();
  }
  // Files of the folder other than config.txt (a temporary file left behind).
  int stray_files() {
    cfind f;
    int n = 0;
    // A result of 0 means an entry was found. The search is closed after the loop, also when
    // nothing matched.
    for (int r = wexo_find_first(dir.path().c_str(), "", &f, WEXO_FIND_FILES); r == 0; r = wexo_find_next(&f))
      if (std::strcmp(f.name, "config.txt") != 0) n++;
    wexo_find_close(&f);
    return n;
  }
  void load() {
    wexo_config_load();
    // This copy is the snapshot from which saving takes the keys that should keep the file's
    // values, so it has to follow the load directly.
    cconfig0 = cconfig;
  }
};

static void write_app_section(cfile *out) { wexo_fprintf_1d(out, "volume %d\n", 5); }

TEST_F(ConfigSave, SnapshotAndLiveKeys) {
  test_util::write_file(path,
                        "window_size 100 200\nsound_volume 300\nmix_buffer_size 256\nshow_fps 1\n"
                        "map_scancodes 42=41,229=79\nsessions 4\ndesktop_path /d\n");
  load();
  // Forty hex digits and the closing null.
  char digest[41];
  std::string text = test_util::read_file(path);
  wexo_sha1(text.data(), text.size(), digest);
  EXPECT_STREQ(cconfig.config_digest, digest);
  EXPECT_EQ(std::string(cconfig.config_path), path);

  // Changes made after the snapshot: the snapshot keys keep the file's values.
  cconfig.window_w = 800;
  cconfig.show_fps = 0;
  std::strcpy(cconfig.desktop_path, "/elsewhere/");
  cconfig.sessions++;
  cconfig.sound_volume = 77;
  wexo_set_save_config_func(write_app_section);
  ASSERT_EQ(wexo_config_save(), 0);
  std::string out = test_util::read_file(path);
  // The leading newline ties each text to the start of a line, so a match inside a comment or a
  // longer key does not count.
  for (const char *line : {"\nwindow_size 100 200 // window width, height\n",
                           "\nshow_fps 1 // Draw frames per second in the corner\n", "\ndesktop_path /d/\n\n",
                           "\nsessions 5 // number of times program has been run\n\n",
                           "\nsound_volume 77 // 0..256\n", "\nmix_buffer_size 1024\n",
                           "\nmap_scancodes 42=41,229=79,\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  const std::string end = "\n\n// :: \n\nvolume 5\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(stray_files(), 0);

  // Read back, the written file gives the same record.
  wexo_config_record before = cconfig;
  wexo_config_default();
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", dir.path().c_str());
  wexo_config_loaded = 0;
  load();
  EXPECT_EQ(cconfig.sessions, before.sessions);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 77);
  // The live width was 800 when the file was saved; reading back 100 proves that the snapshot was
  // written.
  EXPECT_EQ(cconfig.window_w, 100);
  EXPECT_EQ(cconfig.reverse_map_scancodes[79], 229);
}

TEST_F(ConfigSave, ChangedOnDiskIsLeftAlone) {
  test_util::write_file(path, "sessions 1\n");
  load();
  // The text no longer matches the digest taken at load, so the save gives way to the edit. It
  // still returns 0, so the result does not tell a skipped save from a written one.
  test_util::write_file(path, "sessions 1\n// added by hand\n");
  cconfig.sessions = 9;
  EXPECT_EQ(wexo_config_save(), 0);
  EXPECT_EQ(test_util::read_file(path), "sessions 1\n// added by hand\n");

  // A file that appears where none was read is written over (nothing to compare).
  wexo_config_default();
  std::snprintf(cconfig.home_path, sizeof cconfig.home_path, "%s", dir.path().c_str());
  // With no file to read, the digest stays empty and the later save has nothing to compare with.
  std::remove(path.c_str());
  wexo_config_loaded = 0;
  load();
  EXPECT_STREQ(cconfig.config_digest, "");
  test_util::write_file(path, "sessions 3\n");
  EXPECT_EQ(wexo_config_save(), 0);
  EXPECT_NE(test_util::read_file(path).find("\nsessions 0 //"), std::string::npos);
}

TEST_F(ConfigSave, FailedWriteKeepsTheOldFile) {
  const std::string old_text = "sessions 12\n";
  test_util::write_file(path, old_text);
  load();
  // The engine section does not fit under this file-size limit.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit tiny = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. Going past it sends
  // SIGXFSZ, which ends the process by default; with the signal ignored the write fails with an
  // error instead.
  tiny.rlim_cur = 200;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  int result = wexo_config_save();
  // Limit and handler are put back before the checks, so that a failure report is not cut off by
  // the limit itself.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(test_util::read_file(path), old_text);
  EXPECT_EQ(stray_files(), 0);

  // The application's writes are checked too.
  wexo_set_save_config_func([](cfile *out) {
    // The hook returns nothing, so the save has to find the failure in the stream. The limit of
    // 100000 bytes leaves room for the engine's section, and the 300000 bytes written here go over
    // it.
    std::string big(300000, 'x');
    wexo_fwrite(big.data(), 1, big.size(), out);
  });
  tiny.rlim_cur = 100000;
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  result = wexo_config_save();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(test_util::read_file(path), old_text);
  EXPECT_EQ(stray_files(), 0);
}

TEST_F(ConfigSave, ReadOncePerProcess) {
  test_util::write_file(path, "sessions 6\n");
  load();
  EXPECT_EQ(cconfig.sessions, 6);
  test_util::write_file(path, "sessions 8\n");
  // The loaded flag is not cleared this time, so the second call must leave the record alone
  // although the file has changed.
  wexo_config_load();
  EXPECT_EQ(cconfig.sessions, 6);
}

}  // namespace
