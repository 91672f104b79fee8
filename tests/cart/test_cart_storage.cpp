// Cart storage around the working cart, in process: console paths, dropped
// files, cart save data, reload and cstore of other cart files with their
// sandbox, the embedded-cart table, and the base64 coder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "test_util.h"
#include "user_folders.h"
#include "vorn5_app.h"
#include "vorn5_cart_data.h"
#include "vorn5_cart_partial.h"
#include "vorn5_cart_text.h"
#include "vorn5_cart_url.h"
#include "vorn5_console_paths.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_frontend.h"
#include "vorn5_report.h"
#include "vorn5_serial.h"
#include "vorn5_working_cart.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_image.h"

namespace {

using cart_fixture::messages;
using cart_fixture::printed;

// A console machine whose application-data folder is a new temporary one.
struct Storage : ApiTest {
  cart_fixture::user_folders folders;
  test_util::TempDir &dir = folders.dir;
  std::string appdata, cstore;
  void SetUp() override {
    ApiTest::SetUp();
    pstate.exec_mode = 1;
    folders.start();
    appdata = folders.appdata;
    cstore = appdata + "/cstore/";
    mkdir(appdata.c_str(), 0755);
    mkdir(cstore.c_str(), 0755);
    // Both tables outlive a fixture object. Entries left by an earlier test would take up places,
    // and the tests that fill the target list to 256 names or expect exactly three embedded carts
    // would fail.
    vorn5_clear_cstore_targets();
    clear_embedded_carts();
  }
  void TearDown() override {
    folders.stop();
    reset_serial_file_buffers();
    clear_embedded_carts();
    ApiTest::TearDown();
  }
  // Sets the two state fields that mark a cart program as running. No Lua code is executed; the
  // drop and save-data tests need just the state.
  void run_program() {
    cs().machine_mode = 1;
    cs().cart_program = 1;
  }
};

// ------------------------------------------------------------ paths

TEST_F(Storage, NormalisedPaths) {
  std::strcpy(pstate.current_folder, "games/");
  // A name of 256 characters passes and one of 257 is refused. The second long case shows that a
  // later .. does not rescue it: the length is judged although the step would be taken back.
  const std::string long_name(257, 'n'), name_256(256, 'n');
  // Relative inputs start at games/, so ../../.. drops games and then stays at the root. Stepping
  // up to the root gives an empty string, while a plain / stays /.
  const struct {
    std::string in;
    const char *out;  // null: refused
  } cases[] = {
      {"a/../b.vn", "/games/b.vn"}, {"/../x", "/x"},  {"/a/..", ""},        {"//a///b/", "/a/b"},
      {"/", "/"},                   {"", "/games"},   {"./x/./y", "/games/x/y"}, {"../../..", ""},
      {"/" + long_name, nullptr},   {"/a/" + long_name + "/..", nullptr},
  };
  char out[WEXO_PATH_SIZE];
  for (const auto &c : cases) {
    const char *r = normalise_vorn5_path(c.in.c_str(), out);
    if (!c.out) {
      EXPECT_EQ(r, nullptr) << c.in;
      EXPECT_STREQ(out, "");
    } else {
      EXPECT_EQ(r, out);
      EXPECT_STREQ(out, c.out) << c.in;
    }
  }
  EXPECT_STREQ(normalise_vorn5_path(("/" + name_256).c_str(), out), ("/" + name_256).c_str());
  // 1,023 characters fit, 1,024 do not.
  std::string deep;
  while (deep.size() < 1023) deep += "/" + std::string(std::min<size_t>(200, 1023 - deep.size() - 1), 'd');
  // The loop adds a slash and up to 200 letters a turn: five turns make 1,005 characters, the
  // sixth adds a slash and 17 letters. Short names keep the limit on a single name out of play, so
  // the total length decides the two checks below.
  ASSERT_EQ(deep.size(), 1023u);
  EXPECT_NE(normalise_vorn5_path(deep.c_str(), out), nullptr);
  EXPECT_EQ(normalise_vorn5_path((deep + "e").c_str(), out), nullptr);
}

TEST_F(Storage, HostPaths) {
  pstate.current_folder[0] = '\0';
  const std::string root = pstate.root_folder;
  EXPECT_EQ(std::string(resolve_to_host_filename("games/a.vn")), root + "games/a.vn");
  // /a/.. normalises to an empty string, which takes the root's closing slash with it; the null
  // path on the next line keeps that slash.
  EXPECT_EQ(std::string(resolve_to_host_filename("/a/..")), root.substr(0, root.size() - 1));
  EXPECT_EQ(std::string(resolve_to_host_filename(nullptr)), root);
  std::strcpy(pstate.current_folder, "games/");
  EXPECT_EQ(std::string(resolve_to_host_filename("../x.vn")), root + "x.vn");
  // Root and path together past 1,023 characters: refused.
  const std::string name(1023 - root.size(), 'x');
  EXPECT_NE(resolve_to_host_filename(("/" + name.substr(0, 200)).c_str()), nullptr);
  std::string deep;
  while (deep.size() + root.size() < 1030) deep += "/" + std::string(100, 'd');
  EXPECT_EQ(resolve_to_host_filename(deep.c_str()), nullptr);
}

// ------------------------------------------------------------ dropped files

TEST_F(Storage, DroppedFiles) {
  // Stands for one drop. The lists are emptied first so that the checks after it see just its own
  // output, and the path field must come back empty even when the file is refused, or the drop
  // would still look pending.
  const auto drop = [&](const std::string &path) {
    printed.clear();
    messages.clear();
    std::snprintf(wexo_state.dropped_file, sizeof wexo_state.dropped_file, "%s", path.c_str());
    handle_dropped_file();
    EXPECT_STREQ(wexo_state.dropped_file, "");
  };
  auto picture = [&](const std::string &name, int w, int h) {
    cbitmap *b = wexo_create_bitmap(w, h, 32);
    const std::string path = dir / name;
    EXPECT_EQ(wexo_save_png(path.c_str(), b), 0);
    wexo_destroy_bitmap(b);
    return path;
  };
  const std::string cart = test_util::read_file(VORN5_CART_FIXTURES "/code.vn");
  ASSERT_TRUE(test_util::write_file(dir / "cart.vn", cart));
  ASSERT_TRUE(test_util::write_file(dir / "fits.bin", std::string(VORN5_DROPPED_FILE_MAX, 'a')));
  ASSERT_TRUE(test_util::write_file(dir / "over.bin", std::string(VORN5_DROPPED_FILE_MAX + 1, 'a')));
  ASSERT_TRUE(test_util::write_file(dir / "song.vnm.png", "x"));
  // The machine stopped, nothing runs.
  drop(dir / "fits.bin");
  EXPECT_EQ(printed, std::vector<std::string>{"could not load cartridge"});
  // With the machine stopped a data file is tried as a cartridge, and none of its bytes may be
  // left in the serial queue for a program that runs later.
  EXPECT_EQ(get_serial_file_remaining(), 0);
  drop(dir / "cart.vn");
  EXPECT_EQ(messages, std::vector<std::string>{"can not load"});
  // A cart runs.
  run_program();
  vorn5_cart *working = pitem->cart;
  drop(dir / "cart.vn");
  EXPECT_EQ(messages, std::vector<std::string>{"can not load"});
  EXPECT_EQ(pitem->cart, working);
  drop(dir / "fits.bin");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(get_serial_file_remaining(), VORN5_DROPPED_FILE_MAX);
  drop(dir / "over.bin");
  EXPECT_EQ(messages, std::vector<std::string>{"file is too large (256k max)"});
  drop(dir / "song.vnm.png");
  EXPECT_EQ(messages, std::vector<std::string>{"vnm.png not supported"});
  drop(picture("square.png", 128, 128));
  EXPECT_TRUE(messages.empty());
  // The picture is 32 bits deep, but the queue holds one byte a pixel and four bytes besides: 4 +
  // 16,384 = 16,388.
  EXPECT_EQ(get_serial_image_file_remaining(), 4 + 128 * 128);
  drop(picture("wide.png", 129, 10));
  EXPECT_EQ(messages, std::vector<std::string>{"image is too large (128 max)"});
  drop(dir / "missing.bin");
  EXPECT_TRUE(messages.empty() && printed.empty());
}

// ------------------------------------------------------------ save data

TEST_F(Storage, SaveDataFile) {
  std::snprintf(pstate.cdata_folder, sizeof pstate.cdata_folder, "%s/cdata/", appdata.c_str());
  mkdir(pstate.cdata_folder, 0755);
  const std::string file = std::string(pstate.cdata_folder) + "abc_1.vnd.txt";
  EXPECT_EQ(load_cdata("abc_1"), 1);  // no program runs
  EXPECT_EQ(load_cdata(nullptr), 3);
  run_program();
  // The refused load above must not have stored its id, or this save would create the file. Saving
  // without an id counts as success.
  EXPECT_EQ(save_cdata(), 0);  // no id: nothing written
  EXPECT_FALSE(wexo_file_exists(file.c_str()));
  // The result is 1 as before, but now the id is kept: the save below goes to the file named after
  // it.
  ASSERT_EQ(load_cdata("abc_1"), 1);  // no file yet
  cs().cartdata_words[0] = 0x10000;
  cs().cartdata_words[63] = -0x10000;
  cs().cartdata_dirty = 1;
  ASSERT_EQ(save_cdata(), 0);
  EXPECT_EQ(cs().cartdata_dirty, 0);
  const std::string text = test_util::read_file(file);
  // 64 words of 8 digits, 8 words to a line: 8 lines of 64 digits and a line end make 8 * 65 =
  // 520.
  ASSERT_EQ(text.size(), 520u);
  const std::vector<std::string> lines = test_util::split_lines(text);
  ASSERT_EQ(lines.size(), 8u);
  for (const std::string &l : lines) EXPECT_TRUE(std::regex_match(l, std::regex("^[0-9a-f]{64}$"))) << l;
  EXPECT_EQ(lines[0].substr(0, 8), "00010000");
  EXPECT_EQ(lines[7].substr(56), "ffff0000");
  // Read back, also with the words spaced and in capitals.
  std::string spaced;
  // i % 65 is the column, so a space goes before columns 0, 8 and so on up to 56, and also before
  // the line end at column 64. The reader has to pass over spaces between words and at the end of
  // a line.
  for (size_t i = 0; i < text.size(); i++) spaced += (i % 65 % 8 == 0 ? " " : "") + std::string(1, char(toupper(text[i])));
  for (const std::string &content : {text, spaced}) {
    ASSERT_TRUE(test_util::write_file(file, content));
    // The id is cleared because a load with an id already set counts as a repeated call. The 7s
    // show whether words saved as zero are really written over.
    cs().cartdata_id[0] = '\0';
    for (int32_t &w : cs().cartdata_words) w = 7;
    ASSERT_EQ(load_cdata("abc_1"), 0);
    EXPECT_EQ(cs().cartdata_words[0], 0x10000);
    EXPECT_EQ(cs().cartdata_words[63], -0x10000);
    EXPECT_EQ(cs().cartdata_words[1], 0);
  }
  ASSERT_TRUE(test_util::write_file(file, "abc"));
  cs().cartdata_id[0] = '\0';
  ASSERT_EQ(load_cdata("abc_1"), 0);
  // A word cut short has the value of the digits present, 0xabc, and is not filled up on the
  // right; words past the end of the text become zero.
  EXPECT_EQ(cs().cartdata_words[0], 0xabc);
  EXPECT_EQ(cs().cartdata_words[1], 0);
  // A save that cannot be written: 1, the old file whole.
  std::snprintf(pstate.cdata_folder, sizeof pstate.cdata_folder, "%s/no/such/", appdata.c_str());
  EXPECT_EQ(save_cdata(), 1);
  EXPECT_EQ(test_util::read_file(file), "abc");
}

TEST_F(Storage, SaveDataIds) {
  std::snprintf(pstate.cdata_folder, sizeof pstate.cdata_folder, "%s/", appdata.c_str());
  run_program();
  // The id becomes part of a file name, so dots and slashes must not pass: ../x would lead out of
  // the save folder. 64 characters is the longest id, and an empty one shares the message for a
  // long one.
  const struct {
    std::string id;
    const char *error;  // null: accepted
  } cases[] = {
      {std::string(64, 'a'), nullptr},
      {std::string(65, 'a'), "cart data id too long"},
      {"", "cart data id too long"},
      {"Abc", "cart data id: bad char"},
      {"a.b", "cart data id: bad char"},
      {"../x", "cart data id: bad char"},
      {"a-b_9", nullptr},
  };
  for (const auto &c : cases) {
    cs().cartdata_id[0] = '\0';
    const int n = call("cartdata", {c.id.c_str()});
    if (c.error) {
      EXPECT_EQ(n, -1) << c.id;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_STREQ(cs().cartdata_id, "");
    } else {
      EXPECT_EQ(n, 1) << c.id;
      EXPECT_EQ(cs().cartdata_id, c.id);
    }
  }
  // The last row was accepted and its id is still set, so this is a second call.
  EXPECT_EQ(call("cartdata", {"other"}), -1);
  EXPECT_NE(error.find("cartdata() can only be called once"), std::string::npos) << error;
  // While the reset glitch runs nothing is raised.
  pstate.reset_glitch_counter = 1;
  EXPECT_EQ(load_cdata("other", L), 2);
  pstate.reset_glitch_counter = 0;
}

// ------------------------------------------------------------ reload and cstore

TEST_F(Storage, ReloadWaits) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  c->sprite_flags[5] = 0x77;
  for (const char *name : {"a.vn", "b.vn", "c.vn", "d.vn"})
    ASSERT_EQ(wexo_save_vorn5_cart(c, (cstore + name).c_str()), 0);
  wexo_destroy_vorn5_cart(c);
  // The waits in these rows fit 30 minus the timer, but no less than 2: 30 - 10 = 20 for c.vn,
  // while a timer of 140 leaves 2 for b.vn. Reloading the same file as just before sets no wait,
  // even at timer 0, as the second d.vn shows.
  const struct {
    const char *name;
    int timer_before;  // the reload timer when the reload comes
    int wait;          // the wait it sets (-1: left as it was)
  } steps[] = {
      {"a.vn", 0, 30}, {"a.vn", 150, -1}, {"b.vn", 140, 2}, {"c.vn", 10, 20}, {"d.vn", 0, 30}, {"d.vn", 0, -1},
  };
  for (const auto &s : steps) {
    cs().reload_timer = s.timer_before;
    cs().disk_wait_frames = -5;
    EXPECT_EQ(reload_cart_partial((cstore + s.name).c_str(), 0x3000, 0x3000, 8), 0);
    EXPECT_EQ(cs().disk_wait_frames, s.wait == -1 ? -5 : s.wait) << s.name << " " << s.timer_before;
    if (s.wait != -1) {
      EXPECT_EQ(cs().reload_timer, 150);
    }
  }
  EXPECT_EQ(peek(0x3005), 0x77);
  // A file that does not load: 1 and memory unchanged.
  poke(0x3005, 1);
  EXPECT_EQ(reload_cart_partial((cstore + "none.vn").c_str(), 0x3000, 0x3000, 8), 1);
  EXPECT_EQ(peek(0x3005), 1);
}

