// Captures in-process: the names of output files under other titles, the
// per-cart output folder, overrides and their cuts, the messages of the
// capture keys and of extcmd, failed writes leaving nothing, the video
// clip's ring, and the run code of the measurement routines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/player_harness.h"
#include "vorn5_app.h"
#include "vorn5_capture.h"
#include "vorn5_display.h"
#include "vorn5_frontend.h"
#include "vorn5_keys.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace fs = std::filesystem;

namespace {

const char *const idle = "function _update() end\nfunction _draw() cls(5) end";

std::string desk;

// A player on an idle cart with a fresh desktop folder.
std::string start_idle(std::vector<std::string> extra = {}) {
  const std::string appdata = harness_fresh_home();
  // HOME has just been changed by harness_fresh_home, so the desktop folder has to be worked out
  // after that call.
  desk = std::string(std::getenv("HOME")) + "/desk";
  fs::create_directories(desk);
  std::vector<std::string> args = {"-x", harness_cart_file("capture_idle.vn", idle), "-desktop", desk};
  args.insert(args.end(), extra.begin(), extra.end());
  harness_start(args);
  harness_run(3);
  return appdata;
}

std::vector<std::string> listing(const std::string &folder) {
  std::vector<std::string> names;
  // With an error code a missing folder yields an empty list instead of an exception. The names
  // are sorted because directory iteration has no set order.
  std::error_code e;
  for (const auto &entry : fs::directory_iterator(folder, e)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The title text of resource item 4, replaced for a while.
struct title_swap {
  // The item borrows the bytes of this object's own string, and the destructor puts the saved
  // pointer and sizes back. The object must therefore not be copied, and its scope must close
  // before harness_stop, or the player would shut down with a pointer to memory it does not own.
  cfile *item;
  uint8_t *data;
  int32_t length, capacity;
  std::string text;
  explicit title_swap(const std::string &t) : text(t) {
    item = static_cast<cfile *>(cpod_get_item(pstate.resource_pod, 4, CPOD_FILE));
    data = item->data, length = item->length, capacity = item->capacity;
    item->data = reinterpret_cast<uint8_t *>(&text[0]);
    // The terminating zero is counted in the length, so an empty title is an item of one byte.
    item->length = int32_t(text.size() + 1);
    item->capacity = 0;
  }
  ~title_swap() { item->data = data, item->length = length, item->capacity = capacity; }
};

// Passes until the newest overlay message holds the word (at most 1,000).
void run_until_message(const char *word) {
  for (int i = 0; i < 1000 && !wexo_quit; i++) {
    // Looks at the newest message alone, so a match already there returns without a pass, and one
    // followed by another message within the same pass is missed. Nothing is asserted here; the
    // caller checks what it got.
    if (!harness.messages.empty() && harness.messages.back().find(word) != std::string::npos) return;
    harness_pass();
  }
}

std::string base_of(const std::string &path) { return fs::path(path).filename().string(); }

}  // namespace

TEST(CaptureNames, TitlesOverridesAndCuts) {
  const std::string appdata = start_idle();
  EXPECT_STREQ(get_output_file_name_base(), "vorn-5");
  struct row {
    const char *title;
    // Characters that are not kept become one space per byte: the "!" gives one, the tab one, and
    // the three UTF-8 bytes at the end of the last title three. An empty title falls back to
    // VORN-5.
    const char *png, *gif;
  } rows[] = {
      {"My Game!", "My Game _0.png", "My Game _0.gif"},
      {"", "VORN-5_0.png", "VORN-5_0.gif"},
      {"tab\there\xe2\x80\xa6", "tab here   _0.png", "tab here   _0.gif"},
  };
  for (const row &r : rows) {
    title_swap swap(r.title);
    EXPECT_EQ(std::string(get_output_filename("png", 0)), desk + "/" + r.png) << r.title;
    EXPECT_EQ(base_of(get_output_filename("gif", 0)), r.gif) << r.title;
    ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 0), 0);
    EXPECT_TRUE(fs::exists(desk + "/" + r.png)) << r.title;
  }
  // The output folder is named by the cleaned title too.
  {
    // The slashes and dots become four spaces, so the title stays a single folder name and cannot
    // climb out of appdata. The two checks for "b" look where an uncleaned title would have led.
    title_swap swap("a/../b");
    ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 1), 0);
    EXPECT_EQ(listing(appdata + "appdata/a    b"), std::vector<std::string>{"a    b_0.png"});
    EXPECT_FALSE(fs::exists(appdata + "b"));
    EXPECT_FALSE(fs::exists(appdata + "appdata/b"));
  }
  // Long titles: 120 characters in PNG names, 56 in GIF and WAV names.
  {
    title_swap swap(std::string(300, 'x'));
    EXPECT_EQ(base_of(get_output_filename("png", 0)), std::string(120, 'x') + "_0.png");
    EXPECT_EQ(base_of(get_output_filename("gif", 0)), std::string(56, 'x') + "_0.gif");
    EXPECT_EQ(base_of(get_output_filename("wav", 1)), std::string(56, 'x') + "_0.wav");
    // Saving must still work when the name has been cut; the checks above cover the name alone.
    ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 1), 0);
  }
  // A 63-character override: whole for PNG, 59 characters for GIF and WAV.
  const std::string long_name(63, 'o');
  std::memcpy(pstate.output_name, long_name.c_str(), 64);
  EXPECT_EQ(base_of(get_output_filename("png", 0)), long_name + ".png");
  EXPECT_EQ(base_of(get_output_filename("gif", 0)), long_name.substr(0, 59) + ".gif");
  // An override is used as it stands, without the _0 number, and its percent signs must reach the
  // file name unchanged instead of being taken as a format.
  std::strcpy(pstate.output_name, "50%d%s");
  EXPECT_EQ(base_of(get_output_filename("wav", 0)), "50%d%s.wav");
  pstate.output_name[0] = '\0';
  harness_stop();
}

