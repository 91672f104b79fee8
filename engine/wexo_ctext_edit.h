// Editing of the code store: typing, deleting, selecting, the clipboard,
// undo and redo, moving and duplicating lines, block comments, auto-indent,
// search, drawing, and the text field that turns a store into an editable
// GUI element. Nothing in the player attaches a text field; this is the
// engine's text-field component, kept working for the code editor.
//
// Geometry: positions are character indices into the text. A tab reaches
// the next multiple of the tab width (at least 4 pixels), bytes 0x80 and
// above are two character widths, others one; a newline starts the next line
// at x 0 and y + line height. Pixel positions here are in text space (before
// the scroll offsets).
//
// Undo: a snapshot of the text is pushed before every change, except that
// word characters (class 1 of get_char_cat) typed one after another on one
// line share one snapshot, and deleting a single character from '!' upwards
// shares the current one; a change in the number of lines before the cursor
// always starts a new one. Undo first pushes the edits since the last
// snapshot, so they are one step.
//
// Invariants kept by every operation here: 0 <= sel_start <= sel_end <=
// length; when something is selected the cursor is one end of it, otherwise
// sel_start == sel_end == cursor; the text never holds more than capacity
// characters nor a carriage return that an operation inserted.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_ctext.h"

// Modifier bits and navigation keys of ctextfield_key.
enum : int {
  CTEXT_SHIFT = 1,
  CTEXT_CTRL = 2,  // control or command
  CTEXT_ALT = 4,
};
enum ctext_nav : int {
  CTEXT_NAV_NONE,
  CTEXT_NAV_LEFT,
  CTEXT_NAV_RIGHT,
  CTEXT_NAV_UP,
  CTEXT_NAV_DOWN,
  CTEXT_NAV_HOME,
  CTEXT_NAV_END,
  CTEXT_NAV_PAGE_UP,
  CTEXT_NAV_PAGE_DOWN,
  CTEXT_NAV_DELETE,
};
enum : int32_t {
  CTEXT_SEARCH_MAX = 252,      // characters of the search line
  CTEXT_FIELD_COLOUR = 0x404040,
  CTEXT_SELECTION_COLOUR = 0x5a5a8a,
  CTEXT_JUMP_LINES = 52,       // pixels above a found text or line
};

// ---- positions and geometry
int32_t wexo_get_ctextfield_cursor_pos(const ctext *t, int32_t *x, int32_t *y);
// The position under a text-space pixel: line y / line height, then the last
// character whose left edge is at or before x on it; the end of the text
// below the last line; 0 above the text (y < 0) or with a line height of 0.
int32_t wexo_get_ctextfield_pos_for_cursor(const ctext *t, int32_t x, int32_t y);
// From the line start pos, the position whose pixel column holds x (the
// line's end when x lies past it).
int32_t line_x_to_cpos(const ctext *t, int32_t pos, int32_t x);
// The cursor's column in characters; the start of its line in *line_start.
int32_t get_line_cpos(const ctext *t, int32_t *line_start);
// The cursor's pixel x within its line.
int32_t get_line_x(const ctext *t);
// How far a move goes in direction (+1 right, -1 left): one character, or
// with whole_run (Ctrl held) past any blanks and then the run of characters
// of the class of the first one that is not blank.
int32_t calculate_skip_steps(const ctext *t, int direction, int whole_run);

// ---- editing
// Inserts text at pos (its carriage returns dropped): nothing when pos lies
// outside the text or the result would pass the capacity. With move_cursor
// the cursor moves behind the insertion and the selection collapses there;
// otherwise positions after pos move with their text. 1 when inserted.
int ctext_insert_text_ex(ctext *t, const char *text, int32_t pos, int move_cursor);
int ctext_insert_text(ctext *t, const char *text, int32_t pos);
// One character at the cursor (nothing at the capacity); 1 when inserted.
int ctext_insert_character(ctext *t, int c);
// Removes count characters from first on, within the text.
void ctext_remove_text(char *text, int32_t first, int32_t count);
void ctextfield_delete_selected(ctext *t);
// The selection, as UTF-8 (italic letters with the letter style), onto the
// clipboard; preemptive picks the platform's early-copy form. 1 when copied.
int ctextfield_copy(ctext *t, int preemptive);
// The clipboard text at the cursor, in place of the selection: A-Z lowered
// unless the letter style is set, converted from UTF-8. Nothing (0) when the
// clipboard is empty or the result would pass the capacity.
int ctextfield_paste(ctext *t);
// Swaps the cursor's line with the one above (direction < 0) or below; the
// cursor stays on the moved text. The text keeps or lacks its final newline.
int ctext_move_line(ctext *t, int direction);
// A copy of the cursor's line (and a newline) before it; the cursor stays
// with its text.
int ctext_duplicate_line(ctext *t);
// The lines of the selection (or the cursor's line): when each starts with
// "--" two characters go from each, else each gets "--" in front.
int toggle_block_comment(ctext *t);
// 1 when the word before the cursor is do, then or else, or the cursor ends
// a line that (after blanks and an optional "local ") starts with
// "function"; 2 for repeat; else 0.
int start_of_block(const ctext *t);

