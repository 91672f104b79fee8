/*
 * Keeps the helper bitmaps of an edited 8-bit picture (selection, floating piece, scratch, backup)
 * and turns a picture with its editor state into a byte stream for undo and back. backup_bmp and
 * restore_bmp form a single-step exchange that is separate from the undo stream.
 * create_undo_bmp_state and restore_undo_bmp_state must handle the same fields in the same order,
 * because little in the stream is tagged. The map and the sprite sheet get extra state and are
 * recognised by comparing pointers with the working cart and pstate.
 */
#include "vorn5_dbmp.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "wexo_mem.h"
#include "wexo_undo.h"

namespace {

// Besides the depth this demands positive sizes, which the restore code needs because it divides
// by the width.
bool is_8bit(const cbitmap *b) { return b && b->depth == 8 && b->rows && b->width > 0 && b->height > 0; }

// A 32-bit little-endian value at the stream's position; 0 when the bytes run out.
int32_t get32(cfile *f) {
  uint8_t b[4] = {0, 0, 0, 0};
  // A partial read also gives 0, so a stream that ends early yields zeros, and read_bitmap takes a
  // zero width as no bitmap.
  if (wexo_fread(b, 1, 4, f) != 4) return 0;
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Does no length check; the caller makes sure that four bytes are there.
uint32_t peek32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Pixel bytes from the stream into the bitmap, row by row, as far as they go.
void get_pixels(cfile *f, cbitmap *b) {
  if (!is_8bit(b)) return;
  for (int y = 0; y < b->height; y++) wexo_fread(b->rows[y], 1, size_t(b->width), f);
}

// Applies fn(a, b) to each pair of pixel bytes the two 8-bit bitmaps share
// (the top-left w x h of both).
template <typename F>
void each_shared_pixel(cbitmap *a, cbitmap *b, int w, int h, F fn) {
  // fn receives references and may write to either bitmap. Sizes are cut to the smaller one, so
  // callers pass 1 << 30 to mean the whole shared area.
  if (!is_8bit(a) || !is_8bit(b)) return;
  w = std::min({w, a->width, b->width});
  h = std::min({h, a->height, b->height});
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) fn(a->rows[y][x], b->rows[y][x]);
}

// 8 >> zoom as the editors divide by it; a zoom past the shift gives 1, not 0.
int zoom_step(int32_t zoom) {
  // Zoom 0, 1, 2 and 3 give 8, 4, 2 and 1. The test before the shift avoids shifting by more than
  // the type's width, and the result is at least 1 because callers divide by it.
  const uint32_t z = uint32_t(zoom) & 0xff;
  const int step = z < 4 ? 8 >> z : 0;
  return step > 0 ? step : 1;
}

void put32(cfile *f, int32_t v) {
  const uint32_t u = uint32_t(v);
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  wexo_fwrite(b, 1, 4, f);
}

void put_pixels(cfile *f, const cbitmap *b) {
  if (!b || !b->pixels) return;
  for (int y = 0; y < b->height; y++) wexo_fwrite(b->rows[y], 1, size_t(b->width) * size_t(b->depth / 8), f);
}

}  // namespace

dbmp *create_dbmp(int width, int height) {
  dbmp *d = static_cast<dbmp *>(wexo_calloc(sizeof(dbmp)));
  if (!d) return nullptr;
  d->selection = wexo_create_bitmap(width, height, 8);
  d->scratch = wexo_create_bitmap(width, height, 8);
  d->backup = wexo_create_bitmap(width, height, 8);
  d->saved_selection = wexo_create_bitmap(width, height, 8);
  // One failed bitmap discards the whole record, so a record that is returned has these four. The
  // floating bitmap is not created here.
  if (!d->selection || !d->scratch || !d->backup || !d->saved_selection) {
    destroy_dbmp(d);
    return nullptr;
  }
  return d;
}

void destroy_dbmp(dbmp *record) {
  if (!record) return;
  wexo_destroy_bitmap(record->selection);
  wexo_destroy_bitmap(record->floating);
  wexo_destroy_bitmap(record->scratch);
  wexo_destroy_bitmap(record->backup);
  wexo_destroy_bitmap(record->saved_selection);
  wexo_free(record);
}

void backup_bmp(const cbitmap *bitmap, dbmp *record) {
  if (!record) return;
  // The shared helper takes writable bitmaps, but this lambda only reads from the source.
  cbitmap *source = const_cast<cbitmap *>(bitmap);
  each_shared_pixel(source, record->backup, 1 << 30, 1 << 30, [](uint8_t &from, uint8_t &to) { to = from; });
  each_shared_pixel(record->selection, record->saved_selection, 128, 128, [](uint8_t &from, uint8_t &to) { to = from; });
  const vorn5_cart *working = pitem->cart;
  // The flags belong to the sprite sheet, so they are saved only for its record.
  if (record == pstate.sheet_dbmp && working)
    std::copy(std::begin(working->sprite_flags), std::end(working->sprite_flags), record->sprite_flags);
}

