// The editors' undo record of the dormant console tools: an edited bitmap's
// selection and backup. The player only creates these records and lets the
// sprite-sheet backup copy the sheet into the sheet record's backup bitmap.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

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
