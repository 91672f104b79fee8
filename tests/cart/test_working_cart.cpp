// The working cart in process: legacy patches, the shared-region repair,
// install, quick save with its messages, backups and the change test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "cart_fixture.h"
#include "machine_fixture.h"
#include "test_util.h"
#include "user_folders.h"
#include "vorn5_app.h"
#include "vorn5_cart_files.h"
#include "vorn5_frontend.h"
#include "vorn5_report.h"
#include "vorn5_working_cart.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"

namespace {

using cart_fixture::messages;
using cart_fixture::printed;

// Each test gets a machine of its own in exec mode, with home_path and root_folder pointing into a
// temporary folder. dir is only a second name for folders.dir, so paths built from it lie where
// the engine looks.
struct WorkingCart : MachineTest {
  cart_fixture::user_folders folders;
  test_util::TempDir &dir = folders.dir;
  void SetUp() override {
    MachineTest::SetUp();
    pstate.exec_mode = 1;
    // start() also empties printed and messages, so nothing the machine's set-up printed counts in
    // a test.
    folders.start();
    // mkdir makes one level only, so this has to follow start(), which makes root.
    mkdir((dir / "root/games").c_str(), 0755);
  }
  void TearDown() override {
    // Taking the watches off first keeps the machine's own teardown out of the records.
    folders.stop();
    MachineTest::TearDown();
  }
  // A new record holding the code, installed as the working cart under name.
  void install(const char *code, const char *name) {
    // The record becomes pitem->cart through prepare_loaded_cart, so the tests that install one do
    // not destroy it themselves.
    vorn5_cart *c = wexo_create_vorn5_cart();
    std::snprintf(c->code, VORN5_CODE_BLOCK, "%s", code);
    prepare_loaded_cart(c, name);
  }
};

// Pattern 0 of a record of version v: channel 0 plays sfx 0, channel 2 sfx
// 1, the others are off.
vorn5_cart *two_channel_cart(int v, int speed0, bool loop0, int speed2) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  c->version = v;
  c->sfx[0].speed = speed0;
  if (loop0) c->sfx[0].loop_end = 8;
  c->sfx[1].speed = speed2;
  c->music[0].sfx[0] = 0;
  // 0x40 is the bit that switches a channel off. The low bits stay distinct (2 here, 4 on channel
  // 3), so a test can tell whether an off channel was moved.
  c->music[0].sfx[1] = 0x42;
  c->music[0].sfx[2] = 1;
  c->music[0].sfx[3] = 0x44;
  return c;
}

TEST_F(WorkingCart, ChannelOrderOfOldCarts) {
  // Up to version 4 the longest non-looping sfx is swapped into channel 0. Speed 10 against 20
  // makes sfx 1 last twice as long, so channels 0 and 2 go from 0, 1 to 1, 0. Version 5 is the
  // first one left alone.
  const struct {
    int version;
    bool loop0;
    int ch0, ch2;
    const char *said;
  } cases[] = {
      {3, false, 1, 0, "legacy: pat 0 swap chan: 0 2"},
      {4, false, 1, 0, "legacy: pat 0 swap chan: 0 2"},
      {3, true, 0, 1, nullptr},  // the first non-looping channel is the longest already
      {5, false, 0, 1, nullptr},
      {38, false, 0, 1, nullptr},
  };
  for (const auto &k : cases) {
    printed.clear();
    vorn5_cart *c = two_channel_cart(k.version, 10, k.loop0, 20);
    apply_legacy_changes(c);
    EXPECT_EQ(int(c->music[0].sfx[0]), k.ch0) << k.version;
    EXPECT_EQ(int(c->music[0].sfx[2]), k.ch2) << k.version;
    EXPECT_EQ(int(c->music[0].sfx[1]), 0x42);
    // A swap prints exactly one line; a null said stands for no output at all.
    EXPECT_EQ(printed, k.said ? std::vector<std::string>{k.said} : std::vector<std::string>{}) << k.version;
    // A second pass changes nothing: a record is patched once.
    apply_legacy_changes(c);
    EXPECT_EQ(int(c->music[0].sfx[0]), k.ch0);
    wexo_destroy_vorn5_cart(c);
  }
  // Equal lengths, or no channel at all: nothing to do.
  vorn5_cart *c = two_channel_cart(3, 20, false, 20);
  c->music[1].sfx[0] = 0x41;
  apply_legacy_changes(c);
  EXPECT_EQ(int(c->music[0].sfx[0]), 0);
  wexo_destroy_vorn5_cart(c);
}