void restore_bmp(cbitmap *bitmap, dbmp *record) {
  if (!record) return;
  // Swapping, not copying, makes a second call undo the first: a live 7 and a saved 3 change
  // places, then change back.
  each_shared_pixel(bitmap, record->backup, 1 << 30, 1 << 30, [](uint8_t &a, uint8_t &b) { std::swap(a, b); });
  vorn5_cart *working = pitem->cart;
  if (record == pstate.sheet_dbmp && working)
    std::swap_ranges(std::begin(working->sprite_flags), std::end(working->sprite_flags), record->sprite_flags);
  if (is_8bit(record->selection)) wexo_clear_bitmap(record->selection);
}

int selection_active(const cbitmap *bitmap) {
  if (!is_8bit(bitmap)) return 0;
  for (int y = 0; y < bitmap->height; y++) {
    const uint8_t *row = bitmap->rows[y];
    if (std::any_of(row, row + bitmap->width, [](uint8_t p) { return p != 0; })) return 1;
  }
  return 0;
}

int get_selected_area(const dbmp *record, vorn5_rect *rect) {
  if (!record || !rect) return 0;
  const cbitmap *mask = record->selection;
  if (selection_active(mask)) {
    // The box starts inverted, so the first marked pixel sets all four sides. Pixels at (3,5) and
    // (10,7) give 3, 5, 10, 7, with both corners inside the area.
    vorn5_rect box{mask->width, mask->height, -1, -1};
    for (int y = 0; y < mask->height; y++) {
      for (int x = 0; x < mask->width; x++) {
        if (!mask->rows[y][x]) continue;
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
    }
    *rect = box;
    return 1;
  }
  const vorn5_editor_state &editor = pstate.editor_state;
  // The result 0 tells the caller that nothing is selected and the rectangle is the visible part.
  // With camera x 16 and zoom 1 the step is 4, so x runs from 16 to 16 + 127 / 4 = 47. A record
  // that is neither map nor sheet leaves the rectangle unchanged.
  auto shown_area = [rect](int32_t camera_x, int32_t camera_y, int32_t zoom, int height) {
    const int step = zoom_step(zoom);
    rect->x0 = camera_x & 0xff;
    rect->y0 = camera_y & 0xff;
    rect->x1 = rect->x0 + 127 / step;
    rect->y1 = rect->y0 + height / step;
  };
  if (record == pstate.map_dbmp) {
    const int32_t *m = editor.map_editor;
    const int height = !m[MAP_EDITOR_FULL_VIEW] ? 67 : m[MAP_EDITOR_SECOND_SWITCH] ? 127 : 111;
    shown_area(m[MAP_EDITOR_CAMERA_X], m[MAP_EDITOR_CAMERA_Y], m[MAP_EDITOR_ZOOM], height);
  } else if (record == pstate.sheet_dbmp) {
    const int32_t *sp = editor.sprite_editor;
    if (sp[SPRITE_EDITOR_MODE] == 1) {
      shown_area(sp[SPRITE_EDITOR_CAMERA_X], sp[SPRITE_EDITOR_CAMERA_Y], sp[SPRITE_EDITOR_ZOOM], 111);
    } else {
      // Sprite 37 lies in column 5 of row 2, so its corner is (40,16); a block two sprites wide
      // ends at x 55.
      const int s = editor.current_sprite & 0xff;
      rect->x0 = (s % 16) * 8;
      rect->y0 = (s / 16) * 8;
      rect->x1 = rect->x0 + std::clamp(sp[SPRITE_EDITOR_BLOCK_W], 1, 16) * 8 - 1;
      rect->y1 = rect->y0 + std::clamp(sp[SPRITE_EDITOR_BLOCK_H], 1, 16) * 8 - 1;
    }
  }
  return 0;
}

cbitmap *read_bitmap(cfile *stream) {
  if (!stream) return nullptr;
  const int32_t w = get32(stream);
  if (w == 0) return nullptr;
  const int32_t h = get32(stream);
  const int64_t left = wexo_stream_bytes_left(stream);
  // The size is checked against the bytes left before anything is allocated, so a damaged header
  // cannot ask for a huge bitmap. The 64-bit product cannot overflow.
  if (w < 0 || h <= 0 || left < 0 || int64_t(w) * int64_t(h) > left) return nullptr;
  cbitmap *b = wexo_create_bitmap(w, h, 8);
  get_pixels(stream, b);
  return b;
}

void write_bitmap(const cbitmap *bitmap, cfile *stream) {
  if (!bitmap) {
    // A missing bitmap is a single zero width with no height after it, which read_bitmap expects.
    put32(stream, 0);
    return;
  }
  put32(stream, bitmap->width);
  put32(stream, bitmap->height);
  put_pixels(stream, bitmap);
}

cbuffer *create_undo_bmp_state(const cbitmap *bitmap, int32_t value) {
  if (!bitmap) return nullptr;
  cbuffer *state = wexo_create_buffer(bitmap->width * bitmap->height + 2048);
  if (!state) return nullptr;
  // The pixels come first, so a byte offset in the state is also a pixel index; the restore relies
  // on this.
  put_pixels(state, bitmap);
  const vorn5_cart *working = pitem->cart;
  const vorn5_editor_state &editor = pstate.editor_state;
  if (working && bitmap == working->map_bitmap) {
    const dbmp *record = pstate.map_dbmp;
    put32(state, 1);
    write_bitmap(record ? record->selection : nullptr, state);
    // Selection and floating piece carry their sizes because either may be missing; the sheet's
    // selection below is written as bare pixels.
    write_bitmap(record ? record->floating : nullptr, state);
    put32(state, record ? record->floating_x : 0);
    put32(state, record ? record->floating_y : 0);
    for (int32_t v : editor.map_editor) put32(state, v);
  } else if (working && bitmap == working->sprite_sheet) {
    put32(state, 0);
    for (int32_t flag : working->sprite_flags) put32(state, flag);
    const dbmp *record = pstate.sheet_dbmp;
    if (record) put_pixels(state, record->selection);
    for (int32_t v : editor.sprite_editor) put32(state, v);
  }
  for (int32_t v : editor.common) put32(state, v);
  put32(state, value);
  return state;
}

int32_t restore_undo_bmp_state(cbuffer *state, cbitmap *bitmap, undo_stack *stack) {
  if (!state || !state->data || !is_8bit(bitmap)) return 0;
  const int64_t pixels = int64_t(bitmap->width) * bitmap->height;
  // The bytes the last patch changed: bit k of its mask stands for byte
  // prefix + k of the state.
  const cbuffer *patch = stack ? stack->last_patch : nullptr;
  if (patch && patch->data && patch->length >= 12) {
    const uint32_t total = peek32(patch->data), prefix = peek32(patch->data + 4), suffix = peek32(patch->data + 8);
    const int64_t end = int64_t(total) - int64_t(suffix);
    const int64_t mask_bytes = int64_t(patch->length) - 12;
    for (int64_t p = prefix; p < end; p++) {
      // With prefix 10, total 100 and suffix 85, bytes 10 to 14 are covered by mask bits 0 to 4.
      // In a bitmap 8 wide, byte 13 is row 1, column 5. Pixels without a set bit keep their
      // present value.
      const int64_t k = p - int64_t(prefix);
      if (k / 8 >= mask_bytes) break;
      if (!((patch->data[12 + k / 8] >> (k % 8)) & 1)) continue;
      // Offsets past the pixels belong to the editor state, which is read back in full below.
      if (p >= pixels || p >= state->length) continue;
      bitmap->rows[p / bitmap->width][p % bitmap->width] = state->data[p];
    }
  }
  if (int64_t(state->length) < pixels) return 0;
  state->pos = int32_t(pixels);
  vorn5_cart *working = pitem->cart;
  vorn5_editor_state &editor = pstate.editor_state;
  const bool is_map = working && bitmap == working->map_bitmap;
  const bool is_sheet = working && bitmap == working->sprite_sheet;
  // The tag exists only for the map and the sheet; reading one for another bitmap would shift all
  // later values by four bytes.
  const int32_t kind = is_map || is_sheet ? get32(state) : -1;
  if (kind == 0 && working) {
    for (int32_t &flag : working->sprite_flags) flag = get32(state) & 0xff;
    if (dbmp *record = pstate.sheet_dbmp) get_pixels(state, record->selection);
    for (int32_t &v : editor.sprite_editor) v = get32(state);
  } else if (kind == 1) {
    // Both bitmaps are read even without a map record, to keep the stream in step. The record
    // takes ownership of them after its old ones are destroyed; otherwise they are freed at once.
    cbitmap *selection = read_bitmap(state);
    cbitmap *floating = read_bitmap(state);
    const int32_t fx = get32(state), fy = get32(state);
    if (dbmp *record = pstate.map_dbmp) {
      wexo_destroy_bitmap(record->selection);
      wexo_destroy_bitmap(record->floating);
      record->selection = selection;
      record->floating = floating;
      record->floating_x = fx;
      record->floating_y = fy;
    } else {
      wexo_destroy_bitmap(selection);
      wexo_destroy_bitmap(floating);
    }
    for (int32_t &v : editor.map_editor) v = get32(state);
  }
  for (int32_t &v : editor.common) v = get32(state);
  // The last field is the value given to create_undo_bmp_state, handed back to the caller.
  return get32(state);
}
