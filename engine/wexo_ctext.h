// The code store: a zero-terminated text buffer with a cursor, a selection,
// scroll offsets, display metrics, a search line and an undo history of
// snapshots. The console keeps its code tabs in code stores; their editing
// operations and the text field (wexo_ctext_edit.h) build on this.
//
// Invariants: text holds at most capacity characters and its terminating
// zero, in the caller's buffer (of capacity + 1 bytes) or in the store's own
// block (own), which never moves; 0 <= cursor, selection start and end <=
// the text length after every operation.
//
// A snapshot (the unit of the undo history) is the text with its zero byte,
// then six little-endian int32: cursor, selection start, selection end,
// scroll x, scroll y, preferred column. Those 24 bytes are the undo stack's
// tail, so a move of the cursor or view alone never shows as a change of
// the compared part.
#pragma once
#include <cstdint>

#include "wexo_stream.h"
#include "wexo_undo.h"

struct guie;
struct cpod;

enum : int32_t {
  CTEXT_SEARCH_SIZE = 256,
  CTEXT_SNAPSHOT_TAIL = 24,
  CTEXT_SNAPSHOT_ROOM = 2048,  // initial room of a snapshot stream
  CTEXT_DEFAULT_VIEW = 128,    // view size until one is known
};

struct ctext {
  char *text;               // zero-terminated: the caller's buffer or own's block
  cbuffer *own;             // the store's own block, null for a caller's buffer
  int32_t capacity;         // characters the text may hold
  int32_t search_active;
  int32_t search_mode;      // 0 search text, else go to a line number
  char search_line[CTEXT_SEARCH_SIZE];
  int32_t search_highlight; // set once a search has run
  guie *element;            // the GUI element the store is a text field of, or null
  cpod *font;               // glyphs to draw with; null: the engine's bold font
  int32_t char_w;           // pixels; bytes 0x80 and above are twice as wide
  int32_t line_h;
  int32_t tab_w;            // at least 4 is used
  int32_t scroll_x, scroll_y;
  uint32_t cursor_colour;
  int32_t letter_style;     // non-zero: copies write A-Z as their italic forms
  int32_t cursor;
  int32_t sel_start, sel_end;  // equal when nothing is selected
  int32_t preferred_x;      // the cursor's pixel x kept for moves up and down
  int32_t snapshot_lines;   // lines before the cursor at the last snapshot
  undo_stack *undo;         // snapshots, tail CTEXT_SNAPSHOT_TAIL
  int32_t view_w, view_h;   // the view size last taken from the element
  // Editing state (wexo_ctext_edit.cpp):
  int32_t typing_word;      // word characters are being typed on one line
  int32_t search_cursor;    // position in the search line
  int32_t drag_scroll_time; // engine time of the last scroll step of a drag
};

// A store on the caller's text (which must hold capacity + 1 bytes; a text
// longer than capacity is cut there) or, with a null text, on an own zeroed
// block of capacity + 1 bytes. Its first snapshot is pushed. One live engine
// object; null for a negative capacity or when memory runs out.
ctext *wexo_create_ctext(char *text, int32_t capacity);
void wexo_destroy_ctext(ctext *t);  // null allowed
// Pushes a snapshot that compares the text (and its zero byte) only: an
// unchanged text adds no undo step. Returns 1 when a step was added.
int wexo_backup_ctext(ctext *t);
// A snapshot of the store as it is now (the caller owns it).
cbuffer *ctext_make_snapshot(const ctext *t);
// Reads a snapshot back into the store: text (cut at the capacity), then the
// six values, kept within the text. 0, or -1 for a snapshot that is not one
// (nothing changes).
int restore_undo_ctext_state(const cbuffer *snapshot, ctext *t);

// The text's length (up to its zero byte).
int32_t ctext_length(const ctext *t);
// The number of newlines among the first pos characters (stopping at the
// zero byte): the 0-based line of a position.
int32_t ctext_get_line_number_for_pos(const char *text, int32_t pos);
// The position just after the line-th newline (0 for line 0 or less; the
// text's length when it has fewer lines).
int32_t ctext_get_pos_for_line_number(const char *text, int32_t line);
// Width in pixels of character c drawn at pixel x of its line: a tab reaches
// the next multiple of the tab width (at least 4), bytes 0x80 and above are
// two character widths, others one.
int32_t get_char_width(const ctext *t, int c, int32_t x);
// Changes scroll x and y so the cursor is visible; with fixed non-zero the
// cursor's line is put fixed pixels below the top (a third of the view for
// views taller than 128). Returns the horizontal overflow
// (character width + cursor x - view width).
int32_t ctext_bound_scrolling_to_cursor(ctext *t, int32_t fixed);
// Character class for word moves and double-click selection: 1 for bytes
// 0x80 and above, letters, digits, '_' and the zero byte; 3 for @ % $;
// 4 for # ^ ?; 5 for brackets ( ) { } [ ] < >; 2 for ! & * : ; . , ~ = + - /
// \ ' ` and the double quote; 0 for everything else (blanks, control codes).
int get_char_cat(int c);
