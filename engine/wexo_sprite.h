// Sprite drawing: one bitmap onto another with transparency. 8-bit sprites
// treat index 0 as transparent; 32-bit sprites blend by their alpha byte and
// keep the destination's alpha. Every entry point takes
// (src, dst, sx, sy, dx, dy, w, h): the w x h rectangle at (sx, sy) of src
// goes to (dx, dy) of dst, clipped like wexo_clip.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

// Clips, then draws 8-on-8 or 32-on-32; other depth pairs draw nothing; a
// wexo_screen target presents the clipped source instead.
void wexo_draw_sprite(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
// Inner loops for already clipped rectangles.
void wexo_draw_sprite8(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
void wexo_draw_sprite32(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
// 0x00RRGGBB: per channel (src * alpha + dst * (255 - alpha)) / 255, truncated;
// alpha 0 gives the destination colour, 255 the source colour.
uint32_t wexo_blend32(uint32_t dst_pixel, uint32_t src_pixel, int alpha);

// Mirrored colour-key copy: destination column dx + k shows source column
// sx + w - 1 - k. 8-bit pairs use the colour key; 32-bit pairs blend.
void wexo_draw_sprite_h(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
// Inner loop for an already clipped 8-bit span: source row sy + j from column
// sx onwards lands on destination row dy + j from column dx + w - 1 leftwards.
void wexo_draw_sprite8_h(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);

enum { WEXO_SPRITE_MIRROR = 1 };
// Silhouette of an 8-bit source: every non-zero source pixel stores colour
// (its low byte in an 8-bit destination, the whole word in a 32-bit one).
void wexo_draw_sprite_col(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h, uint32_t colour,
                          int flags);
// 8-bit only: non-zero source index p stores table[p] (dormant).
void wexo_draw_sprite_pal(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h,
                          const uint8_t *table);
// 8-bit only: where the source is non-zero the destination index d becomes table[d] (dormant).
void wexo_draw_sprite_shadow(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h,
                             const uint8_t *table);
