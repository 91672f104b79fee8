// The editors' undo record of the dormant console tools: an edited bitmap's
// selection and backup, the undo-stack states of the sprite sheet and the
// map, and the selection tests. The player only creates these records and
// lets the sprite-sheet backup push the sheet's state.
//
// Invariants: a record made by create_dbmp has its selection, scratch,
// backup and saved-selection bitmaps (a restored map state may replace the
// selection by none, which every reader here allows); the state readers copy
// nothing from outside the state, the patch or the bitmap they are given.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_stream.h"

struct undo_stack;
struct vorn5_rect;

// The editor values of pstate.editor_state by role, as far as the tools read
// them (the rest are carried in the undo states unread).
enum : int32_t {
  SPRITE_EDITOR_BLOCK_W = 0,   // selected block size, in sprites
  SPRITE_EDITOR_BLOCK_H = 1,
  SPRITE_EDITOR_MODE = 2,      // 1: the second drawing mode (its own camera)
  SPRITE_EDITOR_CAMERA_X = 3,
  SPRITE_EDITOR_CAMERA_Y = 4,
  SPRITE_EDITOR_ZOOM = 5,
  MAP_EDITOR_CAMERA_X = 0,     // in cells
  MAP_EDITOR_CAMERA_Y = 1,
  MAP_EDITOR_ZOOM = 2,
  MAP_EDITOR_FULL_VIEW = 3,    // the editor's full-screen view
  MAP_EDITOR_SECOND_SWITCH = 4,
  SOUND_EDITOR_VIEW = 10,      // the editor view a sound state selects
};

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

// Copies the bitmap into the record's backup and the 128 by 128 corner of the
// selection into the saved selection; for the sprite-sheet record also the
// working cart's 256 sprite flags into the record.
void backup_bmp(const cbitmap *bitmap, dbmp *record);
// Swaps the bitmap's pixels with the backup (a second call redoes), for the
// sprite-sheet record the sprite flags too, then clears the selection.
void restore_bmp(cbitmap *bitmap, dbmp *record);
// 1 when any pixel of the 8-bit bitmap is non-zero.
int selection_active(const cbitmap *bitmap);
// The selection's bounding box (corners inclusive) and 1; without one, 0 and
// the area the map or sprite editor shows or has selected (see the code).
int get_selected_area(const dbmp *record, vorn5_rect *rect);

// The undo state of an editor bitmap, a new memory stream (null when memory
// runs out): the pixel bytes; then for the working cart's map the value 1,
// the map record's selection mask and floating bitmap (write_bitmap form),
// its two floating values and six map-editor values; for the working cart's
// sprite sheet the value 0, the 256 sprite flags, the sheet record's
// selection pixels and eight sprite-editor values; then the two common
// editor values and the caller's value. All values 32-bit little-endian.
cbuffer *create_undo_bmp_state(const cbitmap *bitmap, int32_t value);
// Brings back a state that the undo stack made current: the bitmap bytes
// the stack's last patch marks as changed, then the record values the state
// carries (kind 0 sprite sheet, kind 1 map, as create_undo_bmp_state wrote
// them), then the common editor values. Returns the caller's value (0 for no
// state or a state too short to hold it).
int32_t restore_undo_bmp_state(cbuffer *state, cbitmap *bitmap, undo_stack *stack);
// Width and height (32-bit) and the pixel bytes, or a single 32-bit 0 for no
// bitmap.
void write_bitmap(const cbitmap *bitmap, cfile *stream);
// That form read back into a new 8-bit bitmap; null for width 0 and for
// sizes that are not positive or that the bytes left cannot hold.
cbitmap *read_bitmap(cfile *stream);
