// The console's shape rasterisers: single pixels, horizontal and vertical
// spans, filled rectangles, lines, outline and filled ovals, the midpoint
// circle, the adaptive tint of front-end panels, and the conversions between
// 8-bit console bitmaps and 32-bit images; the uncalled editor and circle
// variants at the end.
//
// Targets are 8-bit `cbitmap`s holding one colour index 0-15 per byte
// (normally pstate's screen_bitmap). A null target, or one of another depth,
// draws nothing and counts 0.
//
// The pixel write. Every shape pixel goes through one rule, with the draw
// state read at each call (pstate.cart_state.draw_state):
//   p = the pattern bit of (x, y): bit 15 - 4 (y & 3) - (x & 3) of the
//       pattern word, coordinates taken as two's complement so negative ones
//       continue the 4x4 tiling (bit 15 is the cell's top-left pixel);
//   when the pattern word's bit 16 (transparent) is set and p is 1, the pixel
//   is left alone; otherwise c = col >> (4 p) and the pixel becomes
//   ((c & W & R) | (old & ~W)) & 0xf, with W = bitplane_write_mask and
//   R = bitplane_read_mask.
// `col` is the colour word: bits 0-3 where p is 0, bits 4-7 where p is 1.
// The primitives apply no palette; the bindings built `col` already.
//
// Clipping: every primitive keeps to the target's clip rectangle (left and
// top inclusive, right and bottom exclusive), taken intersected with the
// bitmap itself, so no clip value can lead a write outside the pixels.
//
// Counts: each primitive returns the pixels it stepped over, which the
// bindings charge as CPU; pixels skipped by a transparent pattern still
// count. Counts are part of the behaviour and are stated per primitive.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

// Fill-pattern word flags above the 16 pattern bits.
enum : uint32_t {
  VORN5_FILLP_TRANSPARENT = 1u << 16,  // pattern bits that are 1 draw nothing
  VORN5_FILLP_SPRITES = 1u << 17,      // the pattern also colours sprites, map and tline
  VORN5_FILLP_SECONDARY = 1u << 18,    // the bindings take colours from the secondary palette
};

// The pattern bit (0 or 1) of pixel (x, y) in a pattern word.
inline int vorn5_pattern_bit(uint32_t pattern, int x, int y) {
  const uint32_t shift = 15u - 4u * (uint32_t(y) & 3u) - (uint32_t(x) & 3u);
  return int((pattern >> shift) & 1u);
}

// The bitplane rule alone (no pattern): the new value of a pixel holding
// `old` when colour c is written under the current masks. The print engine's
// glyphs write through it.
int vorn5_mask_pixel(int old, int c);

// One pixel under the pattern word `pattern` (the bindings pass the current
// fill pattern), nothing outside the clip rectangle. The _noclip form skips
// the clip test but still nothing outside the bitmap (nothing calls it).
void putpixel(cbitmap *bmp, int x, int y, int col, uint32_t pattern);
void putpixel_noclip(cbitmap *bmp, int x, int y, int col, uint32_t pattern);

// Spans under the current fill pattern, ends in any order and inclusive:
// row y from min(x0, x1) to max(x0, x1), or column x from min(y0, y1) to
// max(y0, y1), clipped. Result: the clipped span's length (0 when empty or
// when the row or column lies outside the clip).
int draw_hline(cbitmap *bmp, int x0, int x1, int y, int col);
int draw_vline(cbitmap *bmp, int x, int y0, int y1, int col);
// draw_hline over every row min(y0, y1) .. max(y0, y1); result the sum.
int draw_rectfill(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);

// A line from pixel centre to pixel centre under the current fill pattern.
// The ends are taken as signed 16-bit values (wrapped). The start is the end
// with the smaller y (equal y keeps the given order); a line of n =
// max(|dx|, |dy|) steps has n + 1 pixels and hits both ends. It is clipped
// once, up front, to the steps whose pixels lie inside the clip rectangle
// (a sample landing exactly on a left or top clip edge it crossed is
// dropped). Result: the steps drawn, 0 when none.
int draw_line(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);

