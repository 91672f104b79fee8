// The cart browser screen in the in-process player: entered by a test call
// (overlay 2, browse_enter) with buttons and keys given by their states;
// requests seen by a server on 127.0.0.1 (the service address), the thread
// page by a stub "xdg-open" first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/player_harness.h"
#include "local_server.h"
#include "vorn5_app.h"
#include "vorn5_browse.h"
#include "vorn5_browse_screen.h"
#include "vorn5_buttons.h"
#include "vorn5_cart.h"
#include "vorn5_download.h"
#include "vorn5_machine.h"
#include "wexo.h"

namespace {

namespace fs = std::filesystem;

// These are typed characters, handed to browse_keypress; the next set are scancodes, which index
// wexokey. The two number ranges must not be mixed.
enum : int { kEnter = 13, kEscape = 27, kBackspace = 8 };
enum : int { kHome = 74, kDelete = 76, kEnd = 77, kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82 };

std::string text_cart(const std::string &code) {
  return "vorn-5 cartridge // test\nversion 38\n__lua__\n" + code + "\n";
}

// One frame of a button of player 0: a fresh press, then the browser's
// button handling.
void press(int button) {
  // Buttons 0 to 3 are left, right, up and down, 4 and 5 choose, and 6 opens the cart menu.
  // Current set with previous clear is what makes the press a fresh one.
  vorn5_button_state &b = pstate.cart_state.button_state;
  b.btn_current[0][button] = 1;
  b.btn_previous[0][button] = 0;
  // Enter in a search leaves all buttons blocked, so a block from an earlier step is lifted before
  // this press.
  b.btn_blocked[0][button] = 0;
  browse_controls();
  // Released again, or the button would still be down in the calls that follow.
  b.btn_current[0][button] = 0;
}

// A key pressed that types no character.
void key(int scancode) {
  wexokey[scancode] = 3;
  block_wexokey[scancode] = 0;
  // -1 stands for no character, so what happens comes from the key state set above.
  browse_keypress(-1);
  wexokey[scancode] = 0;
}

void type(const std::string &text) {
  // The unsigned type keeps a byte such as 200 positive; as a plain char it could arrive as a
  // negative number.
  for (unsigned char c : text) browse_keypress(c);
}

// The browser keeps its state in globals, so each test builds a player and a cart folder in SetUp,
// and TearDown puts those globals back. List 0 holds the real files of the folder; the tests fill
// lists 1 to 7 by hand through add().
class BrowseScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_fresh_home();
    harness_start({});
    // HOME is read after harness_fresh_home, so that the path belongs to this test's own home.
    home = fs::path(std::getenv("HOME")) / ".local/share/vorn-5";
    // Process id and test name keep test programs running side by side out of each other's folder.
    base = fs::path(testing::TempDir()) /
           ("vorn5_browse_screen_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    root = base / "carts";
    // Two files lie inside the root, carts, and two outside it, in carts2 and in base. The outside
    // ones exist so that a refusal to load them shows the root rule at work and not a missing
    // file.
    spit(root / "game.vn", text_cart("x=1"));
    spit(root / "zdir" / "inner.vn", text_cart("x=2"));
    spit(base / "carts2" / "x.vn", text_cart("x=3"));
    spit(base / "x.vn", text_cart("x=4"));
    // Set before enter(), because entering the browser is what lists this folder into list 0.
    std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s/", root.c_str());
    pstate.current_folder[0] = '\0';
    cconfig.timeout = 30;
    enter(BROWSE_LIST_LOCAL);
    // Without cached listing pages the online lists start with a header
    // item; the tests fill the lists themselves.
    for (int i = 1; i < BROWSE_LISTS; i++) clear_browse_list(&browse_list[i]);
    // Whatever starting and entering reported is forgotten, so the tests see just their own
    // messages and lines.
    harness.messages.clear();
    harness.printed.clear();
  }
  void TearDown() override {
    // First of all, as a running download may still use the server and the folder removed at the
    // end.
    cancel_download(nullptr);
    for (int i = 0; i < browse_lists; i++) {
      clear_browse_list(&browse_list[i]);
      wexo_destroy_buffer(browse_list[i].items);
      // The record is zeroed once its buffer is gone, so it keeps no pointer to freed memory for
      // the next test.
      browse_list[i] = browse_list_record{};
    }
    browse_lists = 0;
    list_index = BROWSE_LIST_FAVOURITES;
    cart_menu = cart_menu_items = cart_menu_index = 0;
    cart_menu_y0 = cart_menu_y1 = cart_menu_tt = 0;
    browse_exit_menu = browse_exit_menu_item = 0;
    wexo_quit = 0;
    harness_stop();
    // The servers read their pages from base and log into it, so they stop before the folder is
    // removed.
    servers.clear();
    fs::remove_all(base);
  }