TEST_F(Storage, CstoreWritesAndSandboxes) {
  for (int i = 0; i < 4; i++) poke(0x4300 + i, 0x10 + i);
  const std::string target = cstore + "__patch.vn";
  ASSERT_EQ(cstore_cart_partial(target.c_str(), 0x3100, 0x4300, 4, 0, 1), 0);
  vorn5_cart *back = wexo_load_vorn5_cart(target.c_str());
  ASSERT_NE(back, nullptr);
  int marked = 0;
  // The mask has one bit for each cart byte, lowest bit first. The shift binds tighter than the &,
  // so the sum gains 0 or 1 per address.
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) marked += back->change_mask[a / 8] >> (a & 7) & 1;
  EXPECT_EQ(marked, 4);
  EXPECT_EQ(back->change_mask[0x3100 / 8], 0x0f);
  EXPECT_EQ(vorn5_peek(nullptr, back, 0x3102), 0x12);
  wexo_destroy_vorn5_cart(back);
  // Installing the cart of that hash again lays the bytes over it.
  vorn5_cart *c = wexo_create_vorn5_cart();
  char hash[41];
  // The sandbox file is named from this hash, so c must stay unchanged until it is installed; with
  // other content its hash would lead to another file.
  hash_cart(c, hash);
  ASSERT_EQ(cstore_cart_partial(get_sandboxed_cstore_filename(hash), 0x3100, 0x4300, 4, 1, 1), 0);
  EXPECT_EQ(vorn5_peek(nullptr, pitem->cart, 0x3101), 0x11);  // also the working cart
  prepare_loaded_cart(c, "/x.vn");
  EXPECT_EQ(vorn5_peek(nullptr, pitem->cart, 0x3103), 0x13);
  EXPECT_EQ(vorn5_peek(nullptr, pitem->cart, 0x3104), 0x41);  // not marked: the cart's own
  // A damaged file is left alone.
  ASSERT_TRUE(test_util::write_file(cstore + "bad.vn", "damaged"));
  // A missing target is created, but one that exists and does not load as a cart gives 2, so that
  // its content is not replaced by a new cart.
  EXPECT_EQ(cstore_cart_partial((cstore + "bad.vn").c_str(), 0, 0, 4, 0, 0), 2);
  EXPECT_EQ(test_util::read_file(cstore + "bad.vn"), "damaged");
  // A ".rom" target receives a PNG cart.
  ASSERT_EQ(cstore_cart_partial((cstore + "x.rom").c_str(), 0x3100, 0x4300, 4, 0, 0), 0);
  EXPECT_EQ(test_util::read_file(cstore + "x.rom").substr(1, 3), "PNG");
  EXPECT_EQ(reload_cart_partial((cstore + "x.rom").c_str(), 0x4400, 0x3100, 4), 0);
  EXPECT_EQ(peek(0x4402), 0x12);
}