TEST_F(WorkingCart, NoteVolumesAndSlidesOfOldCarts) {
  auto cart = [](int v) {
    vorn5_cart *c = wexo_create_vorn5_cart();
    c->version = v;
    // Notes 0 to 2 get waveform 6, the noise, at volumes 6, 7 and 4. Note 3 has volume 7 on
    // waveform 5, which shows that the limit looks at the waveform and not at the volume alone.
    const int volumes[] = {6, 7, 4, 7};
    for (int i = 0; i < 4; i++) {
      c->sfx[2].notes[i].waveform = i < 3 ? 6 : 5;
      c->sfx[2].notes[i].volume = volumes[i];
    }
    c->sfx[3].notes[0].effect = 1;  // a silent slide
    c->sfx[3].notes[1].effect = 1;
    c->sfx[3].notes[1].volume = 3;
    return c;
  };
  // Version 4 lowers noise volumes above 5 to 5, and version 5 keeps them. Silent slides lose
  // their effect up to version 10, unless the record has a custom note or a loop end of 64;
  // version 11 keeps them in any case.
  const struct {
    int version;
    bool custom, long_loop;
    int noise6, noise7, slide;
  } cases[] = {
      {4, false, false, 5, 5, 0}, {5, false, false, 6, 7, 0}, {10, false, false, 6, 7, 0},
      {10, true, false, 6, 7, 1}, {10, false, true, 6, 7, 1}, {11, false, false, 6, 7, 1},
  };
  for (const auto &k : cases) {
    vorn5_cart *c = cart(k.version);
    // The mark sits in sfx 9 while the slide is in sfx 3, so the patch has to search the whole
    // record, up to the last note, before it clears an effect.
    if (k.custom) c->sfx[9].notes[31].custom = 0x80;
    if (k.long_loop) c->sfx[9].loop_end = 64;
    apply_legacy_changes(c);
    EXPECT_EQ(int(c->sfx[2].notes[0].volume), k.noise6) << k.version;
    EXPECT_EQ(int(c->sfx[2].notes[1].volume), k.noise7) << k.version;
    EXPECT_EQ(int(c->sfx[2].notes[2].volume), 4);
    EXPECT_EQ(int(c->sfx[2].notes[3].volume), 7);  // not noise
    EXPECT_EQ(int(c->sfx[3].notes[0].effect), k.slide) << k.version << k.custom << k.long_loop;
    EXPECT_EQ(int(c->sfx[3].notes[1].effect), 1);  // not silent
    wexo_destroy_vorn5_cart(c);
  }
}

TEST_F(WorkingCart, DeprecatedOperatorWarning) {
  // 23 is the last version that gets the warning, and 24 the first that does not.
  for (int v : {19, 20, 23, 24}) {
    messages.clear();
    vorn5_cart *c = wexo_create_vorn5_cart();
    c->version = v;
    std::strcpy(c->code, "a=b@@c\n");
    // A silent slide again: these versions are past the limit of 10, so the effect must survive
    // while the warning is given.
    c->sfx[3].notes[0].effect = 1;
    apply_legacy_changes(c);
    EXPECT_EQ(messages, v <= 23 ? std::vector<std::string>{"warning: possible deprecated @@"}
                                : std::vector<std::string>{})
        << v;
    EXPECT_EQ(int(c->sfx[3].notes[0].effect), 1);
    wexo_destroy_vorn5_cart(c);
  }
}

TEST_F(WorkingCart, InstallingTwicePatchesOnce) {
  vorn5_cart *c = two_channel_cart(3, 10, false, 20);
  prepare_loaded_cart(c, "/x/a.vn");
  // The record passed here is already pitem->cart. Installing it must not free it as the outgoing
  // cart, since c is read again below.
  prepare_loaded_cart(c, "/x/a.vn");
  EXPECT_EQ(pitem->cart, c);
  EXPECT_EQ(int(c->music[0].sfx[0]), 1);
  EXPECT_EQ(printed.size(), 1u);
  prepare_loaded_cart(nullptr, "/x/b.vn");  // nothing happens
  EXPECT_EQ(pitem->cart, c);
  EXPECT_STREQ(cs().cart_file, "/x/a.vn");
}

