// The window and the frame counter.
#pragma once
#include <cstdint>

int wexo_video_init();
int wexo_video_exit();
// Makes the back page, sizes the window and opens it (not in headless or
// framebuffer runs); a window that cannot be made in a windowed run is fatal.
int wexo_set_screen(int width, int height, int depth, int flags);
void wexo_set_window_size(int width, int height);
int wexo_get_windowed();
// Presents the back page.
void wexo_blit_back_page();
void update_sdl_window_title(const char *title);
void wexo_register_frame_start_for_fps();
void wexo_register_frame_end_for_fps();
int wexo_get_fps();
// 1 when the main window has the keyboard focus.
int wexo_main_window_has_focus();
// The SDL window id of the main window (0 when none).
uint32_t wexo_main_window_id();