  // The overlay and the list are chosen before browse_enter runs. A test may call this again to
  // come back after leaving the browser.
  void enter(int list) {
    pstate.overlay = 2;
    list_index = list;
    browse_enter();
  }
  browse_list_record &current() { return browse_list[list_index]; }
  // Appends an item and returns it, so a caller can fill in more, such as the author.
  browse_item *add(int list, int kind, const char *zid = "", const char *file = "", const char *title = "") {
    browse_item *it = add_browse_item(&browse_list[list], 0);
    it->kind = kind;
    std::snprintf(it->zid, sizeof it->zid, "%s", zid);
    std::snprintf(it->file, sizeof it->file, "%s", file);
    std::snprintf(it->title, sizeof it->title, "%s", title);
    return it;
  }
  // Sets the cursor as given, with no clamping, so the index must exist in the list unless the
  // test wants otherwise.
  void select(int list, int index) {
    list_index = list;
    browse_list[list].cursor = index;
  }
  // The index of the first item of list 0 with that title, or -1.
  int local_index(const char *title) {
    const browse_list_record &l = browse_list[BROWSE_LIST_LOCAL];
    for (int i = 0; i < l.count; i++)
      if (!std::strcmp(l.items_data[i].title, title)) return i;
    return -1;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < cart_menu_items; i++) out.push_back(cart_menu_item[i].label);
    return out;
  }
  // The text must be the last message the harness saw and the one the player holds, and it must
  // last 400 ms longer than asked: 1500 gives a span of 1900.
  bool message_for(const std::string &text, int ms) {
    return !harness.messages.empty() && harness.messages.back() == text && std::string(app.message) == text &&
           app.message_end_ms - app.message_start_ms == ms + 400;
  }

  // A server of base/www on 127.0.0.1 as the service address.
  Server &serve() {
    // The log exists, empty, before the first request, so reading it back works even when none
    // came.
    spit(base / "log", "");
    fs::create_directories(base / "www" / "forum");
    // Held by pointer, so the reference returned stays good if the vector grows.
    servers.emplace_back(new Server({"http", (base / "www").string(), (base / "log").string()}));
    std::snprintf(app.service_address, sizeof app.service_address, "%s", servers.back()->url().c_str());
    return *servers.back();
  }
  // The request lines the server saw, once the running download ended
  // (then the download state is 0 again).
  std::vector<std::string> requests_after_download() {
    // States 1 and -1 are a normal download and a silent check still running. The wait gives up
    // after 20000 ms in steps of 10.
    for (int t = 0; t < 20000 && (app.download_state == 1 || app.download_state == -1); t += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel_download(nullptr);
    std::vector<std::string> out;
    std::istringstream in(slurp(base / "log"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    // Emptied after reading, so the next call returns just the requests made since this one.
    spit(base / "log", "");
    return out;
  }

  fs::path home, base, root;
  std::vector<std::unique_ptr<Server>> servers;
};

// ------------------------------------------------------------ search text

TEST_F(BrowseScreen, SearchTextRules) {
  // Each step sets text, cursor and entry state by hand, applies one input and compares. State 2
  // is typing, state 3 the letter wheel.
  struct step {
    std::string text;
    int cursor, state;
    std::function<void()> input;
    std::string result;
    int result_cursor;  // -1: not checked
  };
  // The text holds at most 22 characters. Typing into a full one changes nothing wherever the
  // cursor is, and Right at the end adds a space to 20 characters but not to 21.
  const std::string s20(20, 'q'), s21(21, 'q'), s22(22, 'q');
  // The wheel has 37 places: space, a to z, 0 to 9. A step of -1 goes forward, +1 back, and it
  // wraps, so -38 from "z" is one full turn and one more, giving "0". The end of the text counts
  // as a space, and "#", which is not on the wheel, as "9".
  const std::vector<step> steps = {
      {"ab", 2, 3, [] { spin_letter_wheel(1); }, "ab9", -1},
      {"ab", 2, 3, [] { spin_letter_wheel(-1); }, "aba", -1},
      {"a", 0, 3, [] { spin_letter_wheel(1); }, " ", -1},
      {" ", 0, 3, [] { spin_letter_wheel(1); }, "9", -1},
      {"#", 0, 3, [] { spin_letter_wheel(1); }, "8", -1},
      {"#", 0, 3, [] { spin_letter_wheel(-1); }, " ", -1},
      {"", 0, 3, [] { spin_letter_wheel(-1); }, "a", 0},
      {"z", 0, 3, [] { spin_letter_wheel(-38); }, "0", -1},
      {s22, 22, 2, [] { type("x"); }, s22, 22},
      {s22, 3, 2, [] { type("x"); }, s22, 3},
      {s21, 21, 2, [] { key(kRight); }, s21, 21},
      {s20, 20, 2, [] { key(kRight); }, s20 + " ", 21},
      {"abc", 1, 2, [] { type("\b"); }, "bc", 0},
      {"abc", 0, 2, [] { type("\b"); }, "abc", 0},
      {"abc", 1, 2, [] { key(kDelete); }, "ac", 1},
      {"abc", 1, 2, [] { key(kLeft); }, "abc", 0},
      {"abc", 1, 2, [] { type("X"); }, "aXbc", 2},
      {"ab", 1, 2, [] { type(std::string(1, char(200))); }, "a\xc8" "b", 2},
      {"ab", 1, 2, [] { browse_keypress(1000); }, "ab", 1},
      {"ab", 1, 2, [] { browse_keypress(5); }, "ab", 1},
  };
  // current() follows list_index, so the search list must be chosen before the loop.
  list_index = BROWSE_LIST_SEARCH;
  for (const step &s : steps) {
    browse_list_record &l = current();
    std::snprintf(l.search, sizeof l.search, "%s", s.text.c_str());
    l.search_cursor = s.cursor;
    l.text_entry = s.state;
    s.input();
    EXPECT_EQ(std::string(l.search), s.result) << "from \"" << s.text << "\" (" << s.cursor << ")";
    if (s.result_cursor >= 0) {
      EXPECT_EQ(l.search_cursor, s.result_cursor) << "from \"" << s.text << "\"";
    }
  }
}

TEST_F(BrowseScreen, TextEntryStates) {
  add(BROWSE_LIST_SEARCH, BROWSE_KIND_SEARCH, "", "", "[search]");
  select(BROWSE_LIST_SEARCH, 0);
  browse_list_record &l = current();
  std::snprintf(l.search, sizeof l.search, "old");
  // Pretends three typed keys are waiting; opening the text must drop them, or they would land in
  // the new search.
  wexokey_buffer_pos = 3;
  press(4);
  EXPECT_EQ(l.text_entry, 1);
  EXPECT_STREQ(l.search, "");
  EXPECT_EQ(wexokey_buffer_pos, 0) << "pending typed keys discarded";
  EXPECT_EQ(browse_entering_text(), 1);
  key(kDown);
  EXPECT_EQ(l.text_entry, 3) << "Up or Down opens the letter wheel";
  // Back to state 1 by hand: the text is open and empty, and no way of entering it is chosen yet.
  l.text_entry = 1;
  l.search[0] = '\0';
  l.search_cursor = 0;
  type("k");
  EXPECT_EQ(l.text_entry, 2) << "a character starts typing";
  EXPECT_STREQ(l.search, "k");
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(l.text_entry, 0);
  EXPECT_STREQ(l.search, "k") << "Escape keeps the text";
  // Cancelling a text that was opened but not yet typed into clears it, unlike Escape above, which
  // left "k" in place.
  l.text_entry = 1;
  browse_cancel_text_entry();
  EXPECT_EQ(l.text_entry, 0);
  EXPECT_STREQ(l.search, "");
}

// ------------------------------------------------------------ navigation

TEST_F(BrowseScreen, Navigation) {
  // Page Down on three items; Home, End, Page Up.
  for (int i = 0; i < 3; i++) add(2, BROWSE_KIND_CART, ("z" + std::to_string(i)).c_str());
  select(2, 0);
  key(kPageDown);
  // A page is longer than three items, so the cursor stops at the last index, 2.
  EXPECT_EQ(current().cursor, 2);
  key(kHome);
  EXPECT_EQ(current().cursor, 0);
  key(kEnd);
  EXPECT_EQ(current().cursor, 2);
  // 75 is Page Up.
  key(75);
  EXPECT_EQ(current().cursor, 0);
  // Four presses from index 0, two more than there are rows to move.
  press(3);
  press(3);
  press(3);
  press(3);
  EXPECT_EQ(current().cursor, 2) << "Down stops at the end";
  press(2);
  EXPECT_EQ(current().cursor, 1);
  // An empty list.
  select(5, 0);
  key(kEnd);
  // With a count of 0 the last index would be -1; the cursor has to stay at 0.
  EXPECT_EQ(current().cursor, 0);
  press(2);
  EXPECT_EQ(current().cursor, 0);
  // The lists wrap; the cursor is clamped on the new list.
  select(0, 0);
  press(0);
  // Left from list 0 wraps to 7, the last of the eight lists.
  EXPECT_EQ(list_index, 7);
  // Far past the end on purpose: moving from list 7 to list 0 must pull the cursor back to the
  // last item.
  browse_list[0].cursor = 99;
  press(1);
  EXPECT_EQ(list_index, 0);
  EXPECT_EQ(current().cursor, current().count - 1);
  // A key bound to a button does not page.
  app.button_keys[3] = kPageDown;
  select(2, 0);
  key(kPageDown);
  EXPECT_EQ(current().cursor, 0);
  app.button_keys[3] = 0;
  // Kiosk favourites-only: the list stays 1, button 6 opens no cart menu.
  app.kiosk[1] = 1;
  select(1, 0);
  press(0);
  EXPECT_EQ(list_index, 1);
  // Even when another list is forced in, the next move returns to list 1.
  select(3, 0);
  press(1);
  EXPECT_EQ(list_index, 1);
  add(1, BROWSE_KIND_CART, "", "game.vn");
  press(6);
  EXPECT_EQ(cart_menu, 0);
  app.kiosk[1] = 0;
  // A cart selected: button 6 opens the cart menu.
  select(2, 1);
  press(6);
  EXPECT_EQ(cart_menu, 1);
}

TEST_F(BrowseScreen, DownloadCancelledByButton6) {
  // The state is set by hand with no transfer behind it, which is enough to see how the buttons
  // react.
  app.download_state = 1;
  pstate.cart_state.disk_wait_frames = 7;
  add(2, BROWSE_KIND_CART, "abc");
  select(2, 0);
  press(3);
  // The same button opens the cart menu when nothing is downloading, so the menu staying shut
  // shows that the cancel used up the press.
  press(6);
  EXPECT_EQ(app.download_state, 0);
  EXPECT_EQ(cart_menu, 0) << "nothing else reacts";
  EXPECT_TRUE(message_for("download cancelled", 1500));
  EXPECT_EQ(pstate.cart_state.disk_wait_frames, 0);
  // Escape cancels too.
  app.download_state = 2;
  harness.messages.clear();
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(app.download_state, 0);
  EXPECT_TRUE(message_for("download cancelled", 1500));
  // Escape was spent on the cancel and did not also leave the browser.
  EXPECT_EQ(pstate.overlay, 2);
}

// With kiosk[0] set, Escape opens a menu of three instead of leaving: item 0 quits, 1 goes to the
// prompt and 2 closes the menu.
TEST_F(BrowseScreen, KioskExitMenu) {
  app.kiosk[0] = 1;
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(browse_exit_menu, 1);
  EXPECT_EQ(browse_exit_menu_item, 0);
  press(2);
  EXPECT_EQ(browse_exit_menu_item, 2) << "wraps upwards";
  press(4);
  EXPECT_EQ(browse_exit_menu, 0) << "item 2 closes the menu";
  EXPECT_EQ(pstate.overlay, 2);
  EXPECT_EQ(wexo_quit, 0);
  // Item 1: the prompt.
  type(std::string(1, char(kEscape)));
  press(3);
  EXPECT_EQ(browse_exit_menu_item, 1);
  // Outside this menu 'f' would add the selected cart to the favourites.
  type("f");  // nothing happens while the exit menu is open
  EXPECT_EQ(browse_list[BROWSE_LIST_FAVOURITES].count, 0);
  wexokey_buffer_pos = 2;
  press(4);
  EXPECT_EQ(pstate.overlay, 0);
  EXPECT_EQ(wexokey_buffer_pos, 0);
  const std::vector<std::pair<std::string, int>> want = {{"::::::  vorn-5 console  ::::::", 7},
                                                          {"type browse to return to browse", 13},
                                                          {"type help for help", 13}};
  // Empty lines are skipped, so the comparison covers texts and colours but not the spacing
  // between them.
  std::vector<std::pair<std::string, int>> seen;
  for (const harness_line &l : harness.printed)
    if (!l.text.empty()) seen.push_back({l.text, l.colour});
  EXPECT_EQ(seen, want);
  ASSERT_NE(pstate.prompt_screen, nullptr);
  // The prompt's saved picture and the output must both match the screen, byte for byte over 128 x
  // 128.
  EXPECT_EQ(std::memcmp(pstate.prompt_screen->pixels, pstate.screen_bitmap->pixels, 128 * 128), 0);
  EXPECT_EQ(std::memcmp(pstate.output_bitmap->pixels, pstate.screen_bitmap->pixels, 128 * 128), 0);
  // Item 0 quits.
  enter(BROWSE_LIST_LOCAL);
  EXPECT_EQ(browse_exit_menu, 0);
  type(std::string(1, char(kEscape)));
  // Item 0 is selected on opening; button 5 chooses just as 4 does.
  press(5);
  EXPECT_NE(wexo_quit, 0);
}

// Each Escape undoes one level: from menu level 5 to 1, from 1 to no menu, and then out of the
// browser.
TEST_F(BrowseScreen, EscapeLeavesOrPopsOutsideKiosk) {
  add(2, BROWSE_KIND_CART, "abc");
  select(2, 0);
  generate_cart_menu(5);
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(cart_menu, 1);
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(cart_menu, 0);
  EXPECT_EQ(pstate.overlay, 2);
  type(std::string(1, char(kEscape)));
  EXPECT_EQ(pstate.overlay, 0);
}

// ------------------------------------------------------------ requests

TEST_F(BrowseScreen, ListPagesAndSearchRequests) {
  serve();
  browse_list_record &fresh = browse_list[2];
  add(2, BROWSE_KIND_UPDATE, "", "", "[update]");
  for (int i = 0; i < 32; i++) add(2, BROWSE_KIND_CART, ("c" + std::to_string(i)).c_str());
  add(2, BROWSE_KIND_LOAD_MORE, "", "", "[load more]");
  // One header, 32 carts and "[load more]" make 34, with the last entry at index 33.
  ASSERT_EQ(fresh.count, 34);
  auto request = [](const std::string &query) { return "GET " + query + " HTTP/1.1"; };
  select(2, 33);
  press(4);
  // The next page starts at the number of carts already listed, 32; the header and "[load more]"
  // do not count. "[update]" below asks from 0 again.
  EXPECT_EQ(requests_after_download(),
            std::vector<std::string>{request("/forum/list_carts.php?max=32&start_index=32&cat=7&sub=2&version=000205cm&cfil=0")});
  select(2, 0);
  press(5);
  EXPECT_EQ(requests_after_download(),
            std::vector<std::string>{request("/forum/list_carts.php?max=32&start_index=0&cat=7&sub=2&version=000205cm&cfil=0")});

  // A search typed into the "[search]" entry of list 7.
  add(7, BROWSE_KIND_SEARCH, "", "", "[search]");
  select(7, 0);
  browse_list_record &search = current();
  press(4);
  type("abc");
  type(std::string(1, char(kEnter)));
  // The query carries its own max=32, which is why that part appears twice in the request further
  // down.
  EXPECT_STREQ(search.query, "cat=7&search=abc&max=32");
  EXPECT_STREQ(search.title, "abc");
  EXPECT_EQ(search.text_entry, 0);
  // Enter blocks all buttons of all eight players, so a button still held from typing does not act
  // on the list.
  for (int p = 0; p < 8; p++)
    for (int b = 0; b < 8; b++) EXPECT_EQ(pstate.cart_state.button_state.btn_blocked[p][b], 1) << p << " " << b;
  EXPECT_EQ(requests_after_download(),
            std::vector<std::string>{request("/forum/list_carts.php?max=32&start_index=0&cat=7&search=abc&max=32"
                                             "&version=000205cm&cfil=0")});
  // Characters outside the query rule are dropped; the title keeps them.
  press(4);
  type("a&b=c");
  type(std::string(1, char(kEnter)));
  // '&' and '=' are dropped, so typed text cannot add a parameter of its own to the request.
  EXPECT_STREQ(search.query, "cat=7&search=abc&max=32");
  EXPECT_STREQ(search.title, "a&b=c");
  // The query is the same as before, yet a new request goes out.
  EXPECT_EQ(requests_after_download().size(), 1u);
  // Spaces, '-', '_' and ':' stay.
  std::snprintf(search.search, sizeof search.search, "by:x_y-z w?%%");
  initiate_search();
  EXPECT_STREQ(search.query, "cat=7&search=by:x_y-z w&max=32");
  // Called to let the download finish and to empty the log; the lines themselves are not checked.
  requests_after_download();
}

TEST_F(BrowseScreen, ThreadPage) {
  serve();
  const fs::path bin = base / "bin", out = base / "opened";
  // The stub writes the number of its arguments and then each one on a line. A result starting
  // with "1" shows that the address arrived as a single argument.
  spit(bin / "xdg-open", "#!/bin/sh\necho \"$#\" >> '" + out.string() + "'\nfor a in \"$@\"; do echo \"$a\" >> '" +
                              out.string() + "'; done\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Put in front of PATH, so the stub is found before a real xdg-open and no browser starts.
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  struct row {
    const char *zid;
    std::string opened;
  };
  // A copy, because the service address itself is cleared later in the test.
  const std::string address = app.service_address;
  const std::vector<row> rows = {{"abc-1", "1\n" + address + "/forum/?pid=abc-1\n"},
                                 {"ab c", ""},
                                 {"-x&y", ""},
                                 {"", ""},
                                 {"../x", ""}};
  for (const row &r : rows) {
    // Removed before each row, so an id that opens nothing reads back as an empty string and not
    // as the row before.
    fs::remove(out);
    add(2, BROWSE_KIND_CART, r.zid, "", "t");
    select(2, browse_list[2].count - 1);
    // The menu is opened first so that its closing can be seen, for refused ids too.
    generate_cart_menu(1);
    process_cart_menu_action(18);
    EXPECT_EQ(slurp(out), r.opened) << r.zid;
    EXPECT_EQ(cart_menu, 0);
  }
  // Without a service address nothing is opened.
  fs::remove(out);
  app.service_address[0] = '\0';
  // Item 0 is "abc-1", which did open above, so the empty address is what stops it now.
  select(2, 0);
  process_cart_menu_action(18);
  EXPECT_FALSE(fs::exists(out));
  // The environment belongs to the whole test program and would outlast this test.
  setenv("PATH", path.c_str(), 1);
}

// ------------------------------------------------------------ cart menu

TEST_F(BrowseScreen, CartMenuLevelsAndActions) {
  const int game = local_index("game");
  ASSERT_GE(game, 0);
  select(0, game);
  press(6);
  // A local cart has neither zid nor author, so the menu leaves out the author, similar, thread
  // and browser entries shown for the online cart below.
  EXPECT_EQ(labels(), (std::vector<std::string>{"run cart", "options", "favourite", "[back]"}));
  add(1, BROWSE_KIND_CART, "", "game.vn", "game");
  select(1, 0);
  generate_cart_menu(1);
  EXPECT_EQ(labels()[2], "remove from favourites");
  cart_menu = 0;
  browse_item *kite = add(2, BROWSE_KIND_CART, "abc-2", "", "kite's cart");
  std::snprintf(kite->author, sizeof kite->author, "kite");
  select(2, 0);
  press(6);
  EXPECT_EQ(labels(), (std::vector<std::string>{"run cart", "options", "favourite", "carts by @kite", "similar carts",
                                                "search forum thread", "open thread in browser", "[back]"}));
  // Up past the top pops the menu; Left and Right pop levels.
  press(2);
  EXPECT_EQ(cart_menu, 0);
  generate_cart_menu(4);
  press(0);
  EXPECT_EQ(cart_menu, 1);
  generate_cart_menu(5);
  press(1);
  EXPECT_EQ(cart_menu, 1);
  press(0);
  EXPECT_EQ(cart_menu, 0);
  // Popping with no menu open must leave the level at 0, not go below it.
  cart_menu_pop();
  EXPECT_EQ(cart_menu, 0);
  // Down to "options" and into level 5, then "back".
  generate_cart_menu(1);
  press(3);
  EXPECT_EQ(cart_menu_index, 1);
  // Choosing "options" leads to level 5, and action 6, its "back", returns to level 1.
  press(4);
  EXPECT_EQ(cart_menu, 5);
  EXPECT_EQ(labels(), (std::vector<std::string>{"volume", "fullscreen", "shutdown vorn-5", "back"}));
  process_cart_menu_action(6);
  EXPECT_EQ(cart_menu, 1);
  generate_cart_menu(4);
  EXPECT_EQ(labels(), (std::vector<std::string>{"edit cart", "re-download", "open in browser", "back"}));

  // 17 changes nothing.
  const int32_t volume = cconfig.sound_volume;
  process_cart_menu_action(17);
  EXPECT_EQ(cart_menu, 4);
  EXPECT_EQ(list_index, 2);
  EXPECT_EQ(int32_t(cconfig.sound_volume), volume);
  EXPECT_TRUE(harness.messages.empty());
  EXPECT_EQ(app.download_state, 0);
  // 32: the sound on and off.
  cconfig.sound_volume = 0;
  app.console_volume = 0;
  process_cart_menu_action(32);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 256);
  process_cart_menu_action(32);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 0);
  app.console_volume = 96;
  process_cart_menu_action(32);
  EXPECT_EQ(int32_t(cconfig.sound_volume), 96);
  // 34 quits; 16 leaves for the editor.
  process_cart_menu_action(34);
  EXPECT_NE(wexo_quit, 0);
  wexo_quit = 0;
  // Given a value so that its clearing can be seen when action 16 leaves the browser.
  cart_menu_tt = 5;
  process_cart_menu_action(16);
  EXPECT_EQ(pstate.overlay, 0);
  EXPECT_EQ(cart_menu, 0);
  EXPECT_EQ(cart_menu_tt, 0);
}

TEST_F(BrowseScreen, CartMenuSearchesAndFavourite) {
  browse_item *kite = add(2, BROWSE_KIND_CART, "abc-2", "", "kite's cart");
  std::snprintf(kite->author, sizeof kite->author, "kite");
  struct row {
    int action;
    const char *search;
  };
  // The searches take the author as it is but the zid without its version: "abc-2" is searched as
  // "abc".
  for (const row &r : {row{19, "by:kite"}, row{20, "similar:abc"}, row{21, "thread:abc"}}) {
    // Each search moves to list 7, so the cart has to be selected again for the next row.
    select(2, 0);
    generate_cart_menu(1);
    process_cart_menu_action(r.action);
    EXPECT_EQ(list_index, 7) << r.action;
    EXPECT_STREQ(browse_list[7].search, r.search);
    EXPECT_STREQ(browse_list[7].title, r.search);
    EXPECT_EQ(cart_menu, 0);
  }
  // A zid outside the id rule searches nothing.
  add(2, BROWSE_KIND_CART, "a b", "", "odd");
  select(2, 1);
  // Clears what the last row left, so an unchanged empty text proves that no search was set.
  browse_list[7].search[0] = '\0';
  generate_cart_menu(1);
  process_cart_menu_action(20);
  EXPECT_EQ(list_index, 2);
  EXPECT_STREQ(browse_list[7].search, "");
  EXPECT_EQ(cart_menu, 0);
  // 3 adds a favourite; in the favourites list it removes it and closes the menu.
  select(2, 0);
  generate_cart_menu(1);
  process_cart_menu_action(3);
  EXPECT_EQ(browse_list[1].count, 1);
  // The menu stays open here since the cart is still in list 2. Removing it from list 1 takes away
  // the item the menu belongs to, so there it closes.
  EXPECT_EQ(cart_menu, 1);
  // The favourite is on disk at once, without leaving the browser.
  EXPECT_NE(slurp(home / "favourites.txt").find("abc-2"), std::string::npos);
  select(1, 0);
  generate_cart_menu(1);
  process_cart_menu_action(3);
  EXPECT_EQ(browse_list[1].count, 0);
  EXPECT_EQ(cart_menu, 0);
  // 'f' toggles outside the favourites list; Backspace removes inside it.
  select(2, 0);
  type("f");
  EXPECT_EQ(browse_list[1].count, 1);
  EXPECT_EQ(browse_list[2].items_data[0].favourite, 1);
  select(1, 0);
  type("f");
  EXPECT_EQ(browse_list[1].count, 1) << "'f' does nothing in the favourites list";
  type("\b");
  EXPECT_EQ(browse_list[1].count, 0);
}

TEST_F(BrowseScreen, DrawCartMenuInsideItsBand) {
  add(2, BROWSE_KIND_CART, "abc-2", "", "t");
  select(2, 0);
  generate_cart_menu(5);
  cbitmap *screen = pstate.screen_bitmap;
  wexo_clear_bitmap(screen);
  // A menu level is set but cart_menu_tt, y0 and y1 are still 0, so there is no band to draw in.
  draw_cart_menu();
  for (int i = 0; i < 128 * 128; i++) ASSERT_EQ(screen->pixels[i], 0) << "no band: nothing drawn";
  cart_menu_tt = 1;
  cart_menu_y0 = 30;
  cart_menu_y1 = 60;
  cart_menu_index = 1;
  draw_cart_menu();
  int inside = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const int p = screen->rows[y][x];
      // The edges belong to the outside: pixels may be set from row 31 to row 59.
      if (y <= 30 || y >= 60) {
        ASSERT_EQ(p, 0) << x << "," << y;
      }
      // Counting colour 7 shows that something was drawn, so the check above does not pass on an
      // empty screen.
      if (p == 7) inside++;
    }
  EXPECT_GT(inside, 20);
  // The clip must be the full height again, or later drawing would be cut to the menu's band.
  EXPECT_EQ(screen->clip_top, 0);
  EXPECT_EQ(screen->clip_bottom, 128);
}