TEST_F(WorkingCart, SharedRegionRepair) {
  vorn5_cart *c = wexo_create_vorn5_cart();
  // Sprite rows 64 to 127 and map rows 32 to 63 are the same memory: two pixels make one map cell,
  // and two sprite rows make one map row. With the map half empty, the sprites are the source.
  c->sprite_sheet->rows[64][0] = 3;
  c->sprite_sheet->rows[64][1] = 4;
  c->sprite_sheet->rows[127][127] = 9;
  sync_shared_data_on_load(c);
  // The left pixel is the low half of the cell: 3 and 4 give 0x43. Likewise row 127, column 127 is
  // an odd column, so its 9 lands in the high half of the last cell, 0x90.
  EXPECT_EQ(c->map_bitmap->rows[32][0], 0x43);
  EXPECT_EQ(c->map_bitmap->rows[63][127], 0x90);
  // One map cell there: the map rewrites the sprite rows.
  vorn5_cart *d = wexo_create_vorn5_cart();
  d->sprite_sheet->rows[64][0] = 3;
  d->sprite_sheet->rows[100][6] = 5;
  // A single cell that is not zero is enough to make the map the source for the whole region.
  d->map_bitmap->rows[40][10] = 0x21;
  sync_shared_data_on_load(d);
  // Both pixels lie over map cells that are zero, so they are erased and not merged with the map.
  EXPECT_EQ(d->sprite_sheet->rows[64][0], 0);
  EXPECT_EQ(d->sprite_sheet->rows[100][6], 0);
  // Row 64 + (40 - 32) * 2 = 80 and column 10 * 2 = 20; cell 0x21 gives 1 on the left and 2 on the
  // right.
  EXPECT_EQ(d->sprite_sheet->rows[80][20], 1);  // map row 40, column 10
  EXPECT_EQ(d->sprite_sheet->rows[80][21], 2);
  wexo_destroy_vorn5_cart(c);
  wexo_destroy_vorn5_cart(d);
}

TEST_F(WorkingCart, InstallSetsNameHashesTabsAndParameter) {
  std::strcpy(cs().run_param, "left over");
  install("-- one\n-->8\nprint(2)\n", nullptr);
  // The line -->8 divides the tabs and belongs to neither. Tabs count from 0, so this is the
  // second.
  EXPECT_STREQ(vorn5_code_tab_text(1), "print(2)\n");
  EXPECT_EQ(pstate.current_tab_index, 0);
  EXPECT_EQ(std::strlen(cs().hash_at_load), 40u);
  // Equal hashes mean a cart just installed has no unsaved changes.
  EXPECT_STREQ(cs().hash_at_load, cs().hash_at_save);
  // No name: the cart's sandboxed cstore file.
  const std::string sandboxed = dir / ("appdata/cstore/__" + std::string(cs().hash_at_save) + ".vn");
  // The hash is part of the name, so unnamed carts with different contents get different files.
  EXPECT_EQ(cs().cart_file, sandboxed);
  EXPECT_EQ(cs().run_param[0], '\0');
  // With cart_program set, the install leaves run_param alone; the install above cleared it.
  cs().cart_program = 1;
  std::strcpy(cs().run_param, "kept");
  install("x=1\n", "/some/x.vn");
  EXPECT_STREQ(cs().run_param, "kept");
  EXPECT_STREQ(cs().cart_file, "/some/x.vn");
}

