// The drawing bindings: the script functions through which a cart draws and
// reads the draw state (camera, clip, cls, color, cursor, pal, palt, fillp,
// pset, pget, sget, sset, mget, mset, fget, fset, rect, rectfill, circ,
// circfill, oval, ovalfill, line, tline, spr, sspr, map).
//
// Every argument is the cart's: any number, nil or missing value draws
// something or nothing within the clip rectangle and gives the documented
// default; no binding raises an error. Arguments read as 16.16 numbers (a
// missing one, or one that is neither a number nor a numeric string, reads
// 0); integers are their integer parts.
//
// Coordinates are made camera-relative by subtracting the camera from their
// integer parts: kept 32-bit by pset, pget, rect and rectfill, truncated to
// signed 16 bits by circ, circfill, oval, ovalfill, line, spr, sspr and map;
// tline passes camera-relative 16.16 values on.
//
// A colour argument sets the pen to its integer's low byte and, when its
// integer bit 0x1000 is set and 0x5f34 holds 1, also the fill pattern (its
// fraction the pattern, integer bits 0x100 and 0x200 the transparency and
// sprite bits). Shapes draw in the pen's draw colour: its two nibbles
// through the draw palette, or with fill-pattern bit 18 the secondary
// palette entry of its low nibble's colour.
//
// Costs in spend_cpu units, each division truncated toward zero: cls 1024;
// rect, rectfill, circfill, ovalfill and straight lines pixels / 16; circ,
// oval and sloped lines pixels / 2; spr, sspr and map the destination pixels
// inside the clip; tline 2 per step; pal 2 per table pair; palt 2 for its
// bit-field form. A rectfill clipped away and the calls whose arguments
// draw nothing (too few, an invalid sprite or size) charge nothing; a rect
// whose pixels all lie outside charges 0 units, which is 2 cycles.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"

struct lua_State;

// The scratch bitmaps of spr and sspr, made again whenever the size asked
// differs from theirs; they live until the program ends.
extern cbitmap *tmp_spr_bmp;
extern cbitmap *tmp_sspr_bmp;

// Applies a colour argument (raw 16.16) as described above: the pen, and
// the fill pattern when asked for. print takes its colour argument so too.
void apply_colour(int32_t raw);

// The area of the w x h rectangle at (x, y) inside the screen's clip
// rectangle; a negative size extends left or up.
int count_pixels(int x, int y, int w, int h);

int vn_camera(lua_State *L);
int vn_clip(lua_State *L);
int vn_cls(lua_State *L);
int vn_color(lua_State *L);
int vn_cursor(lua_State *L);
int vn_pal(lua_State *L);
int vn_palt(lua_State *L);
int vn_fillp(lua_State *L);
int vn_sget(lua_State *L);
int vn_sset(lua_State *L);
int vn_mget(lua_State *L);
int vn_mset(lua_State *L);
int vn_fget(lua_State *L);
int vn_fset(lua_State *L);
int vn_circ(lua_State *L);
int vn_circfill(lua_State *L);
int vn_oval(lua_State *L);
int vn_ovalfill(lua_State *L);
int vn_line(lua_State *L);
int vn_tline(lua_State *L);
int vn_spr(lua_State *L);
int vn_sspr(lua_State *L);
int vn_map(lua_State *L);

// Fast C functions: arguments read from below the top, one raw result.
int vnf_pset(lua_State *L);
int vnf_pget(lua_State *L);
int vnf_rect(lua_State *L);
int vnf_rectfill(lua_State *L);