TEST_F(Storage, CstoreTargetListAndRefusals) {
  const std::string outside = dir / "outside";
  mkdir(outside.c_str(), 0755);
  const std::string refused[] = {
      cstore + "../x.vn", outside + "/x.vn", cstore + "a|b.vn", cstore + std::string(300, 'n'),
      cstore + "./x.vn",  cstore + "a//b.vn", cstore + "ctl\x01.vn", cstore, std::string("x.vn"),
  };
  for (const std::string &p : refused) {
    EXPECT_EQ(cstore_cart_partial(p.c_str(), 0, 0, 4, 0, 0), 2) << p;
    EXPECT_EQ(reload_cart_partial(p.c_str(), 0, 0, 4), 1) << p;
  }
  EXPECT_FALSE(wexo_file_exists((appdata + "/x.vn").c_str()));
  EXPECT_FALSE(wexo_file_exists((outside + "/x.vn").c_str()));
  // SetUp emptied the list and the refused paths above took no place in it, so exactly 256 new
  // names fit.
  for (int i = 0; i < 256; i++) {
    const std::string p = cstore + "t" + std::to_string(i) + ".vn";
    ASSERT_EQ(cstore_cart_partial(p.c_str(), 0, 0, 1, 0, 0), 0) << i;
  }
  EXPECT_EQ(cstore_cart_partial((cstore + "t3.vn").c_str(), 0, 0, 1, 0, 0), 0);  // listed already
  EXPECT_EQ(cstore_cart_partial((cstore + "t256.vn").c_str(), 0, 0, 1, 0, 0), 3);
  EXPECT_FALSE(wexo_file_exists((cstore + "t256.vn").c_str()));
}