// ------------------------------------------------------------ carts

TEST_F(BrowseScreen, LocalCarts) {
  const int game = local_index("game");
  ASSERT_GE(game, 0);
  // Gives the item a label, to see that running_item is filled without one. The bitmap then has
  // one holder, the list item.
  browse_list[0].items_data[game].label = wexo_create_bitmap(128, 128, 8);
  select(0, game);
  press(4);
  EXPECT_NE(std::strstr(pstate.cart_state.cart_file, "game.vn"), nullptr) << pstate.cart_state.cart_file;
  EXPECT_STREQ(running_item.file, "game.vn");
  EXPECT_EQ(running_item.label, nullptr);
  EXPECT_NE(browse_list[0].items_data[game].label, nullptr) << "the list item keeps its label";
  EXPECT_TRUE(harness.messages.empty());
  // A cart gone since the listing.
  fs::remove(root / "game.vn");
  // Emptied first, so a failed load can be told from the earlier cart's path still standing there.
  pstate.cart_state.cart_file[0] = '\0';
  press(4);
  EXPECT_TRUE(message_for("could not load", 1500));
  EXPECT_STREQ(pstate.cart_state.cart_file, "");
}

TEST_F(BrowseScreen, FavouritesOutsideTheRootDoNotLoad) {
  // The first three lead to files that SetUp made in base and carts2, so they are refused for
  // where they lie and not for being absent.
  for (const char *file : {"../x.vn", "../carts2/x.vn", "zdir/../../x.vn", "/etc/passwd"}) {
    harness.messages.clear();
    clear_browse_list(&browse_list[1]);
    add(1, BROWSE_KIND_CART, "", file, "x");
    select(1, 0);
    pstate.cart_state.cart_file[0] = '\0';
    press(4);
    EXPECT_TRUE(message_for("could not load", 1500)) << file;
    EXPECT_STREQ(pstate.cart_state.cart_file, "") << file;
  }
  // Inside the root, through a "..": loads.
  clear_browse_list(&browse_list[1]);
  // This resolves to game.vn in the root. The check is on where the path ends up, not on whether
  // it holds "..".
  add(1, BROWSE_KIND_CART, "", "zdir/../game.vn", "g");
  select(1, 0);
  harness.messages.clear();
  press(4);
  EXPECT_TRUE(harness.messages.empty());
  EXPECT_NE(std::strstr(pstate.cart_state.cart_file, "game.vn"), nullptr);
}

