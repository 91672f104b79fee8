// The cart record: one cart in memory (code, sprite sheet, map, flags,
// sound effects, music patterns, label and the bookkeeping of its files),
// and the working cart item that holds the cart being edited or run.
//
// The record and the cart's memory form (console addresses 0x0000-0x42ff)
// hold the same data; the console machine's byte access with no machine
// converts between the two. Invariants kept by the code that writes a record:
// - sprite rows 64-127 and map rows 32-63 are one memory region
//   (0x1000-0x1fff); byte writes keep both in step, readers that fill the
//   bitmaps separately call sync_shared_gfx_to_map where they must agree;
// - the code text and its terminator fit the 65,538-byte block.
//
// The audio thread plays sound effects and patterns straight out of a record,
// so every field it reads (each sfx_record and sfx_note field, the pattern
// indices and flag words) is a relaxed atomic word: a writer on the main thread
// replaces a field whole and the mixer sees the old or the new value.
#pragma once
#include <cstdint>

#include "wexo_atomic.h"
#include "wexo_bitmap.h"

struct cfile;
struct undo_stack;

enum : int32_t {
  VORN5_CODE_BLOCK = 65538,   // bytes of the code block: 65,535 characters, room to spare, NUL
  VORN5_SFX_COUNT = 64,
  VORN5_SFX_NOTES = 32,
  VORN5_PATTERN_COUNT = 64,
  VORN5_SPRITE_FLAGS = 256,
  VORN5_CART_IMAGE_BYTES = 0x4300,                          // console memory a cart provides
  VORN5_CHANGE_MASK_BYTES = VORN5_CART_IMAGE_BYTES / 8,     // 2,144: one bit per byte
};

// One note: pitch 0-63, waveform 0-7, volume 0-7, effect 0-7 and the custom
// instrument flag (0 or 0x80). In memory a little-endian 16-bit word: bits 0-5
// pitch, 6-8 waveform, 9-11 volume, 12-14 effect, 15 the custom flag.
struct sfx_note {
  wexo_shared_i32 pitch;
  wexo_shared_i32 waveform;
  wexo_shared_i32 volume;
  wexo_shared_i32 effect;
  wexo_shared_i32 custom;
};

// One sound effect: its 68-byte memory form is the 32 notes, then the filter
// byte (bit 0 the editor-mode bit, bits 1-7 the filter bits), speed, loop
// start and loop end.
struct sfx_record {
  wexo_shared_i32 filter_bits;  // memory byte 64 with bit 0 clear
  wexo_shared_i32 editor_mode;  // bit 0 of memory byte 64
  wexo_shared_i32 speed;
  wexo_shared_i32 loop_start;
  wexo_shared_i32 loop_end;
  sfx_note notes[VORN5_SFX_NOTES];
};

// One music pattern: the sfx index of each of the four channels (64 and
// above: the channel is off). Its flag word lives in vorn5_cart::pattern_flags.
struct music_pattern {
  wexo_shared_i32 sfx[4];
};

struct vorn5_cart {
  char *code;               // VORN5_CODE_BLOCK bytes, owned, zero-terminated console text
  cbitmap *sprite_sheet;    // the cart's own sheet, 128 x 128, one colour 0-15 per byte, owned
  cbitmap *sheet_bitmap;    // what memory 0x0000-0x1fff reads and writes: the own sheet, or
                            // a display bitmap of the running machine (not owned)
  cbitmap *map_bitmap;      // 128 x 64, one tile per byte, owned; rows 32-63 shared with the sheet
  sfx_record sfx[VORN5_SFX_COUNT];
  music_pattern music[VORN5_PATTERN_COUNT];
  // Bit c of word p is bit 7 of channel c's memory byte of pattern p: the
  // synthesizer reads bit 0 as loop start, bit 1 as loop end, bit 2 as stop.
  wexo_shared_i32 pattern_flags[VORN5_PATTERN_COUNT];
  int32_t sprite_flags[VORN5_SPRITE_FLAGS];  // one flag byte per sprite
  cbitmap *label;           // 128 x 128 colour indices, owned; null when the cart has none
  int32_t version;          // format version of the file it was read from (0: new)
  int32_t legacy_patched;   // the legacy compatibility patches have run on it
  undo_stack *undo[4];      // owned; the first takes sprite-sheet snapshots
  // Address a of 0x0000-0x42ff is bit (a % 8) of byte (a / 8): the bytes this
  // cart provides when it is laid over another as a sandboxed cstore patch.
  uint8_t change_mask[VORN5_CHANGE_MASK_BYTES];
  int32_t meta_count;       // "__meta:" sections of a text cart
  cfile **meta_blocks;      // meta_count memory streams, owned; null when none
};

// A new record: empty code, blank sheet and map, the sound defaults (speed 1
// for sfx 0 and 16 for the others; every pattern 0x41, 0x42, 0x43, 0x44, all
// channels off), no label, the change mask all set. Null when memory runs out.
vorn5_cart *wexo_create_vorn5_cart();
// Frees the record and everything it owns (null allowed); when it is the
// console machine's machine cart, that pointer becomes null.
void wexo_destroy_vorn5_cart(vorn5_cart *cart);

// The working cart item: the cart being edited and run, with its file name.
struct vorn5_cart_item {
  char name[256];
  vorn5_cart *cart;
};
// One item; pitem->cart is the working cart (null until start-up makes it).
extern vorn5_cart_item pitem[1];

// The cart writers (the cart file formats build them): 0 on success.
int save_vorn5_cart_png(vorn5_cart *cart, const char *path);
int wexo_save_vorn5_cart(vorn5_cart *cart, const char *path);
// The cart's identity hash: 40 lower-case hex digits and a NUL in out[41].
void hash_cart(const vorn5_cart *cart, char *out);
// Loads a cart file (the name, then with ".vn", ".vn.png", ".png") and
// installs it as the working cart, its code split into the code tabs.
// 0 on success.
int load_working_cart(const char *name);
// A cart file of any format as a new cart record, or null.
// (The cart save data, load_cdata and save_cdata: vorn5_cart_data.h.)
vorn5_cart *load_vorn5_cart_any_format(const char *name);