// ------------------------------------------------------------ embedded carts

TEST_F(Storage, EmbeddedCartLookup) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  mount_embedded_cart(c, "b.vn");
  // Changed code gives the cart another hash, so the second entry shares the name but not the
  // hash. The table does not take c over: it is mounted again later and freed at the end.
  std::strcpy(c->code, "x=1\n");
  mount_embedded_cart(c, "b.vn");  // a second cart of the same name
  mount_embedded_cart(c, "p.vn.png");
  ASSERT_EQ(embedded_carts, 3);
  // With 1 the name may lack its extension, be it .vn or .vn.png; with 0 it must match in full. Of
  // the two entries called b.vn the one mounted first is found.
  const char *first = get_embedded_cart_hash_for_filename("b", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, hash_to_filename[0].hash);
  EXPECT_EQ(get_embedded_cart_hash_for_filename("b", 0), nullptr);
  EXPECT_EQ(get_embedded_cart_hash_for_filename("b.vn", 0), hash_to_filename[0].hash);
  EXPECT_EQ(get_embedded_cart_hash_for_filename("p", 1), hash_to_filename[2].hash);
  EXPECT_STREQ(get_embedded_cart_filename_for_hash(hash_to_filename[1].hash), "b.vn");
  EXPECT_EQ(get_embedded_cart_filename_for_hash("none"), nullptr);
  // The virtual disk holds the last cart written under the name; a reload
  // by the cart's name reads it, never a disk file in the working folder.
  EXPECT_EQ(reload_cart_partial("b", 0x4300, 0x4300, 4), 0);
  for (int i = 0; i < 70; i++) mount_embedded_cart(c, "m.vn");
  EXPECT_EQ(embedded_carts, VORN5_EMBEDDED_CARTS_MAX);
  wexo_destroy_vorn5_cart(c);
}