TEST_F(BrowseScreen, OnlineCarts) {
  serve();
  // Not cached: its download starts.
  add(2, BROWSE_KIND_CART, "abc-2", "", "t");
  select(2, 0);
  press(4);
  EXPECT_STREQ(running_item.zid, "abc-2");
  EXPECT_EQ(app.download_state, 1);
  EXPECT_NE(std::strstr(app.download_url, "/forum/get_cart.php?cat=7&play_src="), nullptr) << app.download_url;
  EXPECT_NE(std::strstr(app.download_url, "&zid=abc-2"), nullptr) << app.download_url;
  requests_after_download();
  // Cached: loads, then the silent check of its info file.
  vorn5_cart *c = load_vorn5_cart_any_format((root / "game.vn").c_str());
  ASSERT_NE(c, nullptr);
  fs::create_directories(home / "forum" / "carts");
  // Puts a real cart where the cache expects abc-2, as a finished download would have, and the
  // same press now loads it.
  ASSERT_EQ(save_vorn5_cart_png(c, (home / "forum/carts/abc-2.vn.png").c_str()), 0);
  wexo_destroy_vorn5_cart(c);
  app.check_for_cart_updates = 1;
  press(4);
  EXPECT_NE(std::strstr(pstate.cart_state.cart_file, "abc-2.vn.png"), nullptr) << pstate.cart_state.cart_file;
  // -1 marks the silent check, unlike the 1 of the cart download above.
  EXPECT_EQ(app.download_state, -1);
  EXPECT_EQ(app.download_update_check, 1);
  EXPECT_NE(std::strstr(app.download_destination, "forum/carts/temp-abc-2.nfo"), nullptr);
  // The check asks for "abc", without the version, while the cart download asked for "abc-2".
  EXPECT_EQ(requests_after_download(),
            std::vector<std::string>{"GET /forum/list_carts.php?nfo=1&version=000205cm&zid=abc HTTP/1.1"});
  // Without the setting, no check.
  app.check_for_cart_updates = 0;
  press(4);
  EXPECT_EQ(app.download_state, 0);
  // A download already running: no check either.
  app.check_for_cart_updates = 1;
  // A state neither 0 nor running is set by hand; if the check had started, it would have replaced
  // the 3.
  app.download_state = 3;
  action_current_browse_item();
  EXPECT_EQ(app.download_state, 3);
}

