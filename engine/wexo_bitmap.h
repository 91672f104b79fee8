// Engine bitmaps: 8-bit palette-index and 32-bit 0xAARRGGBB rasters with a
// clip rectangle, the engine palette, pixels, lines, rectangles, blits, the
// nearest-neighbour stretch, depth conversion and the (dormant) voxel maps.
//
// Everything here runs on the main thread; nothing is locked.
#pragma once
#include <cstdint>

// One allocation holds the record and, directly behind it, the row table;
// the pixels are a second allocation. Right and bottom clip edges are exclusive.
struct cbitmap {
  int32_t width;        // pixels per row (> 0)
  int32_t height;       // rows (> 0)
  int32_t depth;        // bits per pixel: 8 or 32
  uint8_t *pixels;      // width * height * depth/8 bytes, rows top to bottom
  uint8_t **rows;       // rows[r] points at the first byte of row r
  int32_t extra;        // spare word: 0 at creation, kept by the pod file, read by nothing here
  int32_t clip_left;    // inclusive
  int32_t clip_right;   // exclusive
  int32_t clip_top;     // inclusive
  int32_t clip_bottom;  // exclusive
};

inline uint8_t *wexo_row8(const cbitmap *b, int y) { return b->rows[y]; }
inline uint32_t *wexo_row32(const cbitmap *b, int y) { return reinterpret_cast<uint32_t *>(b->rows[y]); }

// A palette is 256 RGB triples: entry i at bytes 3i (red), 3i+1 (green), 3i+2 (blue).
enum { WEXO_PALETTE_BYTES = 768 };

// The single slot of wexo_save_clip / wexo_restore_clip.
struct wexo_clip_rect {
  int32_t left, right, top, bottom;
};

// 8-bit pixels become 32-bit ones through this palette (blits into 32-bit
// bitmaps, presentation, PNG writing). The video start-up creates it as a grey
// ramp; until then (null) the 8-to-32 paths use that same grey ramp.
extern uint8_t *wexo_palette;
extern uint8_t *wexo_black_palette;  // all zero, created beside wexo_palette
// The frame the application draws (the console: 128 x 128, 8-bit); made by the video layer.
extern cbitmap *wexo_back_page;
// The window as a pseudo-bitmap: size, depth and clip, but no pixels or rows.
// Blits and sprite draws aimed at it present their source; every other
// operation given it does nothing.
extern cbitmap wexo_screen_actual;
extern cbitmap *wexo_screen;
// The pre-scaled copy used when a bitmap is presented at a scale of 2 or more.
extern cbitmap *fattened_back_page;
extern wexo_clip_rect wexo_clipdat;

// Presentation, provided by the window layer: the pre-scale factor (1..8) and
// the hand-over of a clipped source rectangle to the window.
int wexo_get_preblit_scale();
void wexo_blit_to_video_plat(cbitmap *src, int sx, int sy, int dx, int dy, int w, int h);

// Palettes (zero-filled, one live engine object each).
uint8_t *wexo_create_palette();
void wexo_destroy_palette(uint8_t *palette);  // null allowed
// Copies 768 bytes into wexo_palette (creating it when missing); nothing when given wexo_palette itself.
void wexo_set_palette(const uint8_t *palette);

// Bitmaps and clipping.
cbitmap *wexo_create_bitmap(int width, int height, int depth);  // null for a size <= 0 or a depth other than 8 or 32
void wexo_destroy_bitmap(cbitmap *bitmap);                      // null allowed
void wexo_clear_bitmap(cbitmap *bitmap);
void wexo_set_clip(cbitmap *bitmap, int x0, int y0, int x1, int y1);  // clamped to the bitmap, no ordering check
void wexo_reset_clip(cbitmap *bitmap);
void wexo_save_clip(const cbitmap *bitmap);
void wexo_restore_clip(cbitmap *bitmap);
// Clips a copy of the w x h source rectangle at (sx, sy) to (dx, dy) of dst:
// against the source size and the destination's clip rectangle. Nothing is
// left to copy when w or h comes back <= 0.
void wexo_clip(const cbitmap *src, const cbitmap *dst, int &sx, int &sy, int &dx, int &dy, int &w, int &h);

