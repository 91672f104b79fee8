// Editing the code store through its text field: typing and the undo steps
// it makes, deleting, selections, lines, block comments, the clipboard,
// search, geometry and drawing. Runs under SDL's dummy video driver, whose
// clipboard SDL keeps in the process.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bitmap_fixture.h"
#include "wexo.h"

namespace {

class Edit : public ::testing::Test {
 protected:
  ctext *t = nullptr;
  static void SetUpTestSuite() {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    wexo_text_init();
  }
  static void TearDownTestSuite() {
    wexo_text_exit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void make(const char *text, int32_t capacity = 256) {
    wexo_destroy_ctext(t);
    t = wexo_create_ctext(nullptr, capacity);
    std::strcpy(t->text, text);
    wexo_clear_undo_stack(t->undo);
    wexo_backup_ctext(t);  // the text as the first state
    t->char_w = 4, t->line_h = 6, t->tab_w = 8;
  }
  void TearDown() override { wexo_destroy_ctext(t); }
  std::string text() const { return t->text; }
  void type(const std::string &keys, int mods = 0) {
    for (unsigned char c : keys) ctextfield_key(t, c, CTEXT_NAV_NONE, mods);
  }
  void nav(ctext_nav n, int mods = 0, int times = 1) {
    for (int i = 0; i < times; i++) ctextfield_key(t, 0, n, mods);
  }
  void ctrl(char c, int mods = 0) { ctextfield_key(t, c, CTEXT_NAV_NONE, CTEXT_CTRL | mods); }
  void collapse_at(int32_t pos) { t->cursor = t->sel_start = t->sel_end = pos; }
  std::string selected() const { return std::string(t->text + t->sel_start, size_t(t->sel_end - t->sel_start)); }
  // The texts undo walks back through, newest first, until it gives nothing.
  std::vector<std::string> undo_all() {
    std::vector<std::string> seen;
    while (ctext_undo(t)) seen.push_back(text());
    return seen;
  }
};

using texts = std::vector<std::string>;

TEST_F(Edit, TypingGroupsUndoSteps) {
  make("");
  type("word ");
  EXPECT_EQ(text(), "word ");
  EXPECT_EQ(undo_all(), (texts{"word", ""})) << "the word and the space are two steps";

  make("x = 1");
  t->cursor = 5;
  type("\rfoo");  // Enter is 13
  EXPECT_EQ(text(), "x = 1\nfoo");
  EXPECT_EQ(undo_all(), (texts{"x = 1\n", "x = 1"})) << "typing on the new line is a step of its own";

  // Deleting letters shares the current step; deleting a blank starts one.
  make("alpha beta");
  t->cursor = 10;
  type("\b\b\b");
  EXPECT_EQ(text(), "alpha b");
  type("\b\b");
  EXPECT_EQ(text(), "alpha");
  EXPECT_EQ(undo_all(), (texts{"alpha ", "alpha beta"}));
  // Undone steps come back in order; a change drops them.
  EXPECT_TRUE(ctext_redo(t));
  EXPECT_EQ(text(), "alpha ");
  type("x");
  EXPECT_FALSE(ctext_redo(t)) << "what was typed since the undo is a step, so nothing is left to redo";
  EXPECT_EQ(text(), "alpha x");
}

TEST_F(Edit, UndoKeysRestoreCursorAndSelection) {
  make("one two");
  t->cursor = 7;
  type(" three");
  ctrl('z');
  EXPECT_EQ(text(), "one two ");
  EXPECT_EQ(t->cursor, 8) << "where the cursor was when the word began";
  ctrl('z');
  EXPECT_EQ(text(), "one two");
  EXPECT_EQ(t->cursor, 0) << "the first state's cursor: moving it alone made no step";
  ctrl('y');
  EXPECT_EQ(text(), "one two ");
  ctrl('z', CTEXT_SHIFT);
  EXPECT_EQ(text(), "one two three");
  EXPECT_EQ(t->cursor, 13);
  EXPECT_FALSE(ctext_redo(t));
}

TEST_F(Edit, CapacityIsNeverPassed) {
  make("abcdefgh", 10);
  EXPECT_EQ(ctext_insert_text(t, "XYZ", 4), 0) << "11 characters would pass the capacity";
  EXPECT_EQ(text(), "abcdefgh");
  EXPECT_EQ(ctext_insert_text(t, "X\rY", 4), 1) << "carriage returns do not count: they are dropped";
  EXPECT_EQ(text(), "abcdXYefgh");
  EXPECT_EQ(t->cursor, 6);
  EXPECT_EQ(ctext_insert_character(t, 'z'), 0);
  type("q\n\t");
  EXPECT_EQ(text(), "abcdXYefgh");
  EXPECT_EQ(ctext_insert_text_ex(t, "a", -1, 1), 0);
  EXPECT_EQ(ctext_insert_text_ex(t, "a", 11, 1), 0);
  // Typing over a selection fits when the selection makes the room.
  t->sel_start = 0, t->sel_end = t->cursor = 2;
  type("Q");
  EXPECT_EQ(text(), "QcdXYefgh");
  // An insertion that does not move the cursor moves the positions after it.
  t->cursor = t->sel_start = t->sel_end = 5;
  ctext_insert_text_ex(t, "-", 1, 0);
  EXPECT_EQ(t->cursor, 6);
}

TEST_F(Edit, BlockCommentsToggleBack) {
  struct {
    const char *text;
    int32_t sel_start, sel_end;
    const char *commented;
  } cases[] = {
      {"a = 1\nb = 2\nc = 3", 2, 8, "--a = 1\n--b = 2\nc = 3"},
      {"a = 1\nb = 2\n", 0, 12, "--a = 1\n--b = 2\n"},  // a selection ending at a line start leaves that line
      {"x\n\n  y", 0, 6, "--x\n--\n--  y"},
      {"--a\nb", 0, 5, "----a\n--b"},                    // not every line commented: all get "--"
      {"--a\n--b", 5, 5, "--a\nb"},                      // the cursor's line alone
  };
  for (auto &c : cases) {
    make(c.text);
    t->sel_start = c.sel_start;
    t->sel_end = t->cursor = c.sel_end;
    ctrl('b');
    EXPECT_EQ(text(), c.commented) << c.text;
    ctrl('b');
    EXPECT_EQ(text(), c.text) << "toggled twice";
  }
}

TEST_F(Edit, MovingAndDuplicatingLines) {
  struct {
    const char *text;
    int32_t cursor;
    int direction;
    const char *moved;
    int32_t cursor_after;
  } cases[] = {
      {"a\nbb\nccc", 6, -1, "a\nccc\nbb", 3},  // the last line, without a final newline, up
      {"a\nbb\nccc\n", 6, -1, "a\nccc\nbb\n", 3},
      {"a\nbb\nccc", 0, 1, "bb\na\nccc", 3},
      {"a\nbb", 3, 1, "a\nbb", 3},             // the last line cannot go down
      {"a\nbb", 1, -1, "a\nbb", 1},            // nor the first up
  };
  for (auto &c : cases) {
    make(c.text);
    t->cursor = t->sel_start = t->sel_end = c.cursor;
    ctrl(c.direction < 0 ? '1' : '2');
    EXPECT_EQ(text(), c.moved) << c.text;
    EXPECT_EQ(t->cursor, c.cursor_after) << c.text;
  }
  make("one\ntwo");
  t->cursor = 5;
  ctrl('d');
  EXPECT_EQ(text(), "one\ntwo\ntwo");
  EXPECT_EQ(t->cursor, 9) << "the cursor stays with its text";
}

TEST_F(Edit, EnterIndentsAndOpensBlocks) {
  struct {
    const char *text;
    int mods;
    const char *after;
    int32_t cursor;
  } cases[] = {
      {"  \tx = 1", 0, "  \tx = 1\n  \t", 12},
      {"if a then", CTEXT_SHIFT, "if a then\n\t\nend", 11},
      {"  for i=1,3 do", CTEXT_SHIFT, "  for i=1,3 do\n  \t\n  end", 18},
      {"repeat", CTEXT_SHIFT, "repeat\n\t\nuntil ", 8},
      {"local function f(a)", CTEXT_SHIFT, "local function f(a)\n\t\nend", 21},
      {"if a then", 0, "if a then\n", 10},
      {"x = 1", CTEXT_SHIFT, "x = 1\n", 6},
  };
  for (auto &c : cases) {
    make(c.text);
    t->cursor = t->sel_start = t->sel_end = int32_t(std::strlen(c.text));
    ctextfield_key(t, 13, CTEXT_NAV_NONE, c.mods);
    EXPECT_EQ(text(), c.after) << c.text;
    EXPECT_EQ(t->cursor, c.cursor) << c.text;
  }
}

TEST_F(Edit, TabIndentsSelectedLines) {
  make("a\n b\n\tc");
  t->sel_start = 0, t->sel_end = t->cursor = 7;
  type("\t");
  EXPECT_EQ(text(), "\ta\n\t b\n\t\tc");
  type("\t", CTEXT_SHIFT);
  type("\t", CTEXT_SHIFT);
  EXPECT_EQ(text(), "a\nb\nc");
  t->cursor = t->sel_start = t->sel_end = 1;
  type("\t");
  EXPECT_EQ(text(), "a\t\nb\nc");
}

TEST_F(Edit, CursorMovesAndSelections) {
  make("local  xy = foo(bar)\n\tsecond line\nend");
  t->tab_w = 8;
  nav(CTEXT_NAV_RIGHT, CTEXT_CTRL);
  EXPECT_EQ(t->cursor, 5) << "a run of word characters";
  nav(CTEXT_NAV_RIGHT, CTEXT_CTRL);
  EXPECT_EQ(t->cursor, 9) << "blanks, then the next run";
  nav(CTEXT_NAV_RIGHT, CTEXT_CTRL | CTEXT_SHIFT, 2);
  EXPECT_EQ(selected(), " = foo");
  nav(CTEXT_NAV_LEFT, CTEXT_SHIFT);
  EXPECT_EQ(selected(), " = fo");
  nav(CTEXT_NAV_LEFT);
  EXPECT_EQ(t->sel_start, t->sel_end);
  EXPECT_EQ(t->cursor, 13);
  // Down keeps the pixel column: x 52 lies past the end of the next line
  // (its tab ends at 8, "second line" at 52).
  nav(CTEXT_NAV_DOWN);
  EXPECT_EQ(t->cursor, 33);
  nav(CTEXT_NAV_DOWN);
  EXPECT_EQ(t->cursor, int32_t(std::strlen(t->text))) << "past the end of a short last line";
  nav(CTEXT_NAV_UP, 0, 2);
  EXPECT_EQ(t->cursor, 13);
  nav(CTEXT_NAV_END, CTEXT_SHIFT);
  EXPECT_EQ(selected(), "oo(bar)");
  nav(CTEXT_NAV_HOME);
  EXPECT_EQ(t->cursor, 0);
  nav(CTEXT_NAV_UP);
  EXPECT_EQ(t->cursor, 0);
  ctrl('a');
  EXPECT_EQ(selected(), text());
  ctrl('e');
  EXPECT_EQ(t->cursor, int32_t(text().size()));
  ctrl('w');
  EXPECT_EQ(t->cursor, int32_t(text().size()) - 3);
  // Delete takes the selection, else the character at the cursor.
  t->cursor = t->sel_start = t->sel_end = 0;
  nav(CTEXT_NAV_DELETE);
  EXPECT_EQ(text().substr(0, 5), "ocal ");
  nav(CTEXT_NAV_RIGHT, CTEXT_SHIFT, 4);
  nav(CTEXT_NAV_DELETE);
  EXPECT_EQ(text().substr(0, 5), "  xy ");
}

TEST_F(Edit, ClicksSelectRunsAndLines) {
  make("x = foo_bar(12) + y\nnext line\n");
  ctext_select_from_double_click(t, 6);
  EXPECT_EQ(selected(), "foo_bar");
  ctext_select_from_double_click(t, 2);
  EXPECT_EQ(selected(), "=");
  ctext_select_from_double_click(t, 1);
  EXPECT_EQ(selected(), " ");
  ctext_select_from_triple_click(t, 22);
  EXPECT_EQ(selected(), "next line\n");
  ctext_select_from_triple_click(t, 0);
  EXPECT_EQ(selected(), "x = foo_bar(12) + y\n");
  // A press places the cursor where the pixel lies; shift extends, a drag too.
  ctextfield_press(t, 4 * 4 + 1, 0, 0);
  EXPECT_EQ(t->cursor, 4);
  ctextfield_press(t, 8, 7, CTEXT_SHIFT);
  EXPECT_EQ(selected(), "foo_bar(12) + y\nne");
  ctextfield_drag(t, 0, 0);
  EXPECT_EQ(selected(), "x = ");
  EXPECT_EQ(t->cursor, 0);
}

TEST_F(Edit, Geometry) {
  make("ab\tc\x80" "d\nxyz");
  t->tab_w = 2;  // at least 4 pixels
  struct {
    int32_t x, y, pos;
  } cases[] = {
      {0, 0, 0},   {3, 0, 0},   {4, 2, 1},  {8, 5, 2},   {11, 0, 2},  {12, 0, 3},
      {16, 0, 4},  {23, 0, 4},  {24, 0, 5}, {99, 0, 6},  {-5, 0, 0},  {1, 6, 7},
      {100, 11, 10}, {0, 12, 10}, {5, -1, 0},
  };
  for (auto &c : cases) EXPECT_EQ(wexo_get_ctextfield_pos_for_cursor(t, c.x, c.y), c.pos) << c.x << "," << c.y;
  t->cursor = 5;
  int32_t x, y, start;
  wexo_get_ctextfield_cursor_pos(t, &x, &y);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(get_line_cpos(t, &start), 5);
  EXPECT_EQ(start, 0);
  t->cursor = 9;
  wexo_get_ctextfield_cursor_pos(t, &x, &y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(get_line_cpos(t, &start), 2);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(line_x_to_cpos(t, 7, 5), 8);
  t->line_h = 0;
  EXPECT_EQ(wexo_get_ctextfield_pos_for_cursor(t, 5, 5), 0);
}

TEST_F(Edit, Clipboard) {
  make("Print(X)");
  t->sel_start = 0, t->sel_end = t->cursor = 5;
  ctrl('c');
  char *clip = wexo_get_clipboard_text();
  EXPECT_STREQ(clip, "Print");
  wexo_free(clip);
  t->letter_style = 1;
  ctrl('x');
  clip = wexo_get_clipboard_text();
  EXPECT_STREQ(clip, "\xf0\x9d\x98\xb1" "rint") << "with the letter style, P as its italic form";
  wexo_free(clip);
  EXPECT_EQ(text(), "(X)");

  wexo_set_clipboard_text("ABC\xe2\x96\x88\r\n");
  t->letter_style = 0;
  t->cursor = t->sel_start = t->sel_end = 1;
  ctrl('v');
  EXPECT_EQ(text(), "(abc\x80\nX)") << "lower case, glyphs converted, carriage returns dropped";
  t->letter_style = 1;
  t->sel_start = 0, t->sel_end = t->cursor = 1;
  ctrl('v');
  EXPECT_EQ(text(), "ABC\x80\nabc\x80\nX)") << "the letter style keeps capitals; the selection is replaced";
  EXPECT_EQ(undo_all().front(), "(abc\x80\nX)");

  make("12345678", 8);
  wexo_set_clipboard_text("9");
  t->cursor = 8;
  ctrl('v');
  EXPECT_EQ(text(), "12345678") << "a paste that does not fit pastes nothing";
  t->sel_start = 0, t->sel_end = t->cursor = 1;
  ctrl('v');
  EXPECT_EQ(text(), "92345678");
  wexo_set_clipboard_text("");
  EXPECT_EQ(ctextfield_paste(t), 0);
}

TEST_F(Edit, SearchLineAndSearches) {
  make("function a()\nend\nlocal x = A + a\nfunction\tb()\n");
  ctrl('f');
  ASSERT_TRUE(t->search_active);
  type("xa");
  nav(CTEXT_NAV_LEFT);
  type("\b");
  type("a");
  EXPECT_STREQ(t->search_line, "aa");
  type("\b");
  nav(CTEXT_NAV_LEFT);
  nav(CTEXT_NAV_DELETE);
  EXPECT_STREQ(t->search_line, "");
  type("a");
  ctextfield_key(t, 13, CTEXT_NAV_NONE, 0);
  EXPECT_FALSE(t->search_active);
  EXPECT_EQ(t->sel_start, 9) << "after the cursor: the a of a()";
  EXPECT_EQ(selected(), "a");
  ctrl('g');
  EXPECT_EQ(t->sel_start, 20);
  ctrl('g');
  EXPECT_EQ(t->sel_start, 27) << "A matches a";
  ctrl('g');
  EXPECT_EQ(t->sel_start, 31);
  EXPECT_TRUE(t->search_highlight);
  for (int32_t want : {27, 20, 9, 31}) {
    ctext_search_for_string(t, -1);
    EXPECT_EQ(t->sel_start, want) << "backwards, wrapping to the last";
  }
  ctrl('g');
  EXPECT_EQ(t->sel_start, 9) << "after the last: wraps to the first";

  // Line mode goes to a line; Escape closes without moving.
  ctrl('l');
  std::strcpy(t->search_line, "3");
  t->search_cursor = 1;
  ctextfield_key(t, 13, CTEXT_NAV_NONE, 0);
  EXPECT_EQ(t->cursor, 17);
  ctrl('i');
  ctextfield_key(t, 27, CTEXT_NAV_NONE, 0);
  EXPECT_FALSE(t->search_active);
  EXPECT_EQ(t->cursor, 17);
  ctrl('f');
  ctrl('f');
  EXPECT_FALSE(t->search_active) << "the same key closes it";

  // Alt with up and down jumps between functions.
  nav(CTEXT_NAV_DOWN, CTEXT_ALT);
  EXPECT_EQ(t->cursor, 33);
  nav(CTEXT_NAV_DOWN, CTEXT_ALT);
  EXPECT_EQ(t->cursor, 33) << "no later function";
  nav(CTEXT_NAV_UP, CTEXT_ALT);
  EXPECT_EQ(t->cursor, 0);
}

TEST_F(Edit, ScrollingFollowsEdits) {
  std::string lots;
  for (int i = 0; i < 60; i++) lots += "line\n";
  make(lots.c_str(), 1000);
  t->view_w = 64, t->view_h = 60;
  nav(CTEXT_NAV_DOWN, 0, 30);
  EXPECT_EQ(t->scroll_y, 30 * 6 + 6 - 60);
  nav(CTEXT_NAV_PAGE_DOWN);
  EXPECT_EQ(t->cursor, 40 * 5);
  ctextfield_wheel(t, 3);
  EXPECT_EQ(t->scroll_y, 40 * 6 + 6 - 60 - 36);
  ctextfield_wheel(t, 100);
  EXPECT_EQ(t->scroll_y, 0);
  type("abcdefghijklmnopq");
  EXPECT_EQ(t->scroll_x, 4 + 17 * 4 - 64);
}

TEST_F(Edit, DrawingTheField) {
  owned_bitmap target(64, 32, 8);
  make("ab\ncd");
  t->cursor_colour = 9;
  t->scroll_y = 6;  // the first line is above the view
  draw_ctext(target, 8, 4, 40, 20, t, 0);
  EXPECT_EQ(px(target, 8, 4), 0x40u) << "the field colour (low byte in an 8-bit target)";
  EXPECT_EQ(px(target, 7, 4), 0u) << "nothing outside the field";
  EXPECT_EQ(px(target, 48, 4), 0u);
  int lit = 0;
  for (int y = 4; y < 10; y++)
    for (int x = 8; x < 20; x++) lit += px(target, x, y) == 255;
  EXPECT_GT(lit, 0) << "the second line's glyphs at the top of the field";
  EXPECT_EQ(target->clip_right, 64) << "the clip is put back";
  // The cursor block shows while focused in the on half of the blink.
  t->cursor = 4;
  int on = 0;
  for (int tries = 0; tries < 600 && !on; tries++) {
    draw_ctext(target, 8, 4, 40, 20, t, 1);
    on = px(target, 8 + 4, 4) == 9;
    if (!on) SDL_Delay(1);
  }
  EXPECT_TRUE(on);
}

// ------------------------------------------------------------------ the GUI field

// A field on a 128 x 128 target at (10, 20), 100 x 60 pixels, driven through
// the GUI's key events and messages; held keys are set in the pump's arrays.
class Field : public Edit {
 protected:
  cbitmap *target = nullptr;
  int index = -1;
  void SetUp() override {
    wexo_gui_init();
    wexo_keys_init();
    target = wexo_create_bitmap(128, 128, 8);
  }
  void TearDown() override {
    wexo_destroy_ctext(t);
    t = nullptr;
    wexo_gui_exit();
    wexo_keys_init();
    wexo_destroy_bitmap(target);
  }
  void field(const char *text) {
    make(text);
    index = wexo_gui_add_ctext_field(target, 10, 20, 100, 60, t);
    ASSERT_GE(index, 0);
  }
  void keys(const std::string &typed) {
    for (unsigned char c : typed) wexo_gui_key_event(c);
  }
  // A key held for this event: scancode 224 is control, 225 shift.
  void held(int scancode, uint8_t state = 1) {
    wexokey[scancode] = state;
    last_wexokey[scancode] = state == 3 ? 1 : state;
  }
  void with_ctrl(char c) {
    held(224);
    wexo_gui_key_event(c);
    held(224, 0);
  }
  std::vector<std::string> undo_by_keys() {
    std::vector<std::string> seen;
    for (std::string before = text();; before = text()) {
      with_ctrl('z');
      if (text() == before) break;
      seen.push_back(text());
    }
    return seen;
  }
};

TEST_F(Field, TypingThroughTheHandlerMakesUndoSteps) {
  field("");
  EXPECT_EQ(t->element, wexo_get_gui_element(index));
  EXPECT_EQ(wexo_gui_get_keyboard_focus(), t->element) << "a new field takes the focus";
  keys("word ");
  EXPECT_EQ(text(), "word ");
  EXPECT_EQ(undo_by_keys(), (texts{"word", ""})) << "the word and the space";

  field("x = 1");
  t->cursor = t->sel_start = t->sel_end = 5;
  keys("\rfoo");
  EXPECT_EQ(text(), "x = 1\nfoo");
  EXPECT_EQ(undo_by_keys(), (texts{"x = 1\n", "x = 1"})) << "typing on the new line starts a step";
  with_ctrl('y');
  EXPECT_EQ(text(), "x = 1\n");

  // Pasting through Ctrl+V with the letter style off.
  wexo_set_clipboard_text("ABC");
  with_ctrl('v');
  EXPECT_EQ(text(), "x = 1\nabc");
}

TEST_F(Field, NavigationKeysAndModifiers) {
  field("alpha beta");
  t->cursor = t->sel_start = t->sel_end = 10;
  held(80, 3);  // left, pulsing: the -1 entry of a key that typed nothing
  wexo_gui_key_event(-1);
  EXPECT_EQ(t->cursor, 9);
  held(224);  // with control: a run
  wexo_gui_key_event(-1);
  EXPECT_EQ(t->cursor, 6);
  held(225);  // and shift: the selection grows
  wexo_gui_key_event(-1);
  EXPECT_EQ(selected(), "alpha ");
  held(80, 0);
  held(224, 0);
  held(225, 0);
  wexo_gui_key_event(-1);  // nothing held: nothing moves
  EXPECT_EQ(t->cursor, 0);
  held(76, 3);  // delete
  wexo_gui_key_event(-1);
  EXPECT_EQ(text(), "beta");
}

TEST_F(Field, PointerMessages) {
  field("first line\nsecond line\nthird");
  t->scroll_y = 6;  // the view starts at the second line
  // A press at (10 + 9, 20 + 1): x 9 and the top of the view: "second", column 2.
  wexo_gui_message_ex(index, WEXO_GUI_PRESS, 19, 21, 1);
  EXPECT_EQ(t->cursor, 11 + 2);
  wexo_gui_message_ex(index, WEXO_GUI_HELD, 10 + 4 * 6 + 1, 21 + 6, 1);
  EXPECT_EQ(selected(), "cond line\nthird") << "a drag to x 25 on the third line (its end)";
  wexo_gui_message_ex(index, WEXO_GUI_DOUBLE_PRESS, 19, 21, 1);
  EXPECT_EQ(selected(), "second");
  wexo_gui_message_ex(index, WEXO_GUI_TRIPLE_PRESS, 19, 21, 1);
  EXPECT_EQ(selected(), "second line\n");
  wexo_gui_message_ex(index, WEXO_GUI_WHEEL, 0, 1, 0);
  EXPECT_EQ(t->scroll_y, 0) << "two lines a notch, not above the top";
  // A drag above the field scrolls the view a line, one step per 50 ms at
  // most, and selects up to the top line in view.
  std::string lots;
  for (int i = 0; i < 30; i++) lots += "line\n";
  std::strcpy(t->text, lots.c_str());
  collapse_at(100);
  t->scroll_y = 60;
  t->drag_scroll_time = wexo_get_time() - 100;
  wexo_gui_message_ex(index, WEXO_GUI_HELD, 20, 5, 1);
  wexo_gui_message_ex(index, WEXO_GUI_HELD, 20, 5, 1);
  EXPECT_EQ(t->scroll_y, 54);
  EXPECT_EQ(t->cursor, 9 * 5 + 2);
  EXPECT_EQ(t->sel_end, 100);

  // The draw message draws the field at its place.
  wexo_gui_broadcast(WEXO_GUI_DRAW, 0);
  EXPECT_EQ(px(target, 109, 79), 0x40u) << "the field colour in the corner";
  EXPECT_EQ(px(target, 10, 79), 0x8au) << "the selection's colour behind the selected text";
  EXPECT_EQ(px(target, 9, 20), 0u);
  EXPECT_EQ(px(target, 110, 20), 0u);
}

TEST_F(Field, FocusAndLifetime) {
  field("one");
  ctext *other = wexo_create_ctext(nullptr, 32);
  const int second = wexo_gui_add_ctext_field(target, 10, 90, 50, 20, other);
  ASSERT_GE(second, 0);
  keys("x");
  EXPECT_STREQ(other->text, "x") << "the new field has the focus";
  EXPECT_EQ(text(), "one");
  wexo_gui_message_ex(index, WEXO_GUI_PRESS, 11, 21, 1);
  keys("y");
  EXPECT_EQ(text(), "yone") << "a press moves the focus";
  EXPECT_STREQ(other->text, "x");
  EXPECT_EQ(other->view_w, 50);

  // A store that goes takes its field with it; a field the GUI dropped is
  // forgotten by its store.
  EXPECT_EQ(wexo_gui_num_elements(), 2);
  wexo_destroy_ctext(other);
  EXPECT_EQ(wexo_gui_num_elements(), 1);
  wexo_gui_clear();
  EXPECT_EQ(ctext_field_element(t), nullptr);
  EXPECT_EQ(t->element, nullptr);
  ctext_bound_scrolling_to_cursor(t, 0);
  EXPECT_EQ(t->view_w, 100) << "the last view the field had";
}

}  // namespace