// Oval outline over the box (x0, y0) .. (x1, y1), corners in any order and
// inclusive, under the current fill pattern. A box less than 2 pixels wide
// or high is drawn as filled rows (result: their summed spans). Otherwise
// the left and top halves are centred on (cx, cy) = the box's middle rounded
// down and the right and bottom halves one pixel further for an even size,
// so the oval touches all four sides. An oval wholly outside the clip, or
// one much larger than the clip that encloses all of it, draws nothing and
// counts 0. Result otherwise: draw_ellipse_1's count.
int draw_oval(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);
// The filled oval over the same box. A large oval that encloses the whole
// clip rectangle fills it (result: the clip area). Result otherwise: the
// fill's count (fill_ellipse_1).
int draw_filloval(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);
// The incremental ellipse of radii rx, ry around (cx, cy), the right half
// moved ox (0 or 1) and the bottom half oy pixels further. Each step counts
// one more than it plots (2 for its first point, 1 for each further one),
// clipped or not. Nothing (0) for a negative radius.
int draw_ellipse_1(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col);
// The filled ellipse with the same stepping: 8 per step plus the pixels of
// the rows drawn. The _32bit form computes in 32-bit integers and equals the
// 64-bit one for radii below 64 (boxes below 128 x 128).
int fill_ellipse_1(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col);
int fill_ellipse_1_32bit(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col);

// Midpoint circle of radius r (the front end's help pictures): the eight
// symmetric points per step, each clipped, under the current fill pattern.
// Nothing for r < 0.
void draw_circle(cbitmap *bmp, int cx, int cy, int r, int col);

// Darkens a front-end panel: every pixel p of x0..x1, y0..y1 (inclusive, not
// clipped, but kept inside the bitmap) becomes T[p & 15]. Mode 0 (any mode
// but 1): colours 0-5 become 0, the rest 1. Mode 1 with the left shift key
// held: a fixed dim table. Mode 1 otherwise: about the darkest two thirds of
// the panel, by brightness rank, become 0 and the rest 1.
void draw_tinted_rect_adaptive(cbitmap *bmp, int x0, int y0, int x1, int y1, int mode);

// Same-size conversions between 8-bit console bitmaps and 32-bit images
// through `palette` (768 bytes of RGB, the data container's table); different
// sizes or a null palette do nothing, equal depths are a plain blit.
// 8 to 32: colour c becomes the palette's RGB with alpha 0 for c = 0 and 0xff
// otherwise. 32 to 8: the nearest of the 32 console colours (palette entries
// 0-15, then 128-143) by squared RGB distance, the first on ties.
void vorn5_convert_bitmap(cbitmap *source, cbitmap *target, const uint8_t *palette);
// 32 to 8 only: the nearest of the 16 screen colours k (palette entry
// screen_pal[k]), first on ties; the pixel gets k.
void vorn5_convert_bitmap_to_screen_pal(cbitmap *source, cbitmap *target, const uint8_t *palette);

// ------------------------------------------------------------- uncalled
// Present for the full console's editors and pictures; nothing in the player
// calls them.

// Midpoint circle with the right and bottom halves one pixel out.
void draw_circle_even(cbitmap *bmp, int cx, int cy, int r, int col);
// Midpoint filled circles from draw_hline spans; result the summed spans.
int draw_fillcircle(cbitmap *bmp, int cx, int cy, int r, int col);
int draw_fillcircle_even(cbitmap *bmp, int cx, int cy, int r, int col);
// The editors' forms: the engine's plain pixel and span operations, colour
// `col` stored as it is (no pattern, no bitplanes); thin ovals as rows of
// single pixels. The ovals count as their console forms do.
void draw_circle_editor(cbitmap *bmp, int cx, int cy, int r, int col);
void draw_fillcircle_editor(cbitmap *bmp, int cx, int cy, int r, int col);
int draw_ellipse_1_editor(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col);
int draw_oval_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);
int fill_ellipse_1_editor(cbitmap *bmp, int cx, int cy, int rx, int ry, int ox, int oy, int col);
int draw_filloval_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);
// A DDA line of n + 1 pixels from pixel centres, each clipped (a single
// point is plotted twice).
void draw_line_editor(cbitmap *bmp, int x0, int y0, int x1, int y1, int col);
// Every pixel p becomes table[p & 15] & 15.
void remap_bmp_palette(cbitmap *bmp, const int32_t table[16]);
// With a non-zero flag: the print cursor to (0, 0) and the screen cleared to 0.
void do_cls(int flag);
