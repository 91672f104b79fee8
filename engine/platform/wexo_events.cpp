// The least of the event pump that the frame loop needs: the sleep by focus,
// quit requests (quit event, window close, SIGTERM and SIGINT) and window
// activity. Keyboard, mouse and typed keys come with the full event pump,
// which replaces this file.
#include "platform/wexo_events.h"

#include <cstdlib>

#include <SDL.h>

#include "platform/wexo_video.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_system.h"

int wexo_is_app_active() {
  return wexo_system_active || cconfig.framebuffer || wexo_main_window_has_focus() ? 1 : 0;
}

int wexo_handle_system_messages() {
  int ms = wexo_is_app_active() ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms;
  if (ms > 200) ms = 200;
  if (ms > 0) wexo_delay(ms);

  if (int sig = wexo_take_quit_signal()) {
    wexo_debugf("signal %d: quitting\n", sig);
    wexo_quit = 1;
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        wexo_exit();
        std::exit(0);
      case SDL_WINDOWEVENT:
        if (e.window.windowID != wexo_main_window_id()) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            wexo_system_active = 1;
            break;
          case SDL_WINDOWEVENT_HIDDEN:
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_FOCUS_LOST:
            wexo_system_active = 0;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            wexo_quit = 1;
            wexo_debugf("window closed (%d)\n", 14);
            break;
        }
        break;
    }
  }
  return 0;
}

void wexo_keys_init() {}
void wexo_keys_exit() {}
void wexo_mouse_init() {}

void wexo_get_mouse(int *x, int *y, int *buttons) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (buttons) *buttons = 0;
}

int wexo_keypressed() { return 0; }

int wexo_readkey() {
  while (!wexo_quit) wexo_handle_messages();
  return 0;
}

void wexo_destroy_mouse_bmp() {}
