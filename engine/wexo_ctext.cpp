// The code store: records, snapshots, lines, scrolling and character classes.
#include "wexo_ctext.h"

#include <cstring>

#include "wexo_ctext_edit.h"
#include "wexo_gui.h"
#include "wexo_mem.h"

namespace {

// Shifting makes the byte order the same on every host: 258 is stored as 2, 1, 0, 0.
void put_i32(uint8_t *p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; i++) p[i] = uint8_t(u >> (8 * i));
}

int32_t get_i32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int32_t clamp_pos(int32_t v, int32_t length) { return v < 0 ? 0 : v > length ? length : v; }

}  // namespace

ctext *wexo_create_ctext(char *text, int32_t capacity) {
  if (capacity < 0 || capacity >= int32_t(WEXO_BLOCK_LIMIT) - 16) return nullptr;
  ctext *t = static_cast<ctext *>(wexo_calloc(sizeof(ctext)));
  if (!t) return nullptr;
  wexo_items_created++;
  t->capacity = capacity;
  t->view_w = t->view_h = CTEXT_DEFAULT_VIEW;
  if (text) {
    t->text = text;
    // strnlen looks at no more than capacity + 1 bytes, all of them inside the caller's buffer;
    // the cut uses the last one.
    if (strnlen(text, size_t(capacity) + 1) > size_t(capacity)) text[capacity] = 0;
  } else {
    t->own = wexo_create_buffer(capacity + 1);
    if (t->own) t->text = reinterpret_cast<char *>(t->own->data);
  }
  t->undo = wexo_create_undo_stack();
  // The object count is already raised here, so destroying the half-built store brings it back.
  if (!t->text || !t->undo) {
    wexo_destroy_ctext(t);
    return nullptr;
  }
  // Must be set before the first snapshot is pushed just below.
  t->undo->tail_size = CTEXT_SNAPSHOT_TAIL;
  wexo_backup_ctext(t);
  return t;
}

void wexo_destroy_ctext(ctext *t) {
  if (!t) return;
  ctext_detach_field(t);
  // Only the store's own block is released. A caller's buffer stays with the caller.
  wexo_fclose(t->own);
  wexo_destroy_undo_stack(t->undo);
  wexo_free(t);
  wexo_items_created--;
}

int32_t ctext_length(const ctext *t) {
  return t && t->text ? int32_t(strnlen(t->text, size_t(t->capacity) + 1)) : 0;
}

cbuffer *ctext_make_snapshot(const ctext *t) {
  if (!t || !t->text) return nullptr;
  const int32_t n = ctext_length(t) + 1;
  // A text of 100 characters needs 125 bytes and gets 2048; one of 5000 gets 5025.
  cbuffer *s = wexo_create_buffer(n + CTEXT_SNAPSHOT_TAIL > CTEXT_SNAPSHOT_ROOM ? n + CTEXT_SNAPSHOT_TAIL
                                                                                 : CTEXT_SNAPSHOT_ROOM);
  if (!s) return nullptr;
  uint8_t tail[CTEXT_SNAPSHOT_TAIL];
  const int32_t values[6] = {t->cursor, t->sel_start, t->sel_end, t->scroll_x, t->scroll_y, t->preferred_x};
  for (int i = 0; i < 6; i++) put_i32(tail + 4 * i, values[i]);
  // A short write of any part drops the stream, so no partial snapshot reaches the history.
  if (wexo_fwrite(t->text, 1, size_t(n) - 1, s) != size_t(n) - 1 || wexo_fwrite(nullptr, 1, 1, s) != 1 ||
      wexo_fwrite(tail, 1, sizeof tail, s) != sizeof tail) {
    wexo_fclose(s);
    return nullptr;
  }
  return s;
}

int wexo_backup_ctext(ctext *t) {
  cbuffer *s = ctext_make_snapshot(t);
  if (!s) return 0;
  return wexo_push_undo_state(s, t->undo, ctext_length(t) + 1);
}

