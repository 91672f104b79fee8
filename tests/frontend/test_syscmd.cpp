// The system commands carts can call, through the in-process harness: an
// exec-mode cart calls them and the printed lines (text and colour), the
// files under the root folder and the machine state are checked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness/player_harness.h"
#include "vlauxlib.h"
#include "vlua.h"
#include "vorn5_cart.h"
#include "vorn5_code_tabs.h"
#include "vorn5_frontend.h"
#include "vorn5_help.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_syscmd.h"
#include "vorn5_tokenizer.h"
#include "vorn5_update.h"
#include "wexo.h"
#include "wexo_file.h"

namespace {

using lines = std::vector<harness_line>;

std::string appdata;

std::string root() { return pstate.root_folder; }

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Carts have no string library: a text repeated n times.
const std::string rep_function = "function rep(s,n) local r='' for i=1,n do r=r..s end return r end\n";

// A cart file of this process's own (test cases run side by side).
std::string own_cart(const std::string &name, const std::string &code) {
  const std::string folder = "vorn5syscmd_" + std::to_string(getpid());
  mkdir((testing::TempDir() + folder).c_str(), 0755);
  return harness_cart_file(folder + "/" + name, rep_function + code);
}

// Starts an exec-mode cart of the code and runs its first passes; what it
// printed from then on.
lines run_cart(const std::string &code, int passes = 3) {
  appdata = harness_fresh_home();
  harness_start({"-x", own_cart("cmds.vn", code)});
  harness.printed.clear();
  harness_run(passes);
  return harness.printed;
}

// The lines from the first one of that text on (empty when none).
lines from(const lines &all, const std::string &text) {
  for (size_t i = 0; i < all.size(); i++)
    if (all[i].text == text) return lines(all.begin() + long(i), all.end());
  return {};
}

std::string show(const lines &ls) {
  std::string s;
  for (const harness_line &l : ls) s += "[" + l.text + "] (" + std::to_string(l.colour) + ")\n";
  return s;
}

void expect_lines(const lines &got, const lines &want) {
  ASSERT_GE(got.size(), want.size()) << show(got);
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].text, want[i].text) << i << "\n" << show(got);
    EXPECT_EQ(got[i].colour, want[i].colour) << i << "\n" << show(got);
  }
}

class SystemCommands : public testing::Test {
 protected:
  void TearDown() override { harness_stop(); }
};

TEST_F(SystemCommands, CdAndItsRootCheck) {
  // "carts2" beside the root folder, present before the cart runs.
  appdata = harness_fresh_home();
  mkdir((appdata + "carts2").c_str(), 0755);
  harness_start({"-x", own_cart("cd.vn",
                                         "cd('..') mkdir('sub') cd('sub') cd('..') cd('/') cd('nosuch')"
                                         " cd('~') cd('../carts2') cd('sub/../../carts2') cd() cd(rep('a',600))"
                                         " cd('sub') cd()")});
  harness.printed.clear();
  harness_run(3);
  expect_lines(harness.printed, {{"cd: failed", 7},
                                 {"/sub/", 12},
                                 {"/", 12},
                                 {"/", 12},
                                 {"directory not found", 7},
                                 {"cd: failed", 7},
                                 {"cd: failed", 7},
                                 {"cd: failed", 7},
                                 {"directory: /", 12},
                                 {"/sub/", 12},
                                 {"directory: /sub/", 12}});
  EXPECT_EQ(harness.printed.size(), 11u) << show(harness.printed);
  EXPECT_STREQ(pstate.current_folder, "sub/");
}