// Pixels: stored or read only inside the clip rectangle (8-bit bitmaps keep the low byte).
void wexo_putpixel(cbitmap *bitmap, int x, int y, uint32_t value);
void wexo_put_pixel(cbitmap *bitmap, int x, int y, uint32_t value);
uint32_t wexo_getpixel(const cbitmap *bitmap, int x, int y);  // 0 outside the clip or for null
// Outcode against the clip: 1 left, 2 above, 4 at or right of right, 8 at or below bottom.
int code_point(const cbitmap *bitmap, int x, int y);

// Lines and rectangles, ends and corners inclusive, all clipped.
void wexo_hline(cbitmap *bitmap, int x0, int x1, int y, uint32_t colour);
void wexo_vline(cbitmap *bitmap, int x, int y0, int y1, uint32_t colour);
void wexo_line(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour);
void wexo_line_noclip(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour);
void wexo_rectfill(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour);
void wexo_rect(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t colour);
void wexo_rect_lit(cbitmap *bitmap, int x0, int y0, int x1, int y1, uint32_t first_edge, uint32_t fill,
                   uint32_t second_edge);

// Copies.
// Opaque rectangle copy: same depth row by row, 8-bit into 32-bit through
// wexo_palette (index 0 opaque too). A dst of smaller depth draws nothing.
void wexo_blit(cbitmap *src, cbitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
enum { WEXO_STRETCH_TRANSPARENT = 1 };
// The whole source scaled (nearest neighbour) into dw x dh at (dx, dy).
void wexo_stretch_blit(cbitmap *src, cbitmap *dst, int dx, int dy, int dw, int dh, int flags);
// Same-size conversion between depths; palette null means wexo_palette.
void wexo_convert_bitmap(cbitmap *src, cbitmap *dst, const uint8_t *palette);
void wexo_draw_texture();

// Colours.
// Nearest of the 256 entries by squared RGB distance; exact match at once; ties keep the lower index.
int wexo_find_colour(int r, int g, int b, const uint8_t *palette);
// The 32-to-8 conversion's rule: the first entry closer than 27 (squared)
// at once, else the nearest, the lower index winning ties.
int wexo_convert_colour(int r, int g, int b, const uint8_t *palette);
void wexo_fade_palette_moment(const uint8_t *from, const uint8_t *to, int t);

// Voxel maps (dormant): depth slices of one pixel block, each slice an 8-bit
// bitmap whose rows point into the block, and a 3D clip box (x1, y1, z1 exclusive).
struct cvoxmap {
  int32_t width;
  int32_t height;
  int32_t depth;  // slice count
  uint8_t *pixels;
  cbitmap **slices;
  int32_t extra;
  int32_t clip_x0, clip_x1, clip_y0, clip_y1, clip_z0, clip_z1;
};

cvoxmap *wexo_create_voxmap(int width, int height, int depth);
void wexo_destroy_voxmap(cvoxmap *map);
void wexo_clear_voxmap(cvoxmap *map);
void wexo_putvoxel(cvoxmap *map, int x, int y, int z, uint32_t value);
uint32_t wexo_getvoxel(const cvoxmap *map, int x, int y, int z);
void wexo_set_voxmap_clip(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1);
void wexo_reset_voxmap_clip(cvoxmap *map);
void wexo_line3d(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value);
void wexo_box(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value);
void wexo_boxfill(cvoxmap *map, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t value);
void wexo_draw_voxmap(cvoxmap *src, cvoxmap *dst, int x, int y, int z);
void wexo_blit_voxmap(cvoxmap *src, cvoxmap *dst, int x, int y, int z);
void wexo_draw_voxmap_matrix(cvoxmap *src, cvoxmap *dst, const int32_t *matrix);