TEST(CaptureNames, OverrideReplacesOnlyThisRunsFiles) {
  start_idle();
  harness_write_text(desk + "/mine.png", "the user's");
  std::strcpy(pstate.output_name, "mine");
  // mine.png was there before this run wrote anything, so the shot goes to mine_0.png. The second
  // shot takes mine_1.png and does not replace mine_0.png, although this run wrote that one.
  ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 0), 0);
  ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 0), 0);
  EXPECT_EQ(listing(desk), (std::vector<std::string>{"mine.png", "mine_0.png", "mine_1.png"}));
  EXPECT_EQ(harness_read_text(desk + "/mine.png"), "the user's");
  // A name this run wrote is replaced in place.
  std::strcpy(pstate.output_name, "ours");
  ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 1, 0), 0);
  // A shot at scale 2 makes a larger file than one at scale 1, so the size tells whether the
  // second save really replaced the first.
  const auto first_size = fs::file_size(desk + "/ours.png");
  ASSERT_EQ(save_png_screenshot(pstate.output_bitmap, 2, 0), 0);
  EXPECT_EQ(listing(desk), (std::vector<std::string>{"mine.png", "mine_0.png", "mine_1.png", "ours.png"}));
  EXPECT_GT(fs::file_size(desk + "/ours.png"), first_size) << "the scale-2 shot replaced the scale-1 one";
  pstate.output_name[0] = '\0';
  harness_stop();
}

TEST(CaptureMessages, KeysAndExtcmd) {
  start_idle();
  run_capture_action(1);
  EXPECT_STREQ(app.message, "saved screenshot to desktop");
  EXPECT_EQ(listing(desk), std::vector<std::string>{"vorn-5_0.png"});
  // Gives the clip enough frames to count as one second before it is saved.
  harness_run(20);
  run_capture_action(4);
  EXPECT_STREQ(app.message, "saved 1 second gif to desktop");
  EXPECT_TRUE(fs::exists(desk + "/vorn-5_0.gif"));
  // gif_reset_mode 1 empties the clip after saving.
  app.gif_reset_mode = 1;
  run_capture_action(4);
  EXPECT_STREQ(app.message, "saved 1 second gif to desktop");
  EXPECT_EQ(vorn5_video_clip_count(), 0);
  // No pass has run since the clip was emptied, so there is nothing to save.
  run_capture_action(4);
  EXPECT_STREQ(app.message, "no video recorded (rec: ctrl-8)");
  app.gif_reset_mode = 0;
  harness_stop();

  // The cart's own calls, with the clip length at 16 seconds: 500 frames
  // keep 479.
  harness_fresh_home();
  const std::string cart = harness_cart_file(
      "capture_ext.vn",
      "f = 0 function _update() f += 1 if f == 2 then extcmd('screen', 1, 1) end "
      "if f == 3 then extcmd('screen') end if f == 501 then extcmd('video') end end");
  desk = std::string(std::getenv("HOME")) + "/desk";
  harness_start({"-x", cart, "-desktop", desk, "-gif_len", "16"});
  harness_run(4);
  // Needed before the next line: with fewer than two messages, size() - 2 would wrap round to a
  // huge index.
  ASSERT_GE(harness.messages.size(), 2u);
  EXPECT_EQ(harness.messages[harness.messages.size() - 2], "saved image");
  EXPECT_EQ(harness.messages.back(), "saved screenshot to desktop");
  run_until_message("gif");
  // The clip has room for 30 frames a second, 16 * 30 = 480, and holds one fewer than that.
  EXPECT_EQ(vorn5_video_clip_count(), 479);
  EXPECT_EQ(harness.messages.back(), "saved 16 second gif to desktop");
  harness_stop();

  harness_fresh_home();
  desk = std::string(std::getenv("HOME")) + "/desk";
  harness_start({"-x", cart, "-desktop", desk, "-gif_len", "0"});
  // This message comes from extcmd and gives the frame count, where the capture key names the
  // recording key instead.
  run_until_message("video");
  EXPECT_EQ(harness.messages.back(), "no video recorded (0 frames)");
  EXPECT_FALSE(fs::exists(desk + "/vorn-5_0.gif"));
  harness_stop();
}