// ------------------------------------------------------------ folders

TEST_F(BrowseScreen, Folders) {
  const int zdir = local_index("zdir");
  ASSERT_EQ(zdir, 0) << "folders first";
  select(0, zdir);
  press(4);
  EXPECT_STREQ(pstate.current_folder, "zdir/");
  browse_list_record &l = browse_list[0];
  // ".." and inner. The file is kept relative to the root, "zdir/inner.vn", not to the folder
  // shown.
  ASSERT_EQ(l.count, 2);
  EXPECT_STREQ(l.items_data[0].title, "..");
  EXPECT_STREQ(l.items_data[1].title, "inner");
  EXPECT_STREQ(l.items_data[1].file, "zdir/inner.vn");
  // Both return to the top, since positions in the old listing mean nothing in the new one.
  EXPECT_EQ(l.cursor, 0);
  EXPECT_EQ(l.scroll, 0);
  // Back up.
  press(4);
  EXPECT_STREQ(pstate.current_folder, "");
  EXPECT_GE(local_index("game"), 0);
  // ".." at the root, and folder titles that leave it, change nothing.
  for (const char *title : {"..", "../carts2", "../../tmp", "zdir/../.."}) {
    add(0, BROWSE_KIND_FOLDER, "", "", title);
    // Taken after the added item, so an equal count afterwards means the folder was not listed
    // anew.
    const int count = l.count;
    select(0, count - 1);
    press(4);
    EXPECT_STREQ(pstate.current_folder, "") << title;
    EXPECT_EQ(l.count, count) << title;
  }
  // The root itself given with "." parts and a trailing '/'.
  std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s/./", root.c_str());
  enter(0);
  select(0, local_index("zdir"));
  press(4);
  EXPECT_STREQ(pstate.current_folder, "zdir/");
}