TEST_F(WorkingCart, LoadTriesTheNamesAndKeepsTheCartOnFailure) {
  const std::string base = dir / "root/games/g";
  // Only g.png exists, while the load is asked for plain g. cart_file must then hold the name that
  // was found, not the one passed in.
  ASSERT_TRUE(test_util::write_file(base + ".png", test_util::read_file(cart_fixture::fixture_path("code.vn"))));
  ASSERT_EQ(load_working_cart(base.c_str()), 0);
  EXPECT_EQ(cs().cart_file, base + ".png");
  vorn5_cart *kept = pitem->cart;
  const std::string hash = cs().hash_at_save;
  // A missing file, a folder and an empty name all fail alike. The cart, its name and its hash are
  // compared each time, because a failed load may not leave half of a new state behind.
  for (const std::string &bad : {dir / "missing", dir.path(), std::string("")}) {
    EXPECT_EQ(load_working_cart(bad.c_str()), 1) << bad;
    EXPECT_EQ(pitem->cart, kept);
    EXPECT_EQ(cs().cart_file, base + ".png");
    EXPECT_EQ(cs().hash_at_save, hash);
  }
  // The header is well formed, so the load gets as far as the code; the line of 70000 characters
  // is what makes it fail.
  ASSERT_TRUE(test_util::write_file(dir / "junk.vn", std::string("vorn-5 cartridge\nversion 38\n__lua__\n") +
                                                         std::string(70000, 'x') + "\n"));
  EXPECT_EQ(load_working_cart((dir / "junk.vn").c_str()), 1);
  EXPECT_EQ(pitem->cart, kept);
}

TEST_F(WorkingCart, QuickSaveMessages) {
  char forum[WEXO_PATH_SIZE];
  ASSERT_EQ(wexo_prefix_with_appdata_path("forum/carts/1.vn.png", forum), 0);
  const std::string games = std::string(pstate.root_folder) + "games/x.vn";
  // The prompt shows the path relative to the current folder: /games/x.vn from the root, x.vn from
  // games/. The overlay message gives the bare file name whatever the folder. Each refusal or
  // failure has a separate wording for the two.
  const struct {
    std::string name, folder;
    int to_prompt;
    const char *said;
  } cases[] = {
      {"", "", 1, "please speficy a filename"},
      {"", "", 0, "*** no filename. not saved! ***"},
      {forum, "", 1, "can not overwrite forum cart"},
      {forum, "", 0, "* can not overwrite forum cart! *"},
      {games, "", 1, "saved /games/x.vn"},
      {games, "games/", 1, "saved x.vn"},
      {games, "", 0, "saved x.vn"},
      {dir / "no/such/folder/y.vn", "", 1, "save failed"},
      {dir / "no/such/folder/y.vn", "", 0, "**** save failed ****"},
  };
  install("print(1)\n", "/x.vn");
  for (const auto &k : cases) {
    printed.clear();
    messages.clear();
    // Only the name changes from case to case; the cart installed above is saved each time.
    std::snprintf(cs().cart_file, sizeof cs().cart_file, "%s", k.name.c_str());
    std::snprintf(pstate.current_folder, sizeof pstate.current_folder, "%s", k.folder.c_str());
    do_quick_save(k.to_prompt);
    const std::vector<std::string> &seen = k.to_prompt ? printed : messages;
    EXPECT_EQ(seen, std::vector<std::string>{k.said}) << k.name;
    // The result goes to one place only: printed lines with to_prompt, overlay messages without
    // it.
    EXPECT_TRUE((k.to_prompt ? messages : printed).empty()) << k.name;
    EXPECT_EQ(cs().cart_file, k.name);
  }
  EXPECT_TRUE(wexo_file_exists(games.c_str()));
  // Refusing the forum cart has to come before any writing, so no file may appear there.
  EXPECT_FALSE(wexo_file_exists(forum));
}

