// Sprite, map-tile and textured-line drawing: pixels of the sprite sheet
// copied to the screen through the draw palette, with colour transparency,
// the sprite-pattern mode and the bitplane masks.
//
// The three rectangle copies clip once with wexo_clip (the source against its
// bitmap's size, the destination against the target's clip rectangle) and
// draw nothing when the clipped width or height is not positive; flips mirror
// the clipped rectangle. Bitmaps are 8-bit; a null or other bitmap draws
// nothing.
//
// The sprite write. A source pixel b (already palette-mapped, or mapped by
// the copy itself) is skipped when b & 0xf0 is non-zero. Otherwise, in
// sprite-pattern mode (fill-pattern bit 17), with p the pattern bit of the
// target pixel: skipped when the pattern's bit 16 is set and p is 1, else
// colour c = secondary_pal[b & 15] >> (4 p); outside that mode c = b. The
// pixel becomes ((c & W & R) | (old & ~W)) & 0xf (see vorn5_gfx.h).
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

// Copies the w x h rectangle at (sx, sy) of source to (dx, dy) of target,
// each pixel becoming the low byte of palette[pixel & 15]; no transparency,
// no masks. Flip x takes source column sx + w - 1 - j for target column j
// (of the clipped rectangle), flip y likewise for rows.
void vorn5_blit(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h, bool flip_x,
                bool flip_y, const int32_t palette[16]);
// The sprite write of the w x h rectangle at (sx, sy) to (dx, dy).
void vorn5_draw_sprite(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h);
// The whole source scaled to dw x dh at (dx, dy) with the sprite write,
// nearest sample: target column i (from the unclipped corner) takes source
// column (fx / 2 + i fx) >> 16 with fx = source width * 65536 / dw, rows
// likewise. Nothing for a zero or negative size; the source's own size is
// vorn5_draw_sprite.
void vorn5_stretch_blit(cbitmap *source, cbitmap *target, int dx, int dy, int dw, int dh);
// vorn5_draw_sprite that first maps each source pixel s to palette[s & 15]
// (map tiles: the sheet drawn through the draw palette).
void vorn5_draw_sprite_pal(cbitmap *source, cbitmap *target, int sx, int sy, int dx, int dy, int w, int h,
                           const int32_t palette[16]);

// A textured line from (x0, y0) to (x1, y1), 16.16 screen coordinates (their
// integer parts are the pixel ends), textured from the map: the texture
// position starts at (mx, my) at the first given end and moves by
// (mdx, mdy) per step, in 16.16 map cells, 32-bit wrapping, whichever way the
// line is drawn. It steps and clips as draw_line (vorn5_gfx.h).
// Per step: the map cell at the position's integer parts masked by the wrap
// registers 0x5f38/0x5f39 (mask (byte - 1) & 0xff) plus the offsets
// 0x5f3a/0x5f3b; cell 0 is skipped unless 0x5f36 bit 3 is set, and with
// `layers` non-zero a cell whose sprite flags share no bit with it; the
// texel is sheet pixel ((cell & 15) * 8 + ((tx >> 13) & 7), (cell >> 4) * 8 +
// ((ty >> 13) & 7)) & 15 = c, skipped when draw_pal[c] has bit 4 set, else
// drawn as draw_pal[c] (sprite-pattern mode: secondary_pal[c], indexed by
// the sheet colour). Result: the steps inside the clip, 0 when none.
int draw_tline(cbitmap *target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mx, int32_t my,
               int32_t mdx, int32_t mdy, int layers);