TEST_F(BrowseScreen, SiblingRootIsNotInside) {
  // "carts2" begins with the root's name but is not inside it.
  add(0, BROWSE_KIND_FOLDER, "", "", "../carts2/");
  select(0, browse_list[0].count - 1);
  press(4);
  EXPECT_STREQ(pstate.current_folder, "");
  // Had carts2 been listed, its x.vn would show up under the title "x".
  EXPECT_EQ(local_index("x"), -1);
}

// ------------------------------------------------------------ scrolling

TEST_F(BrowseScreen, UpdateListY) {
  browse_list_record l{};
  l.cursor = 10;
  l.count = 20;
  l.header_rows = 1;
  l.scroll = 0;
  update_list_y(&l);
  EXPECT_EQ(l.scroll, 466944);
  for (int i = 0; i < 200; i++) update_list_y(&l);
  EXPECT_EQ(l.scroll, 3702784);
  // At rest, one more call must not shift it; otherwise the list would tremble.
  update_list_y(&l);
  EXPECT_EQ(l.scroll, 3702784);
  // From below the target back up: it never passes it.
  l.cursor = 0;
  int64_t last = l.scroll;
  for (int i = 0; i < 400; i++) {
    update_list_y(&l);
    ASSERT_LE(l.scroll, last);
    ASSERT_GE(l.scroll, 0x8000);
    last = l.scroll;
  }
  EXPECT_EQ(l.scroll, 0x8000);
  // Header row selected on a short list.
  l.count = 3;
  l.header_rows = 1;
  update_list_y(&l);
  EXPECT_EQ(l.scroll, 0x8000);
}

