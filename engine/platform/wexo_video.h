// The window, video and presentation.
//
// The application draws into wexo_back_page; wexo_screen stands for the
// window (its size is the window size wexo_set_screen chose). Every frame the
// back page is presented whole: optionally pre-scaled in software by an
// integer factor, expanded from 8-bit indices to ARGB words through
// wexo_palette as it is at that moment, uploaded into a streaming texture and
// drawn by the renderer into the destination rectangle (pixel perfect with
// nearest filtering, or aspect-kept with linear filtering; wexo_view.h holds
// those rules), with an optional frames-per-second counter, then presented
// with vsync. Without a renderer the frame is copied by nearest neighbour into
// the window's own surface. Headless and framebuffer runs make no window and
// present nothing.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_view.h"

// 1 full screen, 0 windowed.
extern int wexo_screen_mode;
extern int wexo_video_inited;

// Once: wexo_palette becomes a grey ramp, wexo_black_palette all zero, and
// (unless headless) the desktop size is read from display 0.
int wexo_video_init();
// Once: destroys the back page and the other presentation bitmaps, the mouse
// cursor bitmap, both palettes and the window.
int wexo_video_exit();
// Sizes the back page (width x height x depth) and the window, and opens the
// window (not in headless or framebuffer runs). Mode flags: 0x100 windowed
// when the windowed setting is on; else 0x8 full screen or 0x4 windowed.
// A window that cannot be made is fatal. 0, or -1 when the page cannot be made.
int wexo_set_screen(int width, int height, int depth, int flags);
// The next wexo_set_screen uses this window size.
void wexo_set_window_size(int width, int height);
void wexo_set_windowed(int windowed);
int wexo_get_windowed();
void wexo_toggle_fullscreen();
int wexo_get_desktop_width();
int wexo_get_desktop_height();
int wexo_get_window_width();
int wexo_get_window_height();
void wexo_register_frame_start_for_fps();
void wexo_register_frame_end_for_fps();
int wexo_get_fps();
// Presents the back page (when one exists). A picture the window already
// shows, drawn the same way, is not presented again (except under a renderer
// that waits for the display's refresh, or with the fps counter on).
void wexo_blit_back_page();
// The window may have lost or changed its contents (exposed, shown, resized,
// restored, moved to another display, renderer reset): the next
// presentation draws in full.
void wexo_video_contents_lost();
// True when root + "/dev" holds a GPU device node (a DRM card or render
// node, or a vendor's own node); root "" is this machine.
bool wexo_gpu_node_exists(const char *root);
int wexo_get_pixel_perfect();
void wexo_flip_screen();
// A 32-bit bitmap for the window icon (others are ignored). Its pixels are
// copied, so the caller may destroy the bitmap afterwards.
void wexo_set_window_icon(cbitmap *icon);
void update_sdl_window_title(const char *title);
int wexo_num_video_displays();
// Dormant second-display support: a display index offering a mode of
// exactly width x height (preferring names that contain the lower-case
// letters of pattern), or -1; and a second window on that display.
int wexo_choose_display(const char *pattern, int width, int height);
int wexo_open_display(int display, int width, int height);
// The video part of the system log.
void log_system_info();
// Dormant conversions: 256 ARGB words of wexo_palette with each channel
// divided by divisor; and a rectangle of an 8-bit bitmap (clipped to it) into
// 32-bit words of a caller's buffer, pitch bytes per row.
void calculate_emucol(uint32_t table[256], int divisor);
void blit_from_8_to_32(const cbitmap *src, int sx, int sy, int w, int h, uint32_t *out, int pitch);

// What the event pump and the mouse need of the window.
int wexo_main_window_has_focus();
int wexo_display_window_has_focus();
uint32_t wexo_main_window_id();     // 0 when there is no window
uint32_t wexo_display_window_id();  // 0 when there is no second window
// The X display (an Xlib Display) of the main window when every request the
// player makes on its connection goes through Xlib: SDL's X11 driver, the
// software renderer or none, the window surface as the window's own X image
// (not a GL texture), and no second window with its GL context. Otherwise
// null. See wexo_x11_watch.h for what it is used for.
void *wexo_video_xlib_display();
void wexo_raise_main_window();
// The window's size as the platform reports it (0 by 0 without a window).
void wexo_get_platform_window_size(int *width, int *height);
// The sizes the presentation rules are fed with, and the destination
// rectangle of the next presentation.
wexo_view_sizes wexo_current_view_sizes();
wexo_view_rect wexo_get_dest_rect();
// Moves the pointer to (x, y) of the main window.
void wexo_warp_mouse(int x, int y);
