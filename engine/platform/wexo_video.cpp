// The least of the window layer that the life cycle needs: the back page, a
// plain SDL window in windowed runs, the frames-per-second count, and
// presentation that shows nothing yet. The full window and presentation layer
// replaces it.
#include "platform/wexo_video.h"

#include <SDL.h>

#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"

namespace {
SDL_Window *sdl_window = nullptr;
int wexo_video_inited = 0;
int wexo_screen_mode = 1;  // 1 full screen, 0 windowed
int32_t frame_start_t = 0;
int32_t smoothed_fps = 0;  // 16.16
}  // namespace

int wexo_video_init() {
  if (wexo_video_inited) return 0;
  wexo_video_inited = 1;
  return 0;
}

int wexo_video_exit() {
  if (!wexo_video_inited) return 0;
  wexo_video_inited = 0;
  wexo_destroy_bitmap(wexo_back_page);
  wexo_back_page = nullptr;
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  sdl_window = nullptr;
  return 0;
}

int wexo_set_screen(int width, int height, int depth, int flags) {
  wexo_debugf("wexo_set_screen %d %d %d %x\n", width, height, depth, unsigned(flags));
  if ((flags & 0x100) && cconfig.windowed) wexo_screen_mode = 0;
  int ww = width, wh = height;
  if (wexo_state.window_size_set) {
    if (cconfig.window_w < 32 || cconfig.window_h < 32) {
      cconfig.window_w = 640;
      cconfig.window_h = 540;
    }
    ww = cconfig.window_w;
    wh = cconfig.window_h;
    wexo_debugf(" window size: %d %d\n", ww, wh);
  }
  if (!wexo_back_page || wexo_back_page->width != width || wexo_back_page->height != height ||
      wexo_back_page->depth != depth) {
    wexo_destroy_bitmap(wexo_back_page);
    wexo_back_page = wexo_create_bitmap(width, height, depth);
  }
  if (cconfig.headless || cconfig.framebuffer) return 0;
  if (ww < 1 || wh < 1) {
    ww = 640;
    wh = 540;
  }
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  sdl_window = SDL_CreateWindow(wexo_state.window_title_ptr ? wexo_state.window_title_ptr : "", SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, ww, wh, SDL_WINDOW_RESIZABLE);
  if (!sdl_window) wexo_fatal_error("Unable to create the window");
  wexo_system_active = 1;
  return 0;
}

void wexo_set_window_size(int width, int height) {
  cconfig.window_w = width;
  cconfig.window_h = height;
  wexo_state.window_size_set = 1;
}

int wexo_get_windowed() { return wexo_screen_mode == 0; }

void wexo_blit_back_page() {}

void update_sdl_window_title(const char *title) {
  if (sdl_window && title) SDL_SetWindowTitle(sdl_window, title);
}

void wexo_register_frame_start_for_fps() { frame_start_t = wexo_get_time(); }

void wexo_register_frame_end_for_fps() {
  int32_t now = wexo_get_time();
  int32_t dt = int32_t(uint32_t(now) - uint32_t(frame_start_t));
  if (dt > 1000) dt = 1000;
  if (dt < 2) dt = 1;
  smoothed_fps = (1000 / dt) << 16;
  frame_start_t = now;
}

int wexo_get_fps() { return smoothed_fps >> 16; }

int wexo_main_window_has_focus() { return sdl_window && SDL_GetKeyboardFocus() == sdl_window; }

uint32_t wexo_main_window_id() { return sdl_window ? SDL_GetWindowID(sdl_window) : 0; }