// ------------------------------------------------------------ random input

TEST_F(BrowseScreen, RandomInputKeepsCursorsInRange) {
  // The fixed seed makes the same steps each run, so a failure at a given step can be repeated.
  std::mt19937 rng(56);
  const int kinds[] = {0, 1, 2, 3, 5, 6, 9};
  const char *zids[] = {"", "abc-2", "7", "a b", "../x", "-x&y", "zz"};
  const char *files[] = {"", "game.vn", "../x.vn", "zdir/inner.vn", "nosuch.vn", "zdir"};
  const char *titles[] = {"", "..", "zdir", "a", "../carts2", "[load more]"};
  // Starts at 1 because list 0 already holds the real files. A list gets 0 to 11 items, so empty
  // ones are tried as well.
  for (int list = 1; list < BROWSE_LISTS; list++) {
    const int n = int(rng() % 12);
    for (int i = 0; i < n; i++)
      add(list, kinds[rng() % 7], zids[rng() % 7], files[rng() % 6], titles[rng() % 6]);
  }
  const int scancodes[] = {kHome, 75, kDelete, kEnd, kPageDown, kRight, kLeft, kDown, kUp, 9, 29, 19};
  // Includes values that are no byte at all, 1000 and -7, and control codes with no meaning here.
  const int chars[] = {kEnter, kEscape, kBackspace, 127, 'f', 'a', ' ', '&', 200, 0, 5, 1000, -7};
  for (int step = 0; step < 100000; step++) {
    // Enters again after an input has left the browser, and every 5000 steps in any case, on a
    // random list.
    if (pstate.overlay != 2 || step % 5000 == 0) enter(int(rng() % BROWSE_LISTS));
    // Both flags stay off for the first half. After that they switch at different paces, every
    // 7000 and 11000 steps, so they also meet in combination: kiosk[0] is on from step 50001 to
    // 55999.
    app.kiosk[0] = step > 50000 && (step / 7000) % 2;
    app.kiosk[1] = step > 50000 && (step / 11000) % 2;
    // About one step in fifty sees a download running; the others start from 0, whatever the last
    // action left.
    app.download_state = rng() % 50 == 0 ? 1 : 0;
    const unsigned r = rng() % 3;
    if (r == 0) {
      press(int(rng() % 8));
    } else if (r == 1) {
      key(scancodes[rng() % 12]);
    } else {
      browse_keypress(chars[rng() % 13]);
    }
    // An input may have chosen to quit; the run goes on regardless.
    wexo_quit = 0;
    ASSERT_GE(list_index, 0);
    ASSERT_LT(list_index, BROWSE_LISTS);
    // No menu, the cart menu and its two deeper levels are the values allowed.
    ASSERT_TRUE(cart_menu == 0 || cart_menu == 1 || cart_menu == 4 || cart_menu == 5);
    if (cart_menu) {
      ASSERT_TRUE(cart_menu_index >= 0 && cart_menu_index < cart_menu_items);
    }
    ASSERT_TRUE(browse_exit_menu_item >= 0 && browse_exit_menu_item <= 2);
    for (int i = 0; i < BROWSE_LISTS; i++) {
      const browse_list_record &l = browse_list[i];
      ASSERT_GE(l.cursor, 0) << "list " << i << " step " << step;
      // An empty list still has cursor 0, so the upper bound must not drop to -1.
      ASSERT_LE(l.cursor, std::max(l.count - 1, 0)) << "list " << i << " step " << step;
      // Bounded by the array, so a text that lost its final zero is caught by the next check
      // instead of being read past its end.
      const int length = int(strnlen(l.search, sizeof l.search));
      ASSERT_LT(length, int(sizeof l.search));
      // The cursor may equal the length: that is the place after the last character, where typing
      // goes on.
      ASSERT_TRUE(l.search_cursor >= 0 && l.search_cursor <= length) << "list " << i << " step " << step;
    }
  }
}

}  // namespace
