// The X11 connection watch: whether SDL's event pump can find anything to do
// on the main window's X connection in this pass of the frame loop.
//
// SDL's X11 pump asks the connection for events with several socket reads
// even when nothing has arrived, at each of the loop's ~450 passes a second.
// The watch answers "nothing can be waiting" from one poll of the socket
// when that is provable, so the pump runs only when it has work:
// - the socket has something to read (or reports an error or hang-up);
// - Xlib's own event queue holds events;
// - a request was made on the connection since the last pump began (by the
//   pump itself or by anything after it): a request that waited for its
//   reply may have read events off the socket into the libraries' queues,
//   where the socket no longer shows them;
// - WEXO_X11_WATCH_PUMP_MS have passed since the last pump (SDL's timed
//   upkeep that is not driven by the socket: focus hand-over, the
//   screensaver, an input method on another bus);
// - the display is not the one the watch last saw pumped.
// The proof holds only while every request on the connection goes through
// Xlib (its request count then sees each one), so the caller hands in a
// display only in that case (see wexo_video_xlib_display).
//
// Main thread only.
#pragma once
#include <cstdint>

struct SDL_Window;

enum : int {
  WEXO_X11_WATCH_PUMP_MS = 16,  // the longest a quiet connection goes unpumped: about a console frame
};

// The Xlib Display of an SDL window on the X11 driver, else null.
void *wexo_x11_display_of(SDL_Window *window);
// True when the pump must run for display (an X11 Display) at time now (ms).
bool wexo_x11_pump_needed(void *display, int32_t now);
// Called right before the pump runs: records the request count and the time.
void wexo_x11_pump_starting(void *display, int32_t now);
// Forgets the display (the next question pumps): for a window rebuilt.
void wexo_x11_watch_reset();
