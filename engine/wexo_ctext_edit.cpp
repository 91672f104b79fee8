// Editing of the code store. See wexo_ctext_edit.h for the geometry, the
// undo grouping and the invariants every operation keeps.
#include "wexo_ctext_edit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "wexo_core.h"
#include "wexo_glyphs.h"
#include "wexo_mem.h"
#include "wexo_system.h"
#include "wexo_text.h"

namespace {

// ------------------------------------------------------------------ positions

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A position on a newline belongs to the line that newline ends.
int32_t line_start(const ctext *t, int32_t pos) {
  while (pos > 0 && t->text[pos - 1] != '\n') pos--;
  return pos;
}

// Gives the position of the line's newline, or the text's length on the last line, which has none.
int32_t line_end(const ctext *t, int32_t pos) {
  const int32_t n = ctext_length(t);
  while (pos < n && t->text[pos] != '\n') pos++;
  return pos;
}

int32_t lines_before(const ctext *t, int32_t pos) { return ctext_get_line_number_for_pos(t->text, pos); }

bool has_selection(const ctext *t) { return t->sel_start < t->sel_end; }

// Drops the selection without touching the selected text. Clamping here lets callers pass
// positions computed from an older length.
void collapse(ctext *t, int32_t pos) {
  pos = clampi(pos, 0, ctext_length(t));
  t->cursor = t->sel_start = t->sel_end = pos;
}

// The end of the selection the cursor is not at (the cursor itself without one).
int32_t anchor(const ctext *t) {
  if (!has_selection(t)) return t->cursor;
  // Selecting operations leave the cursor on one end, so the other end is the fixed one: with 3 to
  // 8 selected and the cursor at 8, the anchor is 3.
  return t->cursor == t->sel_start ? t->sel_end : t->sel_start;
}

// The cursor to pos; with extend the selection runs from the anchor to it.
void move_to(ctext *t, int32_t pos, bool extend) {
  pos = clampi(pos, 0, ctext_length(t));
  if (!extend) {
    collapse(t, pos);
    return;
  }
  // Read before the cursor changes, since anchor compares the cursor with the selection. With
  // anchor 3, moving from 8 to 1 turns the selection into 1 to 3.
  const int32_t a = anchor(t);
  t->cursor = pos;
  t->sel_start = a < pos ? a : pos;
  t->sel_end = a < pos ? pos : a;
}

// Called after horizontal moves and edits. Moves up and down leave it out, so passing a short line
// does not lose the column.
void remember_x(ctext *t) { t->preferred_x = get_line_x(t); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// ------------------------------------------------------------------ raw changes

// Positions of the store after n characters were inserted at pos: those at
// or after from move with their text.
void shift_for_insert(ctext *t, int32_t from, int32_t n) {
  // With from 5 and n 2, a cursor at 5 goes to 7 and one at 4 stays.
  for (int32_t *p : {&t->cursor, &t->sel_start, &t->sel_end})
    if (*p >= from) *p += n;
}

// Positions inside the removed range fall to its start. Removing 3 characters at 4 takes 9 to 6, 5
// to 4, and leaves 4 alone.
void shift_for_removal(ctext *t, int32_t first, int32_t count) {
  for (int32_t *p : {&t->cursor, &t->sel_start, &t->sel_end}) {
    if (*p >= first + count)
      *p -= count;
    else if (*p > first)
      *p = first;
  }
}

// Added in 64 bits so a large paste cannot wrap around. more may be negative when the replaced
// selection is longer than the new text.
bool fits(const ctext *t, int64_t more) { return int64_t(ctext_length(t)) + more <= t->capacity; }

// n bytes at pos, without moving any position; false when they do not fit.
bool insert_bytes(ctext *t, int32_t pos, const char *s, int32_t n) {
  const int32_t len = ctext_length(t);
  if (pos < 0 || pos > len || n < 0 || !fits(t, n)) return false;
  // The extra byte carries the terminating zero along.
  std::memmove(t->text + pos + n, t->text + pos, size_t(len - pos) + 1);
  if (n) std::memcpy(t->text + pos, s, size_t(n));
  return true;
}

void remove_bytes(ctext *t, int32_t first, int32_t count) {
  const int32_t len = ctext_length(t);
  // Clamped before the removal so that the positions are shifted by the number of characters
  // really taken out.
  first = clampi(first, 0, len);
  count = clampi(count, 0, len - first);
  ctext_remove_text(t->text, first, count);
  shift_for_removal(t, first, count);
}

void delete_selection(ctext *t) {
  if (!has_selection(t)) return;
  // Both values are read first, because remove_bytes moves the selection ends.
  const int32_t a = t->sel_start, n = t->sel_end - t->sel_start;
  remove_bytes(t, a, n);
  collapse(t, a);
}

// ------------------------------------------------------------------ undo grouping

enum class edit { other, word_char, delete_char };

// The line number is recorded even when the text was unchanged and no undo step was added, so
// before_change compares with the latest attempt.
void push_snapshot(ctext *t) {
  wexo_backup_ctext(t);
  t->snapshot_lines = lines_before(t, t->cursor);
}

// Called before a change of the text: pushes the state the change starts
// from, unless the change belongs to the edit the last snapshot began.
void before_change(ctext *t, edit kind, int c) {
  // Typing "cat" pushes once, before the c; the a and t share that step. Being on another line
  // number than at the last snapshot always starts a new one.
  const bool same_lines = lines_before(t, t->cursor) == t->snapshot_lines;
  // Deleting a visible character can share a step, while deleting a blank or a newline, codes
  // below '!', starts a new one.
  const bool shares = same_lines && ((kind == edit::word_char && t->typing_word) ||
                                     (kind == edit::delete_char && (c & 0xff) >= '!'));
  if (!shares) push_snapshot(t);
  t->typing_word = kind == edit::word_char;
}

// ------------------------------------------------------------------ line sets

// The first and last line starts of the selection (or the cursor's line). A
// selection that ends at the start of a line leaves that line out.
void selected_lines(const ctext *t, int32_t &first, int32_t &last) {
  int32_t end = has_selection(t) ? t->sel_end : t->cursor;
  // In "ab\ncd\n" a selection from 0 to 3 ends just after the first newline; stepping back to 2
  // keeps the second line out.
  if (has_selection(t) && end > t->sel_start && t->text[end - 1] == '\n') end--;
  first = line_start(t, has_selection(t) ? t->sel_start : t->cursor);
  last = line_start(t, end);
}

// Each line start from first to last, last first (so earlier starts stay put).
template <typename F>
void each_line_backwards(const ctext *t, int32_t first, int32_t last, F f) {
  // first must be a line start not after last, or the walk would miss its stop. When l is above
  // first, l - 1 is the newline before it, so the step lands on the previous line. The callback
  // may change text at l and beyond, as the walk then looks only at what lies before.
  for (int32_t l = last;; l = line_start(t, l - 1)) {
    f(l);
    if (l <= first) break;
  }
}

int32_t count_lines(const ctext *t, int32_t first, int32_t last) {
  int32_t n = 0;
  each_line_backwards(t, first, last, [&n](int32_t) { n++; });
  return n;
}

// ------------------------------------------------------------------ search

bool same_letter(char a, char b) {
  // Only A to Z are folded; bytes from 0x80 up must match exactly.
  if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
  if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
  return a == b;
}

bool match_at(const char *text, int32_t len, int32_t i, const char *needle, int32_t n) {
  // Keeps the comparison inside the text, so a match cannot run over the terminating zero.
  if (i < 0 || i + n > len) return false;
  for (int32_t k = 0; k < n; k++)
    if (!same_letter(text[i + k], needle[k])) return false;
  return true;
}

bool word_at(const ctext *t, int32_t i, const char *word) {
  // strncmp stops at the terminating zero, so a word tested near the end of the text reads nothing
  // beyond it.
  return std::strncmp(t->text + i, word, std::strlen(word)) == 0;
}

// The blank after the word keeps "functional" from counting. The test is not tied to a line start,
// so the word is also found behind "local ".
bool bookmark_at(const ctext *t, int32_t i) { return word_at(t, i, "function ") || word_at(t, i, "function\t"); }

// ------------------------------------------------------------------ typing

// Typed characters replace the selection; false when they would not fit.
bool type_text(ctext *t, const char *s, int32_t n, edit kind, int c) {
  // Only the net growth has to fit: with capacity 100, length 98 and 5 characters selected, 7 new
  // ones are accepted. Tested before the snapshot, so refused typing adds no undo step.
  if (!fits(t, int64_t(n) - (t->sel_end - t->sel_start))) return false;
  // Replacing a selection is a step of its own, even when a word is being typed.
  before_change(t, has_selection(t) ? edit::other : kind, c);
  delete_selection(t);
  insert_bytes(t, t->cursor, s, n);
  // insert_bytes moves no position, so the cursor is put behind the new text here.
  collapse(t, t->cursor + n);
  remember_x(t);
  return true;
}

bool enter(ctext *t, bool shift) {
  const int32_t ls = line_start(t, t->cursor);
  int32_t ie = ls;
  while (ie < t->cursor && is_blank(t->text[ie])) ie++;
  // Only blanks before the cursor are copied, so a break inside the indentation repeats just the
  // part to its left.
  const std::string indent(t->text + ls, size_t(ie - ls));
  // Read before the text changes, as it looks at the word in front of the cursor.
  const int block = shift ? start_of_block(t) : 0;
  std::string add = "\n" + indent;
  int32_t cursor_at = int32_t(add.size());
  if (block) {
    // On a line "\tif x then" this inserts "\n\t\t\n\tend" and cursor_at is 3, which places the
    // cursor on the inner line behind its two tabs.
    add += "\t";
    cursor_at = int32_t(add.size());
    add += "\n" + indent + (block == 2 ? "until " : "end");
  }
  // Saved before typing. With a selection the new text begins at its start, wherever the cursor
  // is.
  const int32_t start = has_selection(t) ? t->sel_start : t->cursor;
  if (!type_text(t, add.data(), int32_t(add.size()), edit::other, '\n')) return false;
  // type_text leaves the cursor behind everything inserted; this brings it back to the inner line.
  // Without a block it is the same place.
  collapse(t, start + cursor_at);
  remember_x(t);
  return true;
}

bool indent_lines(ctext *t, bool outdent) {
  int32_t first, last;
  selected_lines(t, first, last);
  // One tab per line is counted in advance, so either every line is indented or none.
  if (!outdent && !fits(t, count_lines(t, first, last))) return false;
  // Removing indentation goes ahead only if some line starts with a blank, which keeps an empty
  // undo step out of the history.
  bool any = !outdent;
  if (outdent)
    each_line_backwards(t, first, last, [&](int32_t l) { any = any || is_blank(t->text[l]); });
  if (!any) return false;
  before_change(t, edit::other, 0);
  // Working from the last line up keeps the earlier line starts valid while the text changes
  // length.
  each_line_backwards(t, first, last, [&](int32_t l) {
    if (outdent) {
      if (is_blank(t->text[l])) remove_bytes(t, l, 1);
    } else {
      insert_bytes(t, l, "\t", 1);
      // A selection that starts at the line start moves behind the new tab together with its text.
      shift_for_insert(t, l, 1);
    }
  });
  return true;
}

// ------------------------------------------------------------------ moves

int32_t vertical_target(const ctext *t, int32_t lines) {
  // Walks line by line and applies the preferred column only once, on the target line, so short
  // lines in between do not pull the cursor left.
  int32_t pos = t->cursor;
  for (int32_t i = 0; i < lines; i++) {  // down
    const int32_t e = line_end(t, pos);
    // Going down from the last line lands at the end of the text, and going up from the first line
    // lands at 0.
    if (e >= ctext_length(t)) return ctext_length(t);
    pos = e + 1;
  }
  for (int32_t i = 0; i > lines; i--) {  // up
    const int32_t s = line_start(t, pos);
    if (s == 0) return 0;
    // s - 1 is the newline that ends the previous line, so this finds that line's start.
    pos = line_start(t, s - 1);
  }
  return lines ? line_x_to_cpos(t, line_start(t, pos), t->preferred_x) : pos;
}

bool nav_key(ctext *t, ctext_nav nav, int mods) {
  const bool shift = mods & CTEXT_SHIFT, ctrl = mods & CTEXT_CTRL, alt = mods & CTEXT_ALT;
  // A navigation key ends the run of typed word characters, so the next character begins a new
  // undo step.
  t->typing_word = 0;
  // At least one line, also when the view is lower than two lines or the line height is 0.
  const int32_t page = t->line_h > 0 && t->view_h / t->line_h > 1 ? t->view_h / t->line_h : 1;
  switch (nav) {
    // calculate_skip_steps returns a count that is positive in both directions, hence the minus
    // for left.
    case CTEXT_NAV_LEFT: move_to(t, t->cursor - calculate_skip_steps(t, -1, ctrl), shift); break;
    case CTEXT_NAV_RIGHT: move_to(t, t->cursor + calculate_skip_steps(t, 1, ctrl), shift); break;
    case CTEXT_NAV_UP:
    case CTEXT_NAV_DOWN:
      if (alt) {
        // Reported as handled whether or not a bookmark was found.
        ctext_search_for_bookmark(t, nav == CTEXT_NAV_UP ? -1 : 1);
        return true;
      }
      move_to(t, vertical_target(t, nav == CTEXT_NAV_UP ? -1 : 1), shift);
      return true;  // the preferred column stays
    case CTEXT_NAV_PAGE_UP:
    case CTEXT_NAV_PAGE_DOWN: {
      const int32_t lines = nav == CTEXT_NAV_PAGE_UP ? -page : page;
      move_to(t, vertical_target(t, lines), shift);
      // The view moves by as many pixels as the cursor was asked to move, so the cursor tends to
      // keep its row. View height 100 and line height 10 make a page of 10 lines and 100 pixels.
      // ctextfield_key limits the result afterwards.
      t->scroll_y += lines * t->line_h;
      if (t->scroll_y < 0) t->scroll_y = 0;
      return true;
    }
    case CTEXT_NAV_HOME: move_to(t, line_start(t, t->cursor), shift); break;
    case CTEXT_NAV_END: move_to(t, line_end(t, t->cursor), shift); break;
    case CTEXT_NAV_DELETE:
      if (has_selection(t)) {
        before_change(t, edit::other, 0);
        delete_selection(t);
      } else if (t->cursor < ctext_length(t)) {
        // The character is read before it is removed, because its class decides whether the
        // deletion shares an undo step.
        before_change(t, edit::delete_char, uint8_t(t->text[t->cursor]));
        remove_bytes(t, t->cursor, 1);
      } else {
        return false;
      }
      break;
    default: return false;
  }
  remember_x(t);
  return true;
}

bool backspace(ctext *t) {
  if (has_selection(t)) {
    before_change(t, edit::other, 0);
    delete_selection(t);
  } else if (t->cursor > 0) {
    before_change(t, edit::delete_char, uint8_t(t->text[t->cursor - 1]));
    remove_bytes(t, t->cursor - 1, 1);
  } else {
    return false;
  }
  // Typing after a backspace starts a new undo step.
  t->typing_word = 0;
  remember_x(t);
  return true;
}

// ------------------------------------------------------------------ the search line

void open_search(ctext *t, int32_t mode) {
  // Asking for the mode that is already open closes the line. Asking for the other mode switches
  // and keeps the typed text.
  if (t->search_active && t->search_mode == mode) {
    t->search_active = 0;
    return;
  }
  t->search_active = 1;
  t->search_mode = mode;
  t->search_cursor = int32_t(strnlen(t->search_line, CTEXT_SEARCH_SIZE - 1));
}

void search_insert(ctext *t, const char *s, int32_t n) {
  char *line = t->search_line;
  const int32_t len = int32_t(strnlen(line, CTEXT_SEARCH_SIZE - 1));
  // Text that is too long is cut to the room left instead of being refused.
  if (n > CTEXT_SEARCH_MAX - len) n = CTEXT_SEARCH_MAX - len;
  if (n <= 0) return;
  // The line may have become shorter since the cursor was set, so it is clamped before use.
  const int32_t at = clampi(t->search_cursor, 0, len);
  std::memmove(line + at + n, line + at, size_t(len - at) + 1);
  std::memcpy(line + at, s, size_t(n));
  t->search_cursor = at + n;
}

// Pasted text as console characters: A-Z lowered unless the letter style is
// set, then converted from UTF-8. A new engine block, or null.
char *clipboard_as_console_text(const ctext *t) {
  char *clip = wexo_get_clipboard_text();
  if (!clip) return nullptr;
  if (!t->letter_style)
    for (char *p = clip; *p; p++)
      if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  char *text = convert_escaped_to_glyphs(clip, nullptr, 0);
  wexo_free(clip);
  return text;
}

int search_key(ctext *t, int key, ctext_nav nav, int mods) {
  char *line = t->search_line;
  const int32_t len = int32_t(strnlen(line, CTEXT_SEARCH_SIZE - 1));
  t->search_cursor = clampi(t->search_cursor, 0, len);
  if ((mods & CTEXT_CTRL) && key > 0) {
    // Setting this bit turns capitals into small letters, so Shift makes no difference.
    switch (key | 0x20) {
      case 'v': {
        char *text = clipboard_as_console_text(t);
        if (text) search_insert(t, text, int32_t(std::strlen(text)));
        wexo_free(text);
        break;
      }
      case 'f': open_search(t, 0); break;
      case 'i':
      case 'l': open_search(t, 1); break;
      // Searches again and leaves the line open, unlike Enter below.
      case 'g': ctext_search_for_string(t, 1); break;
      default: return 0;
    }
    return 1;
  }
  switch (nav) {
    case CTEXT_NAV_LEFT: t->search_cursor = clampi(t->search_cursor - 1, 0, len); return 1;
    case CTEXT_NAV_RIGHT: t->search_cursor = clampi(t->search_cursor + 1, 0, len); return 1;
    case CTEXT_NAV_DELETE:
      // Moves the rest of the line and its zero one place left: in "abc" with the cursor at 1, two
      // bytes move.
      if (t->search_cursor < len) std::memmove(line + t->search_cursor, line + t->search_cursor + 1, size_t(len - t->search_cursor));
      return 1;
    case CTEXT_NAV_NONE: break;
    // Other navigation keys are not handled, and ctextfield_key returns this 0 directly, so they
    // do not move the text's cursor while the line is open.
    default: return 0;
  }
  if (key == 13) {
    if (t->search_mode == 0)
      ctext_search_for_string(t, 1);
    else
      ctext_search_for_line(t);
    // The line closes whether or not something was found. Its text stays for the next search.
    t->search_active = 0;
  } else if (key == 27) {
    t->search_active = 0;
  } else if (key == 8) {
    if (t->search_cursor > 0) {
      // The count includes the zero byte, which moves left with the rest.
      std::memmove(line + t->search_cursor - 1, line + t->search_cursor, size_t(len - t->search_cursor) + 1);
      t->search_cursor--;
    }
  } else if (key >= 32 && key <= 255 && key != 127) {
    const char c = char(key);
    search_insert(t, &c, 1);
  } else {
    return 0;
  }
  return 1;
}

bool ctrl_key(ctext *t, int key, int mods) {
  const bool shift = mods & CTEXT_SHIFT;
  const int32_t len = ctext_length(t);
  // Only A to Z are folded, so the digit cases are compared as they come.
  switch (key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key) {
    case '1': return ctext_move_line(t, -1) != 0;
    case '2': return ctext_move_line(t, 1) != 0;
    case 'a':
      t->sel_start = 0;
      // The cursor goes to the end, which makes 0 the anchor for later moves with Shift.
      t->sel_end = t->cursor = len;
      return true;
    case 'b': return toggle_block_comment(t) != 0;
    case 'c': return ctextfield_copy(t, 0) != 0;
    case 'x':
      // Nothing is deleted unless the copy reached the clipboard, so a failed copy cannot lose the
      // text.
      if (!ctextfield_copy(t, 0)) return false;
      before_change(t, edit::other, 0);
      delete_selection(t);
      return true;
    case 'f': open_search(t, 0); return true;
    case 'i':
    case 'l': open_search(t, 1); return true;
    case 'g': return ctext_search_for_string(t, 1) != 0;
    case 'd': return ctext_duplicate_line(t) != 0;
    // This case and the next are the ones that leave the switch for the shared ending below.
    case 'e': collapse(t, line_end(t, t->cursor)); break;
    case 'w': collapse(t, line_start(t, t->cursor)); break;
    case 'v': return ctextfield_paste(t) != 0;
    case 'z': return shift ? ctext_redo(t) != 0 : ctext_undo(t) != 0;
    case 'y': return ctext_redo(t) != 0;
    default: return false;
  }
  t->typing_word = 0;
  remember_x(t);
  return true;
}

}  // namespace

// ------------------------------------------------------------------ geometry

int32_t get_line_x(const ctext *t) {
  if (!t || !t->text) return 0;
  const int32_t cursor = clampi(t->cursor, 0, ctext_length(t));
  int32_t x = 0;
  // Starts at the line start because each tab's width depends on the pixel it begins at.
  for (int32_t i = line_start(t, cursor); i < cursor; i++) x += get_char_width(t, uint8_t(t->text[i]), x);
  return x;
}

int32_t get_line_cpos(const ctext *t, int32_t *line_start_out) {
  const int32_t cursor = clampi(t->cursor, 0, ctext_length(t));
  const int32_t ls = line_start(t, cursor);
  // The line start is optional output; the return value is the cursor's column in bytes.
  if (line_start_out) *line_start_out = ls;
  return cursor - ls;
}

int32_t wexo_get_ctextfield_cursor_pos(const ctext *t, int32_t *x, int32_t *y) {
  // Coordinates count from the start of the text, without scrolling. draw_ctext takes the scroll
  // offsets off.
  if (x) *x = get_line_x(t);
  if (y) *y = lines_before(t, t->cursor) * t->line_h;
  return 0;
}

int32_t line_x_to_cpos(const ctext *t, int32_t pos, int32_t x) {
  const int32_t len = ctext_length(t);
  pos = clampi(pos, 0, len);
  int32_t px = 0;
  while (pos < len && t->text[pos] != '\n') {
    const int32_t w = get_char_width(t, uint8_t(t->text[pos]), px);
    // Stops in front of the character whose cell holds x: with cells 8 wide, x 20 gives the third
    // character. An x beyond the line stops at its newline.
    if (px + w > x) break;
    px += w;
    pos++;
  }
  return pos;
}

int32_t wexo_get_ctextfield_pos_for_cursor(const ctext *t, int32_t x, int32_t y) {
  // Also keeps a line height of 0 out of the division below.
  if (!t || t->line_h <= 0 || y < 0) return 0;
  const int32_t line = y / t->line_h;
  const int32_t len = ctext_length(t);
  // The newline count of the whole text is the number of the last line, so a point below it maps
  // to the end.
  if (line > lines_before(t, len)) return len;
  return line_x_to_cpos(t, ctext_get_pos_for_line_number(t->text, line), x);
}

int32_t calculate_skip_steps(const ctext *t, int direction, int whole_run) {
  const int32_t len = ctext_length(t), from = clampi(t->cursor, 0, len);
  int32_t i = from;
  if (direction > 0) {
    if (i >= len) return 0;
    // Single steps ignore character classes.
    if (!whole_run) return 1;
    while (i < len && get_char_cat(uint8_t(t->text[i])) == 0) i++;
    // Blanks are skipped first, then one run of a single class: in "foo  bar" a jump right from 3
    // covers two blanks and "bar", 5 steps. Newlines are in class 0 too, so jumps cross lines.
    if (i < len) {
      const int c = get_char_cat(uint8_t(t->text[i]));
      while (i < len && get_char_cat(uint8_t(t->text[i])) == c) i++;
    }
    return i - from;
  }
  if (i <= 0) return 0;
  if (!whole_run) return 1;
  while (i > 0 && get_char_cat(uint8_t(t->text[i - 1])) == 0) i--;
  // The mirror image going left, judged by the character before i, so it stops at the start of the
  // run.
  if (i > 0) {
    const int c = get_char_cat(uint8_t(t->text[i - 1]));
    while (i > 0 && get_char_cat(uint8_t(t->text[i - 1])) == c) i--;
  }
  return from - i;
}

// ------------------------------------------------------------------ editing

int ctext_insert_text_ex(ctext *t, const char *text, int32_t pos, int move_cursor) {
  if (!t || !text) return 0;
  std::string s;
  // Carriage returns are dropped before the length is taken, so only characters that are stored
  // count against the capacity.
  for (const char *p = text; *p; p++)
    if (*p != '\r') s += *p;
  const int32_t n = int32_t(s.size());
  // All or nothing. No snapshot is pushed here, so undo grouping is left to the caller.
  if (!insert_bytes(t, pos, s.data(), n)) return 0;
  // Without move_cursor, a position exactly at pos stays in front of the new text, unlike in
  // shift_for_insert.
  if (move_cursor)
    collapse(t, pos + n);
  else
    for (int32_t *p : {&t->cursor, &t->sel_start, &t->sel_end})
      if (*p > pos) *p += n;
  return 1;
}

int ctext_insert_text(ctext *t, const char *text, int32_t pos) { return ctext_insert_text_ex(t, text, pos, 1); }

int ctext_insert_character(ctext *t, int c) {
  // A zero would end the text early, and carriage returns are not stored, as in
  // ctext_insert_text_ex.
  if (!t || c == 0 || c == '\r') return 0;
  const char ch = char(c);
  if (!insert_bytes(t, clampi(t->cursor, 0, ctext_length(t)), &ch, 1)) return 0;
  // A selection is dropped here, but its text is kept.
  collapse(t, t->cursor + 1);
  return 1;
}

// Works on a bare string and knows no cursor; remove_bytes adds the shifting of positions.
void ctext_remove_text(char *text, int32_t first, int32_t count) {
  if (!text) return;
  const int32_t len = int32_t(std::strlen(text));
  first = clampi(first, 0, len);
  count = clampi(count, 0, len - first);
  // Removing 2 at 1 from "abcdef" moves four bytes, "def" and the zero, and leaves "adef".
  std::memmove(text + first, text + first + count, size_t(len - first - count) + 1);
}

void ctextfield_delete_selected(ctext *t) {
  if (t) delete_selection(t);
}

int ctextfield_copy(ctext *t, int preemptive) {
  if (!t || !has_selection(t)) return 0;
  // The selection has no zero byte at its end, so it is copied into a string that has one for the
  // converter.
  const std::string part(t->text + t->sel_start, size_t(t->sel_end - t->sel_start));
  char *utf8 = convert_glyphs_to_escaped_ex(part.c_str(), nullptr, 0, t->letter_style ? 0 : 1);
  if (!utf8) return 0;
  const int r = preemptive ? wexo_set_clipboard_text_preemptive(utf8) : wexo_set_clipboard_text(utf8);
  wexo_free(utf8);
  return r == 0 ? 1 : 0;
}

int ctextfield_paste(ctext *t) {
  if (!t) return 0;
  char *text = clipboard_as_console_text(t);
  const int32_t n = text ? int32_t(std::strlen(text)) : 0;
  // An empty clipboard or a text that does not fit changes nothing: the selection stays and no
  // undo step is added.
  const bool done = n > 0 && type_text(t, text, n, edit::other, 0);
  wexo_free(text);
  return done ? 1 : 0;
}

int ctext_move_line(ctext *t, int direction) {
  if (!t || direction == 0) return 0;
  const int32_t len = ctext_length(t);
  const int32_t ls = line_start(t, t->cursor), le = line_end(t, t->cursor);
  // The two lines as [a, b) and [c, d), a before c, joined by the newline at b.
  int32_t a, b, c, d;
  if (direction < 0) {
    // The first line has nothing above it to trade with, and below the last line has nothing under
    // it. Both return before a snapshot is pushed.
    if (ls == 0) return 0;
    a = line_start(t, ls - 1), b = ls - 1, c = ls, d = le;
  } else {
    if (le >= len) return 0;
    a = ls, b = le, c = le + 1, d = line_end(t, le + 1);
  }
  before_change(t, edit::other, 0);
  const std::string first(t->text + a, size_t(b - a)), second(t->text + c, size_t(d - c));
  const std::string swapped = second + "\n" + first;
  // Both lines and their newline fill exactly the range from a to d, so the length does not change
  // and no room has to be checked.
  std::memcpy(t->text + a, swapped.data(), swapped.size());
  const int32_t column = t->cursor - ls;
  // The cursor keeps its column in the moved line. In "ab\ncde", moving down from 1 gives
  // "cde\nab" and position 0 + 3 + 1 + 1 = 5.
  collapse(t, direction < 0 ? a + column : a + int32_t(second.size()) + 1 + column);
  remember_x(t);
  return 1;
}

int ctext_duplicate_line(ctext *t) {
  if (!t) return 0;
  const int32_t ls = line_start(t, t->cursor), le = line_end(t, t->cursor);
  // The added newline lets the copy go in front of the line, which also works for a last line that
  // has no newline of its own.
  const std::string copy = std::string(t->text + ls, size_t(le - ls)) + "\n";
  if (!fits(t, int64_t(copy.size()))) return 0;
  before_change(t, edit::other, 0);
  insert_bytes(t, ls, copy.data(), int32_t(copy.size()));
  // The cursor moves with the original text, so it ends up in the lower of the two lines.
  shift_for_insert(t, ls, int32_t(copy.size()));
  return 1;
}

int toggle_block_comment(ctext *t) {
  if (!t) return 0;
  int32_t first, last;
  selected_lines(t, first, last);
  bool all = true;
  // Marks are taken off only when every line starts with them in its first column. A mixed pair
  // "--a", "b" becomes "----a", "--b", and a second toggle gives the first state back.
  each_line_backwards(t, first, last, [&](int32_t l) { all = all && word_at(t, l, "--"); });
  // Only adding needs room, two characters a line, checked up front so that no line is left out.
  if (!all && !fits(t, 2 * int64_t(count_lines(t, first, last)))) return 0;
  before_change(t, edit::other, 0);
  each_line_backwards(t, first, last, [&](int32_t l) {
    if (all) {
      remove_bytes(t, l, 2);
    } else {
      insert_bytes(t, l, "--", 2);
      shift_for_insert(t, l, 2);
    }
  });
  return 1;
}

// Returns 2 for a block closed by "until", 1 for one closed by "end", and 0 for no block; enter
// builds the closing line from this.
int start_of_block(const ctext *t) {
  if (!t) return 0;
  const int32_t cursor = clampi(t->cursor, 0, ctext_length(t));
  int32_t i = cursor;
  while (i > 0 && is_blank(t->text[i - 1])) i--;
  // Blanks behind the word are already skipped, so "then  " still counts. The whole word is
  // collected, which keeps "redo" from passing for "do".
  int32_t j = i;
  while (j > 0 && get_char_cat(uint8_t(t->text[j - 1])) == 1) j--;
  std::string word(t->text + j, size_t(i - j));
  for (char &ch : word)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  if (word == "repeat") return 2;
  if (word == "do" || word == "then" || word == "else") return 1;
  // A function header ends in its parameters, not in the keyword, so the start of the line is
  // looked at instead, and only with the cursor at the line's end.
  if (cursor == line_end(t, cursor)) {
    int32_t k = line_start(t, cursor);
    while (k < cursor && is_blank(t->text[k])) k++;
    // Steps over the six characters of "local " to the word after it.
    if (word_at(t, k, "local ")) k += 6;
    if (word_at(t, k, "function")) return 1;
  }
  return 0;
}

// ------------------------------------------------------------------ selection and search

void ctext_select_from_double_click(ctext *t, int32_t pos) {
  if (!t) return;
  const int32_t len = ctext_length(t);
  t->search_active = 0;
  t->search_highlight = 0;
  t->typing_word = 0;
  // With no text there is no character whose class could be taken.
  if (len == 0) {
    collapse(t, 0);
    return;
  }
  // A click behind the last character selects that character's run.
  const int32_t p = clampi(pos, 0, len - 1);
  // The selection grows both ways while the class stays the same: in "a = foo" a click at 5
  // selects 4 to 7. A run of blanks is selected in the same way.
  const int c = get_char_cat(uint8_t(t->text[p]));
  int32_t a = p, b = p + 1;
  while (a > 0 && get_char_cat(uint8_t(t->text[a - 1])) == c) a--;
  while (b < len && get_char_cat(uint8_t(t->text[b])) == c) b++;
  t->sel_start = a;
  t->sel_end = t->cursor = b;
  remember_x(t);
}

void ctext_select_from_triple_click(ctext *t, int32_t pos) {
  if (!t) return;
  const int32_t len = ctext_length(t), p = clampi(pos, 0, len);
  int32_t b = line_end(t, p);
  // The newline is taken along, so deleting the selection removes the whole line. The last line
  // has none.
  if (b < len) b++;
  t->sel_start = line_start(t, p);
  t->sel_end = t->cursor = b;
  t->typing_word = 0;
  remember_x(t);
}

int ctext_search_for_string(ctext *t, int direction) {
  if (!t) return 0;
  const char *needle = t->search_line;
  const int32_t n = int32_t(strnlen(needle, CTEXT_SEARCH_SIZE - 1)), len = ctext_length(t);
  if (n == 0) return 0;
  int32_t found = -1;
  if (direction >= 0) {
    // After a match the cursor stands at its end, so repeating the search goes on to the next one.
    // The second loop wraps round and starts again at the top.
    for (int32_t i = t->cursor; i + n <= len && found < 0; i++)
      if (match_at(t->text, len, i, needle, n)) found = i;
    for (int32_t i = 0; i + n <= len && found < 0; i++)
      if (match_at(t->text, len, i, needle, n)) found = i;
  } else {
    // Starts in front of the selection so that the match just found is not found again.
    const int32_t before = has_selection(t) ? t->sel_start : t->cursor;
    for (int32_t i = before - 1; i >= 0 && found < 0; i--)
      if (match_at(t->text, len, i, needle, n)) found = i;
    // Wraps round to the last place where the search text could still fit.
    for (int32_t i = len - n; i >= 0 && found < 0; i--)
      if (match_at(t->text, len, i, needle, n)) found = i;
  }
  // Without a match the cursor, selection and view stay as they were.
  if (found < 0) return 0;
  t->sel_start = found;
  t->sel_end = t->cursor = found + n;
  t->search_highlight = 1;
  t->typing_word = 0;
  remember_x(t);
  ctext_bound_scrolling_to_cursor(t, CTEXT_JUMP_LINES);
  return 1;
}

int ctext_search_for_line(ctext *t) {
  if (!t) return 0;
  const long line = std::strtol(t->search_line, nullptr, 10);
  // strtol gives 0 for text that is not a number, so that is refused along with negative numbers.
  if (line < 1) return 0;
  const int32_t wanted = line > INT32_MAX ? INT32_MAX : int32_t(line);
  // The typed number counts from 1: "3" goes just behind the second newline. A number beyond the
  // last line goes to the end of the text.
  collapse(t, ctext_get_pos_for_line_number(t->text, wanted - 1));
  t->typing_word = 0;
  remember_x(t);
  ctext_bound_scrolling_to_cursor(t, CTEXT_JUMP_LINES);
  return 1;
}

int ctext_search_for_bookmark(ctext *t, int direction) {
  if (!t) return 0;
  const int32_t len = ctext_length(t);
  int32_t found = -1;
  if (direction >= 0) {
    // Starts one past the cursor so that a bookmark under it is not found again. This search does
    // not wrap round.
    for (int32_t i = t->cursor + 1; i < len && found < 0; i++)
      if (bookmark_at(t, i)) found = i;
  } else {
    for (int32_t i = t->cursor - 1; i >= 0 && found < 0; i--)
      if (bookmark_at(t, i)) found = i;
  }
  if (found < 0) return 0;
  collapse(t, found);
  t->typing_word = 0;
  remember_x(t);
  return 1;
}

// ------------------------------------------------------------------ snapshots

int wexo_backup_ctext_allow_view(ctext *t) {
  cbuffer *s = ctext_make_snapshot(t);
  // A null store ends here too, because no snapshot is made for one.
  if (!s) return 0;
  t->snapshot_lines = lines_before(t, t->cursor);
  return wexo_push_undo_state(s, t->undo, 0);
}

int wexo_backup_ctext_if_editing_newline(ctext *t) {
  // Does nothing while the cursor's line number is the one recorded at the last snapshot.
  if (!t || lines_before(t, t->cursor) == t->snapshot_lines) return 0;
  return wexo_backup_ctext_allow_view(t);
}

int ctext_undo(ctext *t) {
  if (!t) return 0;
  // The present state is stored first, so edits made since the last snapshot can be brought back
  // by a redo.
  push_snapshot(t);
  cbuffer *back = wexo_undo(t->undo);
  if (!back || restore_undo_ctext_state(back, t) != 0) return 0;
  t->typing_word = 0;
  // The next edit is compared with the restored state, not with the line recorded before the undo.
  t->snapshot_lines = lines_before(t, t->cursor);
  return 1;
}

int ctext_redo(ctext *t) {
  if (!t) return 0;
  push_snapshot(t);  // edits since the last snapshot would be lost: they drop the redo history instead
  cbuffer *forward = wexo_redo(t->undo);
  if (!forward || restore_undo_ctext_state(forward, t) != 0) return 0;
  t->typing_word = 0;
  t->snapshot_lines = lines_before(t, t->cursor);
  return 1;
}

// ------------------------------------------------------------------ the field

int ctextfield_key(ctext *t, int key, ctext_nav nav, int mods) {
  if (!t || !t->text) return 0;
  // While the search line is open it gets every key, and the text is not changed from here.
  if (t->search_active) return search_key(t, key, nav, mods);
  // Kept so that a cursor move is noticed even when the handler reports no change.
  const int32_t cursor = t->cursor;
  bool changed = false;
  // Ctrl with an arrow has no key code and goes on to nav_key, where it means a jump over a whole
  // run.
  if ((mods & CTEXT_CTRL) && key > 0) {
    changed = ctrl_key(t, key, mods);
  } else if (nav != CTEXT_NAV_NONE) {
    changed = nav_key(t, nav, mods);
  } else if (key == 8) {
    changed = backspace(t);
  } else if (key == 13) {
    changed = enter(t, (mods & CTEXT_SHIFT) != 0);
  } else if (key == 9) {
    // With a selection Tab indents its lines, or with Shift takes a blank away. Without one it
    // types a tab.
    if (has_selection(t)) {
      changed = indent_lines(t, (mods & CTEXT_SHIFT) != 0);
    } else {
      changed = type_text(t, "\t", 1, edit::other, '\t');
    }
  } else if (key >= 32 && key <= 255 && key != 127) {
    const char c = char(key);
    // Letters, digits, '_' and bytes from 0x80 up can share one undo step; any other character
    // starts its own.
    changed = type_text(t, &c, 1, get_char_cat(key) == 1 ? edit::word_char : edit::other, key);
  }
  // The view follows the cursor only after something happened, so an unused key does not undo
  // scrolling done with the wheel.
  if (changed || t->cursor != cursor) ctext_bound_scrolling_to_cursor(t, 0);
  return changed || t->cursor != cursor ? 1 : 0;
}

void ctextfield_press(ctext *t, int32_t x, int32_t y, int mods) {
  if (!t) return;
  // x and y count from the start of the text, so the caller has to include the scroll offsets.
  // With Shift the old anchor stays.
  move_to(t, wexo_get_ctextfield_pos_for_cursor(t, x, y), (mods & CTEXT_SHIFT) != 0);
  t->typing_word = 0;
  remember_x(t);
}

void ctextfield_drag(ctext *t, int32_t x, int32_t y) {
  if (!t) return;
  // Always extends, from the point the press left as anchor. Dragging back across it swaps the
  // selection's ends.
  move_to(t, wexo_get_ctextfield_pos_for_cursor(t, x, y), true);
  remember_x(t);
}

void ctextfield_wheel(ctext *t, int32_t notches) {
  if (!t) return;
  // Two lines a notch, positive notches towards the top. Only the top is limited here; nothing
  // stops the view at the last line.
  t->scroll_y -= notches * 2 * t->line_h;
  if (t->scroll_y < 0) t->scroll_y = 0;
}

void draw_ctext(cbitmap *target, int32_t x, int32_t y, int32_t w, int32_t h, ctext *t, int focused) {
  if (!target || !t || !t->text || w <= 0 || h <= 0) return;
  // Saved before the clip is narrowed and put back at the end. The early return above comes before
  // any change.
  const int32_t keep[4] = {target->clip_left, target->clip_top, target->clip_right, target->clip_bottom};
  // The field's rectangle is cut with the caller's clip, so drawing never reaches outside what was
  // allowed before.
  wexo_set_clip(target, x > keep[0] ? x : keep[0], y > keep[1] ? y : keep[1], x + w < keep[2] ? x + w : keep[2],
                y + h < keep[3] ? y + h : keep[3]);
  wexo_rectfill(target, x, y, x + w - 1, y + h - 1, CTEXT_FIELD_COLOUR);
  cpod *font = t->font ? t->font : wexo_font2;
  const int32_t len = ctext_length(t);
  int32_t px = 0, line = 0;
  for (int32_t i = 0; i < len; i++) {
    const uint8_t c = uint8_t(t->text[i]);
    if (c == '\n') {
      line++;
      px = 0;
      continue;
    }
    const int32_t cw = get_char_width(t, c, px);
    const int32_t sx = x + px - t->scroll_x, sy = y + line * t->line_h - t->scroll_y;
    // Advanced before the visibility tests, because characters out of view still push the later
    // ones to the right.
    px += cw;
    // Lines only go further down from here, so nothing after this can be visible. Characters above
    // or beside the field are merely skipped, since later ones may be in view.
    if (sy >= y + h) break;
    if (sy + t->line_h <= y || sx >= x + w || sx + cw <= x) continue;
    if (i >= t->sel_start && i < t->sel_end)
      wexo_rectfill(target, sx, sy, sx + cw - 1, sy + t->line_h - 1, CTEXT_SELECTION_COLOUR);
    // Blanks have no glyph to draw, but their selection background is already painted.
    if (c != ' ' && c != '\t') {
      const char one[2] = {char(c), 0};
      wexo_draw_text_ex(target, one, font, sx, sy, 0, 0);
    }
  }
  // This bit of the millisecond clock changes every 256 ms, which makes the cursor blink.
  if (focused && (wexo_get_time() & 0x100)) {
    int32_t cx, cy;
    wexo_get_ctextfield_cursor_pos(t, &cx, &cy);
    // The cursor is drawn after the text, from the same geometry that places clicks, so it lies on
    // the cell of the character it stands before.
    const int32_t sx = x + cx - t->scroll_x, sy = y + cy - t->scroll_y;
    wexo_rectfill(target, sx, sy, sx + t->char_w - 1, sy + t->line_h - 1, t->cursor_colour);
  }
  wexo_set_clip(target, keep[0], keep[1], keep[2], keep[3]);
}