// ------------------------------------------------------------ base64

TEST(Base64, GroupsAndAlphabets) {
  // fb ff splits into the six-bit values 62, 63 and 60, the last one filled up with two zero bits,
  // and one = completes the group. The URL-safe alphabet here has _ for 62 and - for 63, the other
  // way round from the common one, so text from other encoders would decode to different bytes.
  const struct {
    std::vector<uint8_t> bytes;
    int safe;
    const char *text;
  } cases[] = {
      {{0xfb, 0xff}, 1, "_-8="}, {{0xfb, 0xff}, 0, "+/8="}, {{0xff}, 1, "-w=="},
      {{'a', 'b', 'c'}, 0, "YWJj"}, {{}, 0, ""},
  };
  for (const auto &c : cases) {
    // The alphabet is a shared switch and not part of the coder state, so it must not change
    // between encoding and decoding.
    app.url_safe_b64 = c.safe;
    char out[16] = {};
    base64_encodestate e;
    base64_init_encodestate(&e);
    int n = base64_encode_block(c.bytes.data(), int(c.bytes.size()), out, &e);
    // The block call cannot know that its input is the last, so the remaining digits and the
    // padding come from this call and are appended at n.
    n += base64_encode_blockend(out + n, &e);
    EXPECT_EQ(std::string(out, size_t(n)), c.text);
    uint8_t back[16];
    base64_decodestate d;
    base64_init_decodestate(&d);
    EXPECT_EQ(base64_decode_block(out, n, back, int(sizeof back), &d), int(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(back, back + c.bytes.size()), c.bytes);
  }
  app.url_safe_b64 = 1;
  EXPECT_EQ(base64_decode_value('-'), 63);
  EXPECT_EQ(base64_decode_value('+'), -1);
  app.url_safe_b64 = 0;
  EXPECT_EQ(base64_decode_value('+'), 62);
  EXPECT_EQ(base64_decode_value('='), -1);
  EXPECT_EQ(base64_decode_value(200), -1);
  EXPECT_EQ(base64_encode_value(64), '=');
  // The decoder stops at its room.
  uint8_t small[2];
  base64_decodestate d;
  base64_init_decodestate(&d);
  EXPECT_EQ(base64_decode_block("YWJjYWJj", 8, small, 2, &d), 2);
}

}  // namespace