int restore_undo_ctext_state(const cbuffer *snapshot, ctext *t) {
  if (!snapshot || !t || !t->text || snapshot->length < CTEXT_SNAPSHOT_TAIL + 1) return -1;
  const uint8_t *p = snapshot->data;
  const int32_t body = snapshot->length - CTEXT_SNAPSHOT_TAIL;
  // The zero must lie before the tail, or tail bytes would be read as text. All tests come before
  // the first write, which keeps the store unchanged on failure.
  const void *zero = std::memchr(p, 0, size_t(body));
  if (!zero) return -1;
  int32_t n = int32_t(static_cast<const uint8_t *>(zero) - p);
  // The positions below are clamped to the cut length: with capacity 10, a saved cursor of 14
  // becomes 10.
  if (n > t->capacity) n = t->capacity;
  std::memmove(t->text, p, size_t(n));
  t->text[n] = 0;
  const uint8_t *v = p + body;
  t->cursor = clamp_pos(get_i32(v), n);
  t->sel_start = clamp_pos(get_i32(v + 4), n);
  t->sel_end = clamp_pos(get_i32(v + 8), n);
  t->scroll_x = get_i32(v + 12);
  t->scroll_y = get_i32(v + 16);
  t->preferred_x = get_i32(v + 20);
  return 0;
}

int32_t ctext_get_line_number_for_pos(const char *text, int32_t pos) {
  if (!text) return 0;
  int32_t lines = 0;
  for (int32_t i = 0; i < pos && text[i]; i++)
    if (text[i] == '\n') lines++;
  return lines;
}

int32_t ctext_get_pos_for_line_number(const char *text, int32_t line) {
  if (!text) return 0;
  int32_t i = 0;
  for (int32_t seen = 0; seen < line && text[i]; i++)
    if (text[i] == '\n') seen++;
  return i;
}

int32_t get_char_width(const ctext *t, int c, int32_t x) {
  if (c == '\t') {
    const int32_t tab = t->tab_w < 4 ? 4 : t->tab_w;
    // With a tab width of 8, a tab at x 10 is 6 wide and one at x 8 is 8 wide, so a tab never has
    // width 0.
    return (x / tab + 1) * tab - x;
  }
  return (c & 0xff) >= 0x80 ? 2 * t->char_w : t->char_w;
}

int32_t ctext_bound_scrolling_to_cursor(ctext *t, int32_t fixed) {
  if (!t || !t->text) return 0;
  if (const guie *e = ctext_field_element(t)) {  // the field's view, remembered for when there is none
    t->view_w = e->width;
    t->view_h = e->height;
  }
  const int32_t cursor = clamp_pos(t->cursor, ctext_length(t));
  int32_t line_start = cursor;
  while (line_start > 0 && t->text[line_start - 1] != '\n') line_start--;
  int32_t x = 0;
  // The widths are added from the line start because a tab's width depends on where it begins.
  for (int32_t i = line_start; i < cursor; i++) x += get_char_width(t, uint8_t(t->text[i]), x);
  const int32_t y = ctext_get_line_number_for_pos(t->text, cursor) * t->line_h;
  if (fixed && t->view_h > 128) fixed = t->view_h / 3;
  if (fixed) {
    t->scroll_y = y - fixed;
  } else {
    // Moves the view only as far as needed. With line height 10, view height 100, scroll 0 and the
    // cursor at y 150, up is 0 and down is 60, so the cursor's line becomes the bottom one.
    const int32_t up = t->scroll_y < y ? t->scroll_y : y;
    const int32_t down = y + t->line_h - t->view_h;
    t->scroll_y = up > down ? up : down;
  }
  if (t->scroll_y < 0) t->scroll_y = 0;
  // The smallest scroll that shows a cursor one character wide: width 8 at x 200 in a view of 128
  // gives 80. It is negative when the line fits.
  const int32_t overflow = t->char_w + x - t->view_w;
  const int32_t left = t->scroll_x < x ? t->scroll_x : x;
  t->scroll_x = left > overflow ? left : overflow;
  if (t->scroll_x < 0) t->scroll_x = 0;
  return overflow;
}

int get_char_cat(int c) {
  c &= 0xff;
  // Zero has to be caught here: strchr would find it as the terminator of each set below.
  if (c == 0 || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
    return 1;
  if (std::strchr("@%$", c)) return 3;
  if (std::strchr("#^?", c)) return 4;
  if (std::strchr("(){}[]<>", c)) return 5;
  if (std::strchr("!&*:;.,~=+-/\\'`\"", c)) return 2;
  return 0;
}