// A desktop that cannot hold files (here: below a plain file, which stops
// even a user who may write anywhere) and a disk whose writes fail: the
// failure messages, and nothing left behind.
TEST(CaptureMessages, FailedWritesLeaveNothing) {
  start_idle();
  harness_write_text(desk + "/file", "x");
  cconfig.desktop_path[0] = '\0';
  std::snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/file/sub", desk.c_str());
  run_capture_action(1);
  EXPECT_STREQ(app.message, "** failed to save screenshot");
  harness_run(5);
  run_capture_action(4);
  EXPECT_STREQ(app.message, "** failed to save video");
  // The folder is usable again, so from here on failing writes are the sole cause of the messages.
  std::snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", desk.c_str());
  wexo_fail_disk_writes = 1;
  run_capture_action(1);
  EXPECT_STREQ(app.message, "** failed to save screenshot");
  run_capture_action(4);
  EXPECT_STREQ(app.message, "** failed to save video");
  EXPECT_EQ(save_png_screenshot(pstate.output_bitmap, 0, 1), 1);
  // Switched off before harness_stop, whose shut-down writes config.txt. The listing after it
  // shows that the failed saves left no partial files.
  wexo_fail_disk_writes = 0;
  EXPECT_EQ(listing(desk), std::vector<std::string>{"file"});
  harness_stop();

  harness_fresh_home();
  desk = std::string(std::getenv("HOME")) + "/desk";
  harness_write_text(std::string(std::getenv("HOME")) + "/desk", "a file, not a folder");
  // The calls from a cart have failure texts of their own, worded differently from those of the
  // capture keys above. Both saves are asked for in one update, so their messages arrive in that
  // order.
  harness_start({"-x", harness_cart_file("capture_fail.vn",
                                         "f = 0 function _update() f += 1 if f == 2 then extcmd('rec') end "
                                         "if f == 4 then extcmd('screen') extcmd('video') end end"),
                 "-desktop", desk + "/x"});
  harness_run(6);
  ASSERT_GE(harness.messages.size(), 2u);
  EXPECT_EQ(harness.messages[harness.messages.size() - 2], "** could not save screenshot");
  EXPECT_EQ(harness.messages.back(), "** could not save gif");
  harness_stop();
}

