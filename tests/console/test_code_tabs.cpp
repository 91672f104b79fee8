// Code tabs, the tab map, the include flattener, source lines, the run
// chain and the console's message output on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "vorn5_code_tabs.h"
#include "vorn5_report.h"
#include "vorn5_run_chain.h"
#include "vorn5_tokenizer.h"

namespace {

// The fixture builds the code tabs on top of the machine state that MachineTest sets up, so they
// are created after the base set-up and destroyed before the base tear-down.
struct CodeTabs : MachineTest {
  void SetUp() override {
    MachineTest::SetUp();
    vorn5_create_code_tabs();
  }
  void TearDown() override {
    vorn5_destroy_code_tabs();
    MachineTest::TearDown();
  }
  // Writes all VORN5_CODE_TABS tabs and gives an empty text to those beyond the list, so nothing
  // from an earlier case in the same test stays behind.
  static void set_tabs(const std::vector<std::string> &texts) {
    for (int i = 0; i < VORN5_CODE_TABS; i++) {
      const std::string t = i < int(texts.size()) ? texts[size_t(i)] : "";
      vorn5_set_code_tab_text(i, t.c_str(), t.size());
    }
  }
  static std::string code() { return pitem[0].cart->code; }
  // A text longer than VORN5_CODE_BLOCK - 1 characters would be cut here, since snprintf keeps
  // room for the terminator.
  static void set_code(const std::string &c) { std::snprintf(pitem[0].cart->code, VORN5_CODE_BLOCK, "%s", c.c_str()); }
};

TEST_F(CodeTabs, MergePutsSeparatorsUpToTheLastVisibleTab) {
  const struct {
    std::vector<std::string> tabs;
    int current;
    const char *merged;
  } cases[] = {
      {{"a\nb"}, 0, "a\nb"},                                   // tab 0 alone: no separator
      {{"x", "", "z"}, 0, "x\n-->8\n\n-->8\nz"},               // tabs 0 and 2: separators after 0 and 1
      {{}, 0, ""},
      {{}, 2, "\n-->8\n\n-->8\n"},                             // the current tab counts as visible
      {{"a", "b"}, 0, "a\n-->8\nb"},
  };
  for (const auto &c : cases) {
    set_tabs(c.tabs);
    // The current tab is an input of the merge: with no text at all and tab 2 current, three tabs
    // count as visible, hence the two separators expected above.
    pstate.current_tab_index = c.current;
    merge_code_from_tabs();
    EXPECT_EQ(code(), c.merged);
    // The last tab listed in a case holds text, so the list's size is one past the last filled
    // tab. The empty list with tab 0 current still counts as one visible tab.
    EXPECT_EQ(count_visible_tabs(), std::max(int(c.tabs.size()), c.current + 1));
  }
}

// Tabs that hold more than the code block are cut where it ends; the
// character limit of the run then refuses the program.
TEST_F(CodeTabs, MergeStopsAtTheCodeBlock) {
  const std::string full(VORN5_CODE_TAB_ROOM, 'x');
  set_tabs(std::vector<std::string>(VORN5_CODE_TABS, full));
  merge_code_from_tabs();
  EXPECT_EQ(code().size(), VORN5_MERGED_CODE_MAX);
  // Tab 0 is full, so finding the separator's first two characters right behind it shows that its
  // text was kept whole and the cut came further on.
  EXPECT_EQ(code().substr(VORN5_CODE_TAB_ROOM, 2), "\n-");
}

TEST_F(CodeTabs, SplitLeavesTheLastSeparatorsInTabFifteen) {
  std::string c;
  // Twenty-one numbers joined by twenty separators make more pieces than there are tabs.
  for (int i = 0; i <= 20; i++) c += (i ? "\n-->8\n" : "") + std::to_string(i);
  set_code(c);
  split_code_to_tabs();
  for (int i = 0; i < 15; i++) EXPECT_EQ(std::string(vorn5_code_tab_text(i)), std::to_string(i));
  const std::string last = vorn5_code_tab_text(15);
  // The first fifteen separators split the text. Later ones are ordinary text of tab 15, so pieces
  // 15 to 20 stay together and the merge can restore the source exactly.
  EXPECT_EQ(last, "15\n-->8\n16\n-->8\n17\n-->8\n18\n-->8\n19\n-->8\n20");
  merge_code_from_tabs();
  EXPECT_EQ(code(), c);  // and back
  // Tab 2 still holds "2" from the first split, so this shorter program also shows that a split
  // empties tabs it has no text for.
  set_code("one\n-->8\ntwo");
  split_code_to_tabs();
  EXPECT_STREQ(vorn5_code_tab_text(1), "two");
  EXPECT_STREQ(vorn5_code_tab_text(2), "");
}

TEST_F(CodeTabs, MapsChunkLinesToTabsAndLines) {
  set_tabs({"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "first\nsecond", "", "x"});
  const struct {
    int chunk_line, line, tab;
  } cases[] = {
      {1, -1, 0}, {2, 0, 0},     // the header's lines
      {3, 1, 0},  {12, 10, 0},   // tab 0's ten lines
      {13, 11, 0},               // the separator: one past the tab's last line
      {14, 1, 1},                // tab 1's first line: 2 + 9 + 2 + 1
      {15, 2, 1}, {16, 3, 1},    // tab 1's separator
      {17, 1, 2}, {18, 2, 2},    // the empty tab 2 and its separator
      {19, 1, 3},                // the last tab, which has no separator
      {20, 0, 0}, {60, 0, 0},    // past the visible tabs: the footer
  };
  for (const auto &c : cases) {
    // Starting at -1 shows whether the call wrote the tab at all, since 0 is itself an expected
    // answer.
    int tab = -1;
    EXPECT_EQ(find_tab_line(c.chunk_line, &tab), c.line) << c.chunk_line;
    EXPECT_EQ(tab, c.tab) << c.chunk_line;
  }
}

TEST_F(CodeTabs, FlattenRefusesIncludeLinesOnly) {
  // With these two modes messages go to standard output, where the test can capture them, and not
  // to the console's screen.
  pstate.exec_mode = 1;
  pstate.cart_state.machine_mode = 0;
  const struct {
    const char *source;
    int result;
  } cases[] = {
      {"a = 1\nb = 2", 0},
      {"  #include x.lua\n", 1},
      {"x = 1\n\t #include y", 1},
      {"#include z", 1},
      {"s = [[\n#include x\n]]", 0},  // inside a long string opened on an earlier line
      {"--[[\n  #include x\n]]", 0},  // inside a long comment
      {"#includex\n", 0},
      {"x = '#include y'", 0},
      {"", 0},
  };
  for (const auto &c : cases) {
    // The q's make a skipped write visible: a refused source must still leave an empty string, so
    // the function has to put a terminator over the first q.
    std::vector<char> out(VORN5_FLATTEN_ROOM, 'q');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(vorn5_flatten_includes(c.source, out.data(), out.size()), c.result) << c.source;
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, c.result ? "can not #include\n" : "") << c.source;
    EXPECT_EQ(std::string(out.data()), c.result ? "" : c.source) << c.source;
  }
  char small[4];
  ::testing::internal::CaptureStdout();
  // Four characters and the terminator need five bytes, so a buffer of four is refused and left as
  // an empty string, not filled with a cut program.
  EXPECT_EQ(vorn5_flatten_includes("abcd", small, sizeof small), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "program too large\n");
  EXPECT_STREQ(small, "");
}

// Lines count from 1, so 0 and negative numbers give the same "<eof>" as a number past the end. An
// empty line between two newlines is a real line and comes back as "".
TEST_F(CodeTabs, GivesTheNthLineOfAText) {
  const struct {
    const char *text;
    int n;
    const char *line;
  } cases[] = {
      {"a\nb\n", 0, "<eof>"}, {"a\nb\n", 1, "a"}, {"a\nb\n", 2, "b"},
      {"a\nb\n", 3, "<eof>"},  // a final newline starts no line
      {"a\n\nc", 2, ""},       {"a\n\nc", 3, "c"}, {"", 1, "<eof>"},
      {"x", -4, "<eof>"},
  };
  for (const auto &c : cases) EXPECT_STREQ(get_nth_line_ex(c.text, c.n, 1), c.line) << c.text << " " << c.n;
  EXPECT_STREQ(get_nth_line_ex(nullptr, 1, 0), "");
}

TEST_F(CodeTabs, RunChainHoldsAtMost511Records) {
  reset_run_chain();
  EXPECT_EQ(get_run_chain_label(), nullptr);
  for (int i = 0; i < 512; i++) add_run_chain_item(("cart" + std::to_string(i)).c_str(), "back", 0);
  EXPECT_EQ(run_chain_items, 511);
  // The 512th record is dropped and does not replace the newest one: cart510, the 511th added, is
  // still on top.
  EXPECT_STREQ(get_run_chain_filename(), "cart510");
  reset_run_chain();
  // The parameter is not passed to add_run_chain_item; the record's parameter string comes from
  // run_param, so that is set first.
  std::snprintf(pstate.cart_state.run_param, sizeof pstate.cart_state.run_param, "level=3");
  add_run_chain_item(std::string(300, 'f').c_str(), std::string(40, 'l').c_str(), 1);
  EXPECT_EQ(std::string(get_run_chain_filename()), std::string(255, 'f'));
  EXPECT_EQ(std::string(get_run_chain_label()), std::string(31, 'l'));
  EXPECT_STREQ(get_run_chain_param_str(), "level=3");
  // Confirming before cancelling is the point: cancel removes the top record only while it is
  // pending, which the hand-set flag below then shows.
  run_chain_confirm_pending();
  run_chain_cancel_pending();  // no longer pending: kept
  EXPECT_EQ(run_chain_items, 1);
  run_chain_item[0].pending = 1;
  run_chain_cancel_pending();
  EXPECT_EQ(run_chain_items, 0);
  // Popping an empty chain must leave the count at 0, not take it to -1.
  pop_run_chain();
  EXPECT_EQ(run_chain_items, 0);
}

TEST_F(CodeTabs, FollowingTheBreadcrumbGoesBackOneRecord) {
  reset_run_chain();
  cs().pending_command = 0;
  cs().disk_wait_frames = 0;
  // An open menu lets both outcomes show: the empty chain leaves it at 1, while following a record
  // closes it to 0.
  app.menu_state = 1;
  follow_current_breadcrumb();  // an empty chain: nothing
  EXPECT_EQ(cs().pending_command, 0);
  EXPECT_EQ(app.menu_state, 1);
  std::snprintf(cs().run_param, sizeof cs().run_param, "from the menu");
  add_run_chain_item("menu.vn", "menu", 0);
  follow_current_breadcrumb();
  EXPECT_EQ(cs().pending_command, 1);
  // The record's own parameter becomes the next program's parameter, so the program returned to
  // gets what it was started with.
  EXPECT_STREQ(cs().next_param, "from the menu");
  EXPECT_EQ(cs().disk_wait_frames, 20);
  EXPECT_EQ(run_chain_items, 0);
  EXPECT_EQ(app.menu_state, 0);
}

// Two lines advanced and taken back, three rows of text cleared, one
// carriage return: a 70-character message from (0, 0).
TEST_F(CodeTabs, PrintsLongMessagesOnTheScreen) {
  pstate.exec_mode = 0;
  // Colour 7 everywhere lets cleared rows show up as 0. Three text rows cover 18 pixel rows, 0 to
  // 17, and row 18 must keep its 7.
  wexo_rectfill(pstate.screen_bitmap, 0, 0, 127, 127, 7);
  ds().cursor_x = 0;
  ds().cursor_y = 0;
  vorn_print_col(std::string(70, 'm').c_str(), 6);
  cbitmap *s = pstate.screen_bitmap;
  for (int y = 0; y <= 17; y++) EXPECT_EQ(wexo_row8(s, y)[64], 0) << y;
  EXPECT_EQ(wexo_row8(s, 18)[64], 7);
  EXPECT_EQ(ds().cursor_y, 18);
  pstate.exec_mode = 1;
  cs().machine_mode = 0;
  ::testing::internal::CaptureStdout();
  vorn_print_col("one line\n", 6);  // a final newline makes no second line
  vorn_print_2("%d / %d chars\n", 65537, 65536);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one line\n65537 / 65536 chars\n");
}

// The text shown is what follows the last colon, so "x: y: z" gives "z". An unclosed block is
// printed by the call itself, which then returns null; with_position adds the line and tab, or
// zeros if the message names none.
TEST_F(CodeTabs, ExtractsTheShownPartOfMessages) {
  pstate.exec_mode = 1;
  cs().machine_mode = 0;
  const struct {
    const char *message;
    int with_position;
    const char *text;    // null: nothing more to show
    const char *printed;
  } cases[] = {
      {"[string \"-- vorn-5 header\"]:4: unexpected symbol near '='", 0, "unexpected symbol near '='", ""},
      {"no colon at all", 0, "no colon at all", ""},
      {"ends at:", 0, "", ""},
      {"x: y: z", 0, "z", ""},
      {"[string \"x\"]:9: error in _end_of_program", 0, nullptr, ""},
      {"[string \"x\"]:40: 'end' expected (to close 'function' at line 1 (tab 0)) near <eof>", 1, nullptr,
       "unclosed function at line 1 (tab 0)\n"},
      {"[string \"x\"]:40: 'end' expected (to close 'while' at line 3 (tab 2)) near 'x'", 0, nullptr,
       "unclosed while\n"},
      {"'until' expected (to close 'repeat", 1, nullptr, "unclosed repeat at line 0 (tab 0)\n"},
  };
  for (const auto &c : cases) {
    ::testing::internal::CaptureStdout();
    const char *text = extract_syntax_error(c.message, c.with_position);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.message;
    if (c.text == nullptr)
      EXPECT_EQ(text, nullptr) << c.message;
    else
      EXPECT_STREQ(text, c.text) << c.message;
  }
  const std::string long_text = "a: " + std::string(5000, 'w');
  EXPECT_EQ(std::strlen(extract_syntax_error(long_text.c_str(), 0)), size_t(VORN5_SYNTAX_ERROR_SIZE - 1));
  const struct {
    const char *message, *assert_text, *printed;
  } runtime[] = {
      {"attempt to call a nil value", "", "attempt to call a nil value\n"},
      {"not enough memory", "", ""},
      {"[string \"-- vorn-5 header\"]:7: boom", "", ""},
      {"[string \"-- vorn-5 header\"]:7: assertion failed!", "", "assertion failed\n"},
      {"[string \"-- vorn-5 header\"]:7: assertion failed!", "why", "assertion failed\nwhy\n"},
      {"[string \"-- vorn-5 header\"]:7: sub: position out of bounds (8)!", "", "position out of bounds (8)\n"},
  };
  for (const auto &c : runtime) {
    // The assert text is shared state, so it is written for each case; otherwise "why" would still
    // be there for the case after it.
    std::snprintf(pstate.assert_message, sizeof pstate.assert_message, "%s", c.assert_text);
    ::testing::internal::CaptureStdout();
    extract_runtime_error(c.message);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.message;
  }
  ::testing::internal::CaptureStdout();
  extract_runtime_error(std::string(20000, 'e').c_str());  // cut to 8,191 characters
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(0x2000 - 1, 'e') + "\n");
}

}  // namespace