TEST_F(WorkingCart, SaveAddsTheExtensionAndKeepsStateOnFailure) {
  install("print(1)\n", "/x.vn");
  const std::string hash = cs().hash_at_save;
  const std::string out = dir / "root/games/s";
  ASSERT_EQ(save_working_cart(out.c_str()), 0);
  EXPECT_EQ(cs().cart_file, out + ".vn");
  // The code has not changed since the install, so saving it gives the same hash.
  EXPECT_EQ(cs().hash_at_save, hash);
  vorn5_cart *back = wexo_load_vorn5_cart((out + ".vn").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->code, "print(1)\n");
  wexo_destroy_vorn5_cart(back);
  // An include is refused for image forms (the message of the flattener).
  std::strcpy(pitem->cart->code, "#include other.lua\n");
  // The text was written straight into code, so the tabs are filled from it again, as a load does.
  // Otherwise they would still hold the earlier text.
  split_code_to_tabs();
  printed.clear();
  EXPECT_EQ(save_working_cart((out + ".vn.png").c_str()), 1);
  EXPECT_EQ(printed, std::vector<std::string>{"can not #include"});
  EXPECT_FALSE(wexo_file_exists((out + ".vn.png").c_str()));
  EXPECT_EQ(cs().cart_file, out + ".vn");
  // A backup that cannot be written stops the save: the old file stays.
  std::strcpy(pitem->cart->code, "print(2)\n");
  split_code_to_tabs();
  const std::string other = dir / "root/games/other.vn";
  ASSERT_TRUE(test_util::write_file(other, "old bytes"));
  // Backups go into appdata/backup; a plain file of that name makes it impossible to write
  // anything below it.
  ASSERT_TRUE(test_util::write_file(dir / "appdata/backup", "a file, not a folder"));
  // other.vn exists and is not the current file, so its old contents need a backup before they are
  // replaced.
  EXPECT_EQ(save_working_cart(other.c_str()), 1);
  EXPECT_EQ(test_util::read_file(other), "old bytes");
  EXPECT_EQ(cs().cart_file, out + ".vn");
  EXPECT_EQ(cs().hash_at_save, hash);
  // The current file itself is replaced without a backup.
  EXPECT_EQ(save_working_cart((out + ".vn").c_str()), 0);
  // The new code is saved at last and the hash follows. The backup folder is still blocked, so the
  // success shows that no backup was tried.
  EXPECT_NE(cs().hash_at_save, hash);
}

TEST_F(WorkingCart, BackupForms) {
  install("print(3)\n", "/x.vn");
  const std::string file = dir / "root/games/b.vn.png";
  ASSERT_TRUE(test_util::write_file(file, "raw bytes"));
  // A raw backup copies the file's bytes under the same file name without parsing them, so the
  // contents need not be a cart.
  EXPECT_EQ(save_backup_ex(file.c_str(), 1, 0), 0);
  EXPECT_EQ(test_util::read_file(dir / "appdata/backup/b.vn.png"), "raw bytes");
  EXPECT_EQ(save_backup_ex((dir / "missing.vn").c_str(), 1, 0), 1);
  // Not raw: the working cart in the form the name tells.
  EXPECT_EQ(save_backup_ex(file.c_str(), 0, 0), 0);
  // The raw bytes on disk play no part now. The name ends in .png, so the working cart is written
  // as an image over the earlier backup.
  vorn5_cart *png = load_vorn5_cart_png((dir / "appdata/backup/b.vn.png").c_str());
  ASSERT_NE(png, nullptr);
  EXPECT_STREQ(png->code, "print(3)\n");
  wexo_destroy_vorn5_cart(png);
  // An empty name falls back to untitled.vn.
  EXPECT_EQ(save_backup_ex("", 0, 0), 0);
  EXPECT_TRUE(wexo_file_exists((dir / "appdata/backup/untitled.vn").c_str()));
  EXPECT_EQ(save_backup_on_run(), 0);
  EXPECT_TRUE(wexo_file_exists((dir / "appdata/backup/last_run.vn").c_str()));
  // Writing backups does not count as a change, so the confirmation has nothing to ask about and
  // gives 0.
  EXPECT_EQ(detect_unsaved_changes(), 0);
  EXPECT_EQ(unsaved_changes_confirmation(), 0);
}

TEST_F(WorkingCart, ExternalChanges) {
  EXPECT_EQ(detect_external_changes(), 0);  // the untitled cart has no file
  const std::string file = dir / "root/games/e.vn";
  ASSERT_TRUE(test_util::write_file(file, "vorn-5 cartridge\nversion 38\n__lua__\na=1\n"));
  ASSERT_EQ(load_working_cart(file.c_str()), 0);
  EXPECT_EQ(detect_external_changes(), 0);
  ASSERT_TRUE(test_util::write_file(file, "vorn-5 cartridge\nversion 38\n__lua__\na=2\n"));
  // a=2 in place of a=1 makes the file differ from what was loaded.
  EXPECT_EQ(detect_external_changes(), 1);
  ASSERT_TRUE(test_util::write_file(file, "not a cart"));
  // A file that no longer loads as a cart is reported as unchanged, not as an external change.
  EXPECT_EQ(detect_external_changes(), 0);
}

}  // namespace