TEST_F(SystemCommands, SaveWritesTextCartsAndAsksBeforeOverwriting) {
  const lines out = run_cart(
      "save('my-game') save('-x') save('a:b') save('other')"
      " save('my-game') save('other') save('my-game') save('my-game')"
      " save(rep('n',512)) mkdir('sub') mkdir('con') mkdir('../../escape') mkdir(rep('d',600))");
  const std::string r = root();
  const std::string text = harness_read_text(r + "my-game.vn");
  EXPECT_EQ(text.rfind("vorn-5 cartridge // ", 0), 0u) << text.substr(0, 80);
  EXPECT_EQ(text.substr(text.find('\n') + 1, 11), "version 38\n");
  expect_lines(out, {{"saved my-game.vn", 6},
                     {"* save failed *", 9},
                     {"illegal filename:", 14},
                     {"-x", 6},
                     {"* save failed *", 9},
                     {"illegal filename:", 14},
                     {"a:b", 6},
                     {"saved other.vn", 6},
                     // The question belongs to its file: another file asks
                     // again, and only the same file again overwrites.
                     {"file already exists", 6},
                     {"overwrite? [y/n]", 14},
                     {"file already exists", 6},
                     {"overwrite? [y/n]", 14},
                     {"file already exists", 6},
                     {"overwrite? [y/n]", 14},
                     {"saved my-game.vn", 6},
                     {"filename too long", 6},
                     {"mkdir failed: illegal path name", 6}});
  EXPECT_EQ(out.size(), 17u) << show(out);
  EXPECT_FALSE(exists(r + "-x.vn"));
  EXPECT_FALSE(exists(r + "a:b.vn"));
  EXPECT_TRUE(exists(r + "sub"));
  EXPECT_FALSE(exists(r + "con"));
  // ".." never leaves the root: the folder is made inside it.
  EXPECT_TRUE(exists(r + "escape"));
  EXPECT_FALSE(exists(appdata + "escape"));
  EXPECT_FALSE(exists(appdata + "../escape"));
}

TEST_F(SystemCommands, PrintedRefusalsAndFolderUsage) {
  const lines out = run_cart("browse() login() folder('x') export('a') import('b')"
                             " mkdir() print(login()==nil and 'nil' or 'value')");
  expect_lines(out, {{"browse is not available", 6},
                     {"in this version.", 6},
                     {"login unavailable", 6},
                     {"useage: folder [location]", 14},
                     {"locations:", 6},
                     {"backups config forum desktop", 6},
                     {"mkdir [name]", 6},
                     {"login unavailable", 6}});
  EXPECT_EQ(out.size(), 8u) << show(out);
}

// A code text of exactly n tokens.
std::string code_of_tokens(int n) {
  std::string code;
  while (count_tokens(code.c_str()) + 3 <= n) code += "x=1\n";
  while (count_tokens(code.c_str()) < n) code += "y\n";
  return code;
}

TEST_F(SystemCommands, InfoMeasuresTheWorkingCart) {
  run_cart("function _update() f=(f or 0)+1 if f==3 then info() end end", 1);
  const std::string code = code_of_tokens(8193);
  ASSERT_EQ(count_tokens(code.c_str()), 8193);
  // The cart keeps running from its compiled program; info reads the tabs.
  vorn5_set_code_tab_text(0, code.c_str(), code.size());
  harness.printed.clear();
  harness_run(4);
  const lines out = from(harness.printed, "file: cmds.vn");
  ASSERT_FALSE(out.empty()) << show(harness.printed);
  EXPECT_EQ(out[0].colour, 14);
  ASSERT_GE(out.size(), 4u) << show(out);
  EXPECT_EQ(out[1].text, "tokens:      8193 /  8192");
  EXPECT_EQ(out[1].colour, 9);
  char chars[64];
  std::snprintf(chars, sizeof chars, "chars:      %5d / 65535", int(code.size()));
  EXPECT_EQ(out[2].text, chars);
  EXPECT_EQ(out[2].colour, 6);
  EXPECT_EQ(out[3].text.rfind("compressed: ", 0), 0u);
  EXPECT_EQ(out[3].colour, 6);
}

