// The editors' undo record of the dormant console tools: an edited bitmap's
// selection and backup. The player only creates these records and lets the
// sprite-sheet backup copy the sheet into the sheet record's backup bitmap.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_stream.h"

struct dbmp {
  cbitmap *selection;        // non-zero pixels mark the selected pixels or cells
  cbitmap *floating;         // the map editor's lifted cells; none at creation
  int32_t floating_x;        // the two values saved with the floating bitmap
  int32_t floating_y;
  cbitmap *scratch;
  cbitmap *backup;           // the saved copy of the edited bitmap
  cbitmap *saved_selection;  // the selection as of the last backup
  int32_t sprite_flags[256]; // the sprite-sheet record's copy of the flags
};

// The four bitmaps (selection, scratch, backup, saved selection) of the given
// size, 8 bits deep; null when memory runs out.
dbmp *create_dbmp(int width, int height);
void destroy_dbmp(dbmp *record);  // null allowed

// The undo state of an editor bitmap, a new memory stream (null when memory
// runs out): the pixel bytes; then for the working cart's map the value 1,
// the map record's selection mask and floating bitmap (write_bitmap form),
// its two floating values and six map-editor values; for the working cart's
// sprite sheet the value 0, the 256 sprite flags, the sheet record's
// selection pixels and eight sprite-editor values; then the two common
// editor values and the caller's value. All values 32-bit little-endian.
cbuffer *create_undo_bmp_state(const cbitmap *bitmap, int32_t value);
// Width and height (32-bit) and the pixel bytes, or a single 32-bit 0 for no
// bitmap.
void write_bitmap(const cbitmap *bitmap, cfile *stream);
