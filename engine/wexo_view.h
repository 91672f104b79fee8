// The geometry of presentation: whether the page is shown pixel perfect,
// the software pre-scale factor, the destination rectangle in the window,
// the window size chosen for a screen, and the frames-per-second value.
//
// These are pure functions of sizes, the display mode and the settings; the
// SDL layer only gathers the sizes and applies the answers, and the mouse
// maps the pointer through the same rectangle. All arithmetic is done in 64
// bits, so sizes of any value (config.txt and the command line are outside
// input) give an answer inside the int32 range.
#pragma once
#include <cstdint>

#include "wexo_config.h"

struct wexo_view_sizes {
  int32_t window_w, window_h;  // the window as the platform reports it (full screen: the desktop)
  int32_t screen_w, screen_h;  // wexo_screen: the window size wexo_set_screen chose
  int32_t page_w, page_h;      // the back page; 0 by 0 when there is none
  int32_t windowed;            // 1 windowed, 0 full screen
};

struct wexo_view_rect {
  int32_t x, y, w, h;
};

// The whole pixel-perfect decision: 1 with software_blit, else the automatic
// rule (no page: 0; a pixel_perfect setting of 0 or more: that value; pages
// 720 or more wide: 0; a window or page with an empty side: 0; a windowed
// window at least as large as the page: 1; else 1 when an integer multiple
// of the page loses at most a tenth of the limiting side).
int wexo_view_pixel_perfect(const wexo_view_sizes &v, const wexo_config_record &c);
// The software pre-scale factor, 1..8: 1 with software_blit, framebuffer or
// pixel perfect; the preblit_scale setting when positive; else 4, 3 or 2 when
// the page is smaller than a quarter, third or half of wexo_screen in some
// direction; else 1. A factor that would make the scaled page wider or
// higher than WEXO_VIEW_MAX_SCALED pixels is lowered until it does not.
enum { WEXO_VIEW_MAX_SCALED = 8192 };
int wexo_view_preblit_scale(const wexo_view_sizes &v, const wexo_config_record &c, int pixel_perfect);
// Where the page goes in the window: draw_rect when its width and height are
// positive; nothing for a window with an empty side; pixel perfect: the
// largest integer multiple that fits (at least 1), centred; otherwise the
// largest rectangle of the page's aspect, centred.
wexo_view_rect wexo_view_dest_rect(const wexo_view_sizes &v, const wexo_config_record &c, int pixel_perfect);
// The window size for a screen of width x height: with the window-size-set
// flag the configured size, replaced by the fallback when a side is below
// 32; otherwise the screen's own size.
void wexo_view_window_size(int size_set, int32_t config_w, int32_t config_h, int32_t width, int32_t height,
                           int32_t fallback_w, int32_t fallback_h, int32_t *out_w, int32_t *out_h);
// Frames per second of one frame that took dt milliseconds, as 16.16: dt is
// capped at 1000 and a frame under 2 ms counts as 1 ms.
int32_t wexo_view_fps(int64_t dt_ms);
