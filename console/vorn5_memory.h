// Console memory: the 64 KiB address map over its backing stores, byte and
// block access, the registers 0x5f00-0x5fff, the display selection, the map
// window, and the draw-state reset.
//
// Address map (16-bit addresses, wrapping):
//   0x0000-0x0fff  sprite sheet rows 0-63, in the cart's sheet_bitmap
//   0x1000-0x1fff  sprite rows 64-127 = map rows 32-63 (reads from the sheet,
//                  writes to both)
//   0x2000-0x2fff  map rows 0-31
//   0x3000-0x30ff  sprite flags        0x3100-0x31ff  music patterns
//   0x3200-0x42ff  sound effects       0x4300-0x5dff  user data (mirror)
//   0x5e00-0x5eff  cart save words     0x5f00-0x5f7f  registers
//   0x5f80-0x5fff  GPIO pins           0x6000-0x7fff  the screen bitmap
//   0x8000-0xffff  upper memory (mirror)
// Sheet and screen bytes hold two pixels: the low nibble is the left one.
//
// `machine` is &pstate or null; null means the cart alone: only 0x0000-0x42ff
// exist (writes elsewhere do nothing, reads give 0). `cart` backs 0x0000-0x42ff
// (for the running machine, pstate's machine_cart; null: those areas read 0).
// No operation reports an error: every address, length and value is valid,
// and nothing reaches outside its stores.
#pragma once
#include <cstdint>

#include "vorn5_machine.h"

void vorn5_poke(vorn5_pstate *machine, vorn5_cart *cart, int address, int value);
int vorn5_peek(const vorn5_pstate *machine, const vorn5_cart *cart, int address);

// The script's peek operators (16.16 address in, 16.16 result out) read the
// running machine; declared with what the script core takes from the console.
int32_t vorn5_peek_1(int32_t a);
int32_t vorn5_peek_2(int32_t a);
int32_t vorn5_peek_4(int32_t a);

// The draw-state and runtime reset run before a program starts and on load.
void reset_runtime_state();
// The palettes' reset values: the draw palette 0..15 with colour 0
// transparent (entry 0 = 0x10), the screen palette 0..15, the secondary
// palette's fixed table.
void reset_draw_palette(vorn5_draw_state &d);
void reset_screen_palette(vorn5_draw_state &d);
void reset_secondary_palette(vorn5_draw_state &d);
// The screen clip from clip_x0..clip_y1, clamped to the screen bitmap; the
// cart's own sheet gets its whole clip back.
void update_gfx_clipping();
// Selects display n (clamped to 0-3): the sheet and screen follow 0x5f54 and
// 0x5f55, then the clip is renewed.
void set_draw_display(int n);
int get_number_of_displays();

// Block copy (as memmove) and fill over 16-bit addresses; len <= 0 does
// nothing, and a copy longer than 32767 bytes does nothing at all.
void vorn5_memcpy(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len);
void vorn5_memset(vorn5_pstate *machine, vorn5_cart *cart, int dest, int value, int len);
// len bytes of the working cart's image into console memory (len above 32767
// does nothing); afterwards a pending reload of another file makes the cart
// wait with the disk icon.
void vorn5_reload(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len);
// len bytes of console memory into the working cart, which is then saved;
// the count on success, 0 on failure (no current cart file name included).
int vorn5_cstore(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len);
// Byte-wise forms nothing calls: the copy goes upwards when dest < src and
// takes at most 32767 bytes.
void vorn5_memcpy_simple(vorn5_pstate *machine, vorn5_cart *cart, int dest, int src, int len);
void vorn5_memset_simple(vorn5_pstate *machine, vorn5_cart *cart, int dest, int value, int len);
// The backing byte of an address on a direct page (sheet or screen: the
// first pixel of its pair; map; mirror); null for a special page.
uint8_t *get_memcpy_byte(vorn5_pstate *machine, vorn5_cart *cart, int address);

// The map window of registers 0x5f56 (base) and 0x5f57 (width).
extern int32_t map_w;
extern int32_t map_h;
extern int32_t map_addr;
void update_map_mapping();
int map_getpixel(int x, int y);            // the cell byte, 0 outside the window
void map_putpixel(int x, int y, int value);  // ignored outside the window

// Rebuild one copy of the shared region (sprite rows 64-127, map rows 32-63)
// from the other, over the cart's own sprite sheet.
void sync_shared_gfx_to_map(vorn5_cart *cart);
void sync_shared_map_to_gfx(vorn5_cart *cart);

// Undo snapshot of the working cart's own sprite sheet, before a dropped
// image replaces it.
void backup_gfx();

// The sprite editor's move of the selected sprites to the current sprite
// (nothing calls it). The rectangle is in sheet pixels, corners inclusive.
struct vorn5_rect {
  int32_t x0, y0, x1, y1;
};
void move_map_sprites(const vorn5_rect *selection);