TEST_F(SystemCommands, WithoutExecModeGuardedCommandsDoNothing) {
  run_cart("function _update() f=(f or 0)+1 if f==3 then"
           " cd('..') mkdir('sub') help() info() folder('x') backup() install_demos() install_games()"
           " keyconfig() browse() reboot() shutdown() ls() save() save('x') printh('after') end end", 1);
  pstate.exec_mode = 0;
  const std::string r = root();
  harness.printed.clear();
  harness_run(5);
  expect_lines(harness.printed, {{"can not save while running", 6}, {"can not save while running", 6}});
  EXPECT_EQ(harness.printed.size(), 2u) << show(harness.printed);
  EXPECT_FALSE(wexo_quit);
  EXPECT_EQ(pstate.overlay, 0);
  EXPECT_EQ(pstate.cart_state.pending_command, 0);
  EXPECT_FALSE(exists(r + "sub"));
  EXPECT_FALSE(exists(r + "x.vn"));
  EXPECT_FALSE(exists(r + "demos"));
  EXPECT_EQ(pstate.cart_state.machine_mode, 1);
}

TEST_F(SystemCommands, ResetRestoresTheDrawStateButNotThePrintCursor) {
  run_cart("print('abc') pal(3,4) palt(0,false) clip(1,2,3,4) color(9) camera(5,6) fillp(0x1234)"
           " poke(0x5f24,10) poke(0x5f26,20) poke(0x5f27,30) print('abc') reset()"
           " function _update() end",
           3);
  const vorn5_draw_state &d = pstate.cart_state.draw_state;
  // print returns to the line start 10, one line below 30.
  EXPECT_EQ(d.cursor_x, 10);
  EXPECT_EQ(d.cursor_y, 36);
  EXPECT_EQ(d.print_home_x, 10);
  for (int i = 0; i < 128; i++) {
    const int a = 0x5f00 + i;
    const int got = vorn5_peek(&pstate, pstate.cart_state.machine_cart, a);
    // The print cursor and the line start are the kept print fields;
    // 0x5f44-0x5f4b hold the random generator's state, which reset seeds
    // anew after writing the table.
    if (a >= 0x5f44 && a <= 0x5f4b) continue;
    if (a == 0x5f26) EXPECT_EQ(got, 10);
    else if (a == 0x5f27) EXPECT_EQ(got, 36);
    else if (a == 0x5f24) EXPECT_EQ(got, 10);
    else EXPECT_EQ(got, vorn5_default_draw_state[i]) << std::hex << a;
  }
  EXPECT_EQ(d.pen_col, 6);
  EXPECT_EQ(d.clip_x1, 128);
}

TEST_F(SystemCommands, RunRestartsFourFramesLaterWithTheParameter) {
  run_cart("n=(n or 0) printh('start '..stat(6))"
           " function _update() n+=1 if n==2 and stat(6)=='' then run('lvl2') end end",
           1);
  for (int i = 0; i < 20 && pstate.reset_glitch_counter == 0; i++) harness_pass();
  // The frame that asked has counted once already.
  ASSERT_EQ(pstate.reset_glitch_counter, 4);
  const int64_t asked = update_frames_run;
  // run() while the counter runs does nothing.
  lua_State *L = luaL_newstate();
  lua_pushstring(L, "other");
  EXPECT_EQ(vn_run(L), 0);
  lua_close(L);
  EXPECT_STREQ(pstate.cart_state.next_param, "lvl2");
  EXPECT_EQ(pstate.reset_glitch_counter, 4);
  int64_t restarted = -1;
  for (int i = 0; i < 30 && restarted < 0; i++) {
    harness_pass();
    if (std::strcmp(pstate.cart_state.run_param, "lvl2") == 0) restarted = update_frames_run;
  }
  EXPECT_EQ(restarted - asked, 4);
  EXPECT_EQ(pstate.cart_state.machine_mode, 1);
}