// ---- selection and search
void ctext_select_from_double_click(ctext *t, int32_t pos);
void ctext_select_from_triple_click(ctext *t, int32_t pos);
// The search line's text (A-Z matching a-z) after the cursor (direction 1,
// wrapping to the first) or before it (-1, wrapping to the last): selected,
// the cursor at its end, scrolled into view. 1 when found.
int ctext_search_for_string(ctext *t, int direction);
// The cursor to the start of the line the search line names (1-based).
int ctext_search_for_line(ctext *t);
// The cursor to the next or previous "function " or "function\t".
int ctext_search_for_bookmark(ctext *t, int direction);

// ---- snapshots
// A snapshot comparing every byte: a move of cursor or view alone is a step.
int wexo_backup_ctext_allow_view(ctext *t);
// Such a snapshot only when the lines before the cursor are not as many as
// at the last snapshot (the count is then kept).
int wexo_backup_ctext_if_editing_newline(ctext *t);
// Undo and redo as the field does them: each first pushes the edits since
// the last snapshot (as a step of their own; for redo that step drops the
// redo history, so nothing typed is lost). 1 when the store changed.
int ctext_undo(ctext *t);
int ctext_redo(ctext *t);

// ---- the field
// One key: key is a typed character (13 Enter, 27 Escape, 8 Backspace, 9
// Tab, printable codes, or with CTEXT_CTRL the letter or digit of a
// combination), 0 or less for none; nav a navigation key; mods CTEXT_*
// bits. Returns 1 when the store or its view changed.
int ctextfield_key(ctext *t, int key, ctext_nav nav, int mods);
// The pointer in text space: a press (extend with CTEXT_SHIFT), a drag of a
// held button, double and triple clicks; wheel notches (positive up).
void ctextfield_press(ctext *t, int32_t x, int32_t y, int mods);
void ctextfield_drag(ctext *t, int32_t x, int32_t y);
void ctextfield_wheel(ctext *t, int32_t notches);
// Draws the field: its background, the text from the scroll offsets with
// the store's font (or the engine's bold font), the selection, and, when
// focused, a cursor block that blinks with bit 8 of the engine time.
void draw_ctext(cbitmap *target, int32_t x, int32_t y, int32_t w, int32_t h, ctext *t, int focused);

// ---- the GUI element (wexo_ctext_field.cpp)
// Adds a text field of the store at (x, y), w x h pixels of target: a GUI
// element of the type that takes keys while focused, with vhand_ctextfield
// as its handler, attached to the store and given the keyboard focus.
// Returns the element's index, or -1 when the GUI has no room.
int wexo_gui_add_ctext_field(cbitmap *target, int x, int y, int w, int h, ctext *t);
// The field's handler: a press takes the focus and places the cursor, a
// drag extends the selection (scrolling while the pointer is outside, one
// step per 50 ms at most), double and triple clicks select a run and a line,
// the wheel scrolls two lines a notch, keys edit (typed characters, or for
// an entry that typed nothing the navigation keys pressed or repeating),
// and the draw message draws the field. The view then follows the cursor.
int vhand_ctextfield(guie *element, int x, int y, int value, int event);
// Removes the store's field from the GUI (nothing without one); the store's
// destruction does it too, so no element is left with a store that is gone.
void ctext_detach_field(ctext *t);
// The store's field element while it is still in the GUI, else null (and
// the store forgets it).
guie *ctext_field_element(ctext *t);
