// The X11 connection watch (see wexo_x11_watch.h).
//
// Invariants:
// - watched is the display of the last pump, or null when none is known;
//   serial is the number its next request would take when that pump
//   began, and pumped_at the time of that pump.
// - Only Xlib's public macros read the display (its socket, queue length
//   and next request number); nothing here sends a request or reads the
//   socket, so asking never changes what the pump will find.
#include "platform/wexo_x11_watch.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace {

void *watched = nullptr;
unsigned long serial = 0;
int32_t pumped_at = 0;

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11)

void *wexo_x11_display_of(SDL_Window *window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  return wm.info.x11.display;
}

bool wexo_x11_pump_needed(void *display, int32_t now) {
  if (!display || display != watched) return true;
  Display *d = static_cast<Display *>(display);
  if (QLength(d) > 0 || NextRequest(d) != serial) return true;
  const int32_t waited = int32_t(uint32_t(now) - uint32_t(pumped_at));
  if (waited < 0 || waited >= WEXO_X11_WATCH_PUMP_MS) return true;
  pollfd p = {ConnectionNumber(d), POLLIN, 0};
  return poll(&p, 1, 0) != 0;  // readable, an error, or the poll failed
}

void wexo_x11_pump_starting(void *display, int32_t now) {
  watched = display;
  serial = display ? NextRequest(static_cast<Display *>(display)) : 0;
  pumped_at = now;
}

#else

void *wexo_x11_display_of(SDL_Window *) { return nullptr; }
bool wexo_x11_pump_needed(void *, int32_t) { return true; }
void wexo_x11_pump_starting(void *, int32_t) {}

#endif

void wexo_x11_watch_reset() {
  watched = nullptr;
  serial = 0;
}