// The ring: C - 1 frames of the newest, oldest first; a shorter capacity
// keeps the newest; gif_len 0 records nothing; the glitch marks the frame.
TEST(VideoClip, RingOfTheNewestFrames) {
  start_idle({"-gif_len", "1"});
  cbitmap *b = wexo_create_bitmap(128, 128, 8);
  // Drops the frames recorded while the idle cart was starting, so the counts below begin at 0.
  reset_video();
  EXPECT_EQ(app.record_frames, 0);
  for (int i = 0; i < 40; i++) {
    std::memset(b->pixels, i, 128 * 128);
    record_video_frame(b);
  }
  ASSERT_EQ(vorn5_video_clip_count(), 29);
  // Frames are filled with their own number, 0 to 39. With 29 kept the oldest is 40 - 29 = 11, so
  // frame j holds 11 + j.
  for (int j = 0; j < 29; j++) EXPECT_EQ(vorn5_video_clip_frame(j)->pixels[0], 11 + j) << j;
  EXPECT_EQ(vorn5_video_clip_frame(29), nullptr);
  EXPECT_EQ(get_current_gif_len(), 1);
  reset_video();
  app.gif_len = 2;
  for (int i = 0; i < 59; i++) {
    std::memset(b->pixels, i, 128 * 128);
    record_video_frame(b);
  }
  EXPECT_EQ(vorn5_video_clip_count(), 59);
  // The shorter length takes effect at the next recorded frame. That one repeats the value 58, so
  // the 60 frames are 0 to 58 and 58 again; the newest 29 begin at 31 and end at 58.
  app.gif_len = 1;
  record_video_frame(b);
  ASSERT_EQ(vorn5_video_clip_count(), 29);
  EXPECT_EQ(vorn5_video_clip_frame(0)->pixels[0], 31);
  EXPECT_EQ(vorn5_video_clip_frame(28)->pixels[0], 58);
  // 14 frames are 0 seconds, 15 are 1.
  reset_video();
  // The seconds are rounded to the nearest at 30 frames each, so half a second, 15 frames, already
  // counts as 1.
  for (int i = 0; i < 14; i++) record_video_frame(b);
  EXPECT_EQ(get_current_gif_len(), 0);
  record_video_frame(b);
  EXPECT_EQ(get_current_gif_len(), 1);
  // Nothing with gif_len 0 or below, or from a bitmap that is not 8-bit.
  reset_video();
  for (int len : {0, -5}) {
    app.gif_len = len;
    record_video_frame(b);
  }
  app.gif_len = 1;
  cbitmap *wide = wexo_create_bitmap(128, 128, 32);
  record_video_frame(wide);
  record_video_frame(nullptr);
  EXPECT_EQ(vorn5_video_clip_count(), 0);
  EXPECT_EQ(save_gif(0, 0), 9);
  // A small bitmap fills the top-left corner, the rest 0.
  cbitmap *small = wexo_create_bitmap(10, 5, 8);
  std::memset(small->pixels, 6, 50);
  record_video_frame(small);
  // The last pixel of the 10 by 5 source is at row 4, column 9; the next row and the next column
  // must be 0 and not keep pixels of an earlier frame in that slot.
  EXPECT_EQ(vorn5_video_clip_frame(0)->rows[4][9], 6);
  EXPECT_EQ(vorn5_video_clip_frame(0)->rows[5][0], 0);
  EXPECT_EQ(vorn5_video_clip_frame(0)->rows[0][10], 0);
  // While the extended-palette glitch shows, the frame is glitched too.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) b->rows[y][x] = uint8_t((x * 7 + y * 3) & 15);
  app.extpal_deadline_ms = 0;
  activate_extpal_glitch();
  harness_pass();
  cbitmap *want = wexo_create_bitmap(128, 128, 8);
  std::memcpy(want->pixels, b->pixels, 128 * 128);
  // The expected picture is made by glitching a copy, with no pass between this and the recording,
  // so both see the same glitch. The check against the plain bitmap at the end makes sure that the
  // glitch changes something.
  draw_extpal_glitch(want);
  record_video_frame(b);
  // The pass above may have recorded a frame of its own, so the newest is found from the count.
  const cbitmap *got = vorn5_video_clip_frame(vorn5_video_clip_count() - 1);
  EXPECT_EQ(std::memcmp(got->pixels, want->pixels, 128 * 128), 0);
  EXPECT_NE(std::memcmp(got->pixels, b->pixels, 128 * 128), 0);
  for (cbitmap *x : {b, wide, small, want}) wexo_destroy_bitmap(x);
  harness_stop();
}

TEST(CaptureMeasurements, RunCode) {
  struct run {
    int count;
    uint8_t value;
  };
  const struct {
    std::vector<run> runs;
    std::vector<uint8_t> want;
  } cases[] = {
      {{{5, 0x41}, {127, 9}}, {0x05, 0x41, 0x7f, 0x09}},
      {{{128, 0}, {200, 1}}, {0x80, 0x00, 0x00, 0x80, 0x48, 0x01}},
      {{{32512, 7}}, {0xfe, 0x80, 0x07}},
      {{{32513, 7}}, {0xfe, 0x80, 0x07, 0x01, 0x07}},
      {{}, {}},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> in;
    for (const run &r : c.runs) in.insert(in.end(), size_t(r.count), r.value);
    cbuffer *out = wexo_create_buffer(16);
    const int n = rle_compress(in.data(), int(in.size()), out);
    EXPECT_EQ(n, int(c.want.size()));
    EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + out->length), c.want);
    wexo_destroy_buffer(out);
  }
  cbuffer *out = wexo_create_buffer(16);
  const uint8_t one = 1;
  // A negative length counts as nothing to pack: the result is 0 and the buffer stays empty.
  EXPECT_EQ(rle_compress(&one, -1, out), 0);
  EXPECT_EQ(out->length, 0);
  wexo_destroy_buffer(out);
}

TEST(CapturePool, BlocksAreZeroAndBounded) {
  std::vector<uint8_t *> blocks;
  for (int i = 0; i < 16384; i++) {
    uint8_t *p = static_cast<uint8_t *>(gif_malloc(8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 0);
    blocks.push_back(p);
  }
  // After 16,384 blocks of 8 bytes the pool refuses with null. The count holds if the pool was
  // empty at the start, which is why the test also ends by freeing it.
  EXPECT_EQ(gif_malloc(8), nullptr);
  gif_free_all();
  // Shows that gif_free_all makes the pool usable again; the pointers collected above are stale
  // from that call on.
  EXPECT_NE(gif_malloc(1), nullptr);
  gif_free_all();
}
