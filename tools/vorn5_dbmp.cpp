#include "vorn5_dbmp.h"

#include "vorn5_machine.h"
#include "wexo_mem.h"

namespace {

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

void write_bitmap(const cbitmap *bitmap, cfile *stream) {
  if (!bitmap) {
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
  put_pixels(state, bitmap);
  const vorn5_cart *working = pitem->cart;
  const vorn5_editor_state &editor = pstate.editor_state;
  if (working && bitmap == working->map_bitmap) {
    const dbmp *record = pstate.map_dbmp;
    put32(state, 1);
    write_bitmap(record ? record->selection : nullptr, state);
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