TEST_F(SystemCommands, ListingPagesWhenNoProgramRuns) {
  run_cart("mkdir('d1') mkdir('d2') save('a') save('b.vn') function _update() end", 3);
  const std::string r = root();
  harness_write_text(r + "notes.txt", "x");
  for (int i = 0; i < 20; i++) harness_write_text(r + "many" + std::to_string(i) + ".vn", "x");
  pstate.cart_state.cart_program = 0;
  harness.printed.clear();
  lua_State *L = luaL_newstate();
  lua_pushstring(L, "*");
  vn_ls(L);
  lua_close(L);
  for (int i = 0; i < 40; i++) vorn5_list_files(nullptr);
  const lines &out = harness.printed;
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].text, "directory: /");
  EXPECT_EQ(out[0].colour, 12);
  // Folders first (14), then 16 more lines, then the page ends.
  EXPECT_EQ(out[1].colour, 14);
  EXPECT_EQ(out[2].colour, 14);
  EXPECT_EQ(out.size(), 19u) << show(out);
  EXPECT_EQ(out.back().text, "--more--");
  EXPECT_EQ(out.back().colour, 12);
  EXPECT_NE(pstate.listing_state.state, 0);
  // A running cart never lists.
  pstate.cart_state.cart_program = 1;
  harness.printed.clear();
  L = luaL_newstate();
  vn_ls(L);
  lua_close(L);
  EXPECT_TRUE(harness.printed.empty());
}

// help prints what the help texts print for its topic: the word under the
// cursor for an argument that is not text, the summary without one.
TEST_F(SystemCommands, HelpPrintsTheTopicsBlocks) {
  const lines out = run_cart("help('sfx') help('SFX') help('~=') help(chr(139)) help() help({})", 12);
  lines want;
  for (const char *t : {"sfx", "SFX", "~=", "\x8b"}) {
    harness.printed.clear();
    print_help_topic(t);
    want.insert(want.end(), harness.printed.begin(), harness.printed.end());
  }
  harness.printed.clear();
  print_help_summary();
  want.insert(want.end(), harness.printed.begin(), harness.printed.end());
  ASSERT_GE(out.size(), want.size()) << show(out);
  expect_lines(out, want);
  // The audio block, then the sfx block, then one empty line.
  EXPECT_EQ(out[0].text, "\x80 audio api functions");
  const lines after_sfx = from(out, "topic not found:");
  ASSERT_GE(after_sfx.size(), 2u);
  EXPECT_EQ(after_sfx[0].colour, 13);
  EXPECT_EQ(after_sfx[1].text, "SFX");
  EXPECT_EQ(after_sfx[1].colour, 6);
}

TEST_F(SystemCommands, BackupAndKeyconfig) {
  const lines out = run_cart("backup() keyconfig() function _update() end");
  expect_lines(out, {{"backed up cmds.vn", 6}});
  EXPECT_EQ(out.size(), 1u) << show(out);
  std::vector<std::string> backups;
  cfind f{};
  for (int r = wexo_find_first((appdata + "backup").c_str(), "*.vn", &f, WEXO_FIND_FILES); r == 0; r = wexo_find_next(&f))
    backups.push_back(f.name);
  wexo_find_close(&f);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_NE(backups[0].find("_cmds.vn"), std::string::npos) << backups[0];
  EXPECT_EQ(harness_read_text(appdata + "backup/" + backups[0]).rfind("vorn-5 cartridge // ", 0), 0u);
  // The key configuration screen is the overlay now.
  EXPECT_EQ(pstate.overlay, 1);
}

TEST_F(SystemCommands, InstallersFindNoPodInThePlayersContainer) {
  const lines out = run_cart("install_demos()");
  expect_lines(out, {{"installing demo carts to /demos/", 14}});
  EXPECT_EQ(out.size(), 1u) << show(out);
  EXPECT_FALSE(exists(root() + "demos"));
}

TEST_F(SystemCommands, BadArgumentsPrintAndNeverCrash) {
  const lines out = run_cart(
      "for _,v in ipairs({{}, true, 12, -1.5, rep('/..', 400), '\\0', 'a\\0b', '', '..', '/', '*'}) do"
      " cd(v) mkdir(v) save(v) help(v) end"
      " cd(print) mkdir(print) save(print) folder(rep('x', 600)) folder(12) folder('desktop/')");
  EXPECT_FALSE(out.empty());
  // Nothing outside the root folder.
  EXPECT_FALSE(exists(appdata + "12"));
  EXPECT_FALSE(exists(appdata + "-1.5"));
  // No cd left the root: the last good one was cd("/").
  EXPECT_STREQ(pstate.current_folder, "");
  EXPECT_TRUE(pstate.cart_state.machine_mode == 1 || wexo_quit);
}

}  // namespace
