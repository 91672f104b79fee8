// The code store: snapshots on its undo stack, lines, scrolling, classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wexo.h"

namespace {

// Owns one ctext for the length of a test; the destructor also frees it when an ASSERT leaves the
// test early. The text goes in by strcpy with no length check, so it must fit the capacity given.
struct store {
  ctext *t;
  explicit store(const char *text, int32_t capacity = 200) : t(wexo_create_ctext(nullptr, capacity)) {
    std::strcpy(t->text, text);
  }
  ~store() { wexo_destroy_ctext(t); }
};

TEST(CodeStore, CreateOwnBufferOrTheCallers) {
  // The counter is compared with its value on entry, so what earlier tests created does not
  // matter; all three stores must be destroyed before it is back at that value.
  const int before = wexo_items_created;
  ctext *own = wexo_create_ctext(nullptr, 10);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(wexo_items_created, before + 2) << "the store and its undo stack";
  EXPECT_EQ(own->capacity, 10);
  EXPECT_NE(own->own, nullptr);
  // Ten characters need an eleventh byte for the terminating zero.
  EXPECT_GE(own->own->capacity, 11);
  EXPECT_STREQ(own->text, "");
  wexo_destroy_ctext(own);

  char buffer[8] = "abcdefg";
  ctext *theirs = wexo_create_ctext(buffer, 7);
  EXPECT_EQ(theirs->text, buffer);
  EXPECT_EQ(theirs->own, nullptr);
  EXPECT_STREQ(theirs->text, "abcdefg");
  wexo_destroy_ctext(theirs);
  char longer[8] = "abcdefg";
  // The cut is made in the caller's own array: the terminator lands at index 4, over the 'e'.
  ctext *cut = wexo_create_ctext(longer, 4);
  EXPECT_STREQ(cut->text, "abcd") << "a text longer than the capacity is cut there";
  wexo_destroy_ctext(cut);
  EXPECT_EQ(wexo_items_created, before);
  EXPECT_EQ(wexo_create_ctext(nullptr, -1), nullptr);
  wexo_destroy_ctext(nullptr);
}

TEST(CodeStore, SnapshotsAddStepsOnlyForTextChanges) {
  char buffer[64] = "local x = 1";
  // With the caller's buffer as the text, the test can edit and read it directly; 63 leaves one of
  // the 64 bytes for the zero.
  ctext *t = wexo_create_ctext(buffer, 63);
  EXPECT_EQ(wexo_backup_ctext(t), 0) << "no change since the first snapshot";
  t->cursor = 5;
  t->sel_start = 2;
  t->scroll_y = 12;
  EXPECT_EQ(wexo_backup_ctext(t), 0) << "a move of the cursor alone";
  EXPECT_EQ(wexo_undo(t->undo), nullptr);

  std::strcpy(buffer, "local x = 2");
  // Set before the backup, because the snapshot stores the cursor with the text; redo below brings
  // back this 11.
  t->cursor = 11;
  EXPECT_EQ(wexo_backup_ctext(t), 1);
  // Undo gives the first snapshot: the first text and the values it had then.
  cbuffer *back = wexo_undo(t->undo);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(restore_undo_ctext_state(back, t), 0);
  EXPECT_STREQ(buffer, "local x = 1");
  EXPECT_EQ(t->cursor, 0);
  EXPECT_EQ(t->scroll_y, 0);
  cbuffer *forward = wexo_redo(t->undo);
  ASSERT_EQ(restore_undo_ctext_state(forward, t), 0);
  EXPECT_STREQ(buffer, "local x = 2");
  EXPECT_EQ(t->cursor, 11);
  wexo_destroy_ctext(t);
}

TEST(CodeStore, SnapshotLayoutAndDamagedSnapshots) {
  store s("ab\ncd");
  s.t->cursor = 4, s.t->sel_start = 1, s.t->sel_end = 3, s.t->scroll_x = -7, s.t->scroll_y = 6;
  s.t->preferred_x = 0x01020304;
  cbuffer *snap = ctext_make_snapshot(s.t);
  // Five characters and their zero make 6 bytes, then come six 32-bit values.
  ASSERT_EQ(snap->length, 6 + 24);
  // The order is cursor, sel_start, sel_end, scroll_x, scroll_y, preferred_x, low byte first; -7
  // is 0xfffffff9, hence f9 ff ff ff.
  const uint8_t want_tail[24] = {4, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0xf9, 0xff, 0xff, 0xff, 6, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(snap->data, "ab\ncd\0", 6), 0);
  EXPECT_EQ(std::memcmp(snap->data + 6, want_tail, 24), 0);

  // Restored into a smaller store, the text is cut and the positions kept within it.
  store small("", 3);
  ASSERT_EQ(restore_undo_ctext_state(snap, small.t), 0);
  EXPECT_STREQ(small.t->text, "ab\n");
  // The saved cursor 4 is lowered to the cut text's length, 3; preferred_x is no text position and
  // comes back whole.
  EXPECT_EQ(small.t->cursor, 3);
  EXPECT_EQ(small.t->sel_end, 3);
  EXPECT_EQ(small.t->preferred_x, 0x01020304);

  // No zero byte before the values, or too short: not a snapshot.
  snap->data[5] = 'x';
  EXPECT_EQ(restore_undo_ctext_state(snap, small.t), -1);
  // Twenty bytes cannot even hold the 24 bytes of values.
  snap->length = 20;
  EXPECT_EQ(restore_undo_ctext_state(snap, small.t), -1);
  EXPECT_STREQ(small.t->text, "ab\n");
  // A snapshot made directly belongs to the caller, unlike those undo and redo return, which the
  // test above never closes.
  wexo_fclose(snap);
}

TEST(CodeStore, Lines) {
  const char *text = "one\ntwo\n\nfour";
  struct {
    int32_t pos, line;
  } lines[] = {{-1, 0}, {0, 0}, {3, 0}, {4, 1}, {8, 2}, {9, 3}, {13, 3}, {1000, 3}};
  for (auto &c : lines) EXPECT_EQ(ctext_get_line_number_for_pos(text, c.pos), c.line) << "pos " << c.pos;
  struct {
    int32_t line, pos;
  } starts[] = {{-2, 0}, {0, 0}, {1, 4}, {2, 8}, {3, 9}, {4, 13}, {99, 13}};
  for (auto &c : starts) EXPECT_EQ(ctext_get_pos_for_line_number(text, c.line), c.pos) << "line " << c.line;
  EXPECT_EQ(ctext_get_pos_for_line_number("a\n", 1), 2) << "after a final newline";
}

TEST(CodeStore, CharacterClasses) {
  // Bytes from 0x80 up are given as positive ints and class with letters; '|' shares class 0 with
  // blanks and control characters.
  struct {
    int c, cat;
  } cases[] = {{0, 1},    {0x80, 1}, {0xff, 1}, {'a', 1},  {'Z', 1},  {'7', 1},  {'_', 1},  {'@', 3},
               {'%', 3},  {'$', 3},  {'#', 4},  {'^', 4},  {'?', 4},  {'(', 5},  {'}', 5},  {'<', 5},
               {']', 5},  {'.', 2},  {'!', 2},  {'\\', 2}, {'"', 2},  {'`', 2},  {'\'', 2}, {'=', 2},
               {' ', 0},  {'\t', 0}, {'\n', 0}, {1, 0},    {0x7f, 0}, {'|', 0}};
  for (auto &c : cases) EXPECT_EQ(get_char_cat(c.c), c.cat) << "character " << c.c;
}

TEST(CodeStore, ScrollingFollowsTheCursor) {
  store s("", 400);
  s.t->char_w = 4, s.t->line_h = 6, s.t->tab_w = 2;  // tabs stop every 4 pixels at least
  std::string text;
  for (int i = 0; i < 40; i++) text += "line\n";
  text += "\tab\x80z";
  std::strcpy(s.t->text, text.c_str());
  s.t->cursor = int32_t(text.size());  // after "\tab", the wide glyph and 'z'
  // x = 4 (tab) + 4 + 4 + 8 (wide) + 4 = 24; y = 40 lines x 6.
  EXPECT_EQ(ctext_bound_scrolling_to_cursor(s.t, 0), 4 + 24 - 128);
  // The least scroll that shows the whole cursor line: its bottom edge, 246, meets the bottom of a
  // 128 pixel view at 118.
  EXPECT_EQ(s.t->scroll_y, 240 + 6 - 128);
  // The return value is the unclamped -100, while the stored scroll stops at 0.
  EXPECT_EQ(s.t->scroll_x, 0);
  EXPECT_EQ(ctext_bound_scrolling_to_cursor(s.t, 52), 4 + 24 - 128);
  // At 118 the line was already in view, yet a nonzero second argument moves it to 52 pixels below
  // the top, giving 188.
  EXPECT_EQ(s.t->scroll_y, 240 - 52);
  s.t->view_h = 300;  // taller than 128: a third of the view
  ctext_bound_scrolling_to_cursor(s.t, 52);
  EXPECT_EQ(s.t->scroll_y, 240 - 100);
  s.t->view_w = 20;
  // The cursor's x of 24 plus one character width is 28, which passes a 20 pixel view by 8.
  EXPECT_EQ(ctext_bound_scrolling_to_cursor(s.t, 0), 8);
  EXPECT_EQ(s.t->scroll_x, 8);
  // Back at the top: the view follows up, never below 0.
  s.t->cursor = 2;
  ctext_bound_scrolling_to_cursor(s.t, 0);
  EXPECT_EQ(s.t->scroll_y, 0);
  EXPECT_EQ(s.t->scroll_x, 8) << "the cursor at x 8 is still in view";
  ctext_bound_scrolling_to_cursor(s.t, 30);
  EXPECT_EQ(s.t->scroll_y, 0);
}

}  // namespace
