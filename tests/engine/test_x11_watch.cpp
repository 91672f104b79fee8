// The X11 connection watch on a real X server (run under xvfb-run): after a
// pump on a quiet connection it lets the following passes skip the pump, and
// it never does so while an event waits anywhere the pump would look: on the
// socket, in Xlib's queue, or read off the socket by a request that waited
// for its reply. A second client sends the events, as another program would.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>

#include "platform/wexo_x11_watch.h"

// Xlib's headers last: their macros (None, Bool, Status) would reach the
// others.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

bool readable(Display *d, int ms) {
  pollfd p = {ConnectionNumber(d), POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

class X11Watch : public testing::Test {
 protected:
  SDL_Window *window = nullptr;
  Display *display = nullptr;  // the window's connection, SDL's own
  // Another client's connection, open for the whole program: a server
  // left with no client resets itself and refuses connections meanwhile,
  // which the next test's start would meet.
  static Display *other;
  Window xid = 0;

  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) other = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (other) XCloseDisplay(other);
    other = nullptr;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (this test runs under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("watch", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    display = static_cast<Display *>(wexo_x11_display_of(window));
    ASSERT_NE(display, nullptr);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
    xid = wm.info.x11.window;
    ASSERT_NE(other, nullptr);
    // The window is mapped and has had its first events.
    for (int i = 0; i < 25; i++) {
      SDL_PumpEvents();
      drain();
      SDL_Delay(20);
    }
  }

  void TearDown() override {
    if (window) SDL_DestroyWindow(window);
    wexo_x11_watch_reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Events SDL has queued: how many were the window's exposures.
  int drain() {
    int exposed = 0;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      exposed += e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
    return exposed;
  }

  // A pump at time now as the event pump runs it; then what SDL delivered
  // is dropped.
  void pump_at(int32_t now) {
    wexo_x11_pump_starting(display, now);
    SDL_PumpEvents();
    drain();
  }

  // The other client exposes the window; returns once the event has reached
  // this connection's socket.
  void expose_from_other_client() {
    XEvent ev = {};
    ev.xexpose.type = Expose;
    ev.xexpose.window = xid;
    ev.xexpose.width = ev.xexpose.height = 64;
    XSendEvent(other, xid, False, ExposureMask, &ev);
    XSync(other, False);
    ASSERT_TRUE(readable(display, 2000)) << "the event never reached the window's connection";
  }

  // The pump runs the watch's way and delivers the exposure.
  void expect_exposure_delivered(int32_t now) {
    ASSERT_TRUE(wexo_x11_pump_needed(display, now));
    wexo_x11_pump_starting(display, now);
    SDL_PumpEvents();
    EXPECT_EQ(drain(), 1);
  }
};

Display *X11Watch::other = nullptr;

TEST_F(X11Watch, AQuietConnectionSkipsThePumpUntilTheLongestWait) {
  pump_at(1000);
  EXPECT_FALSE(wexo_x11_pump_needed(display, 1000));
  EXPECT_FALSE(wexo_x11_pump_needed(display, 1000 + WEXO_X11_WATCH_PUMP_MS - 1));
  EXPECT_TRUE(wexo_x11_pump_needed(display, 1000 + WEXO_X11_WATCH_PUMP_MS));
  EXPECT_TRUE(wexo_x11_pump_needed(display, 999)) << "a clock that went back pumps";
  EXPECT_TRUE(wexo_x11_pump_needed(other, 1000)) << "another display pumps";
  EXPECT_TRUE(wexo_x11_pump_needed(nullptr, 1000));
  wexo_x11_watch_reset();
  EXPECT_TRUE(wexo_x11_pump_needed(display, 1000)) << "a reset watch pumps";
  // The clock's wrap is no gap.
  pump_at(INT32_MAX - 4);
  EXPECT_FALSE(wexo_x11_pump_needed(display, INT32_MIN + 4));
}

TEST_F(X11Watch, AnEventOnTheSocketIsPumped) {
  pump_at(5000);
  ASSERT_FALSE(wexo_x11_pump_needed(display, 5000));
  expose_from_other_client();
  expect_exposure_delivered(5000);
}

TEST_F(X11Watch, AnEventInXlibsQueueIsPumped) {
  pump_at(5000);
  expose_from_other_client();
  // Reading the socket into Xlib's queue sends no request.
  const unsigned long next = NextRequest(display);
  ASSERT_GT(XPending(display), 0);
  ASSERT_EQ(NextRequest(display), next);
  ASSERT_FALSE(readable(display, 0));
  expect_exposure_delivered(5000);
}

TEST_F(X11Watch, AnEventReadOffTheSocketByARoundTripIsPumped) {
  pump_at(5000);
  expose_from_other_client();
  // A request that waits for its reply reads all the socket holds.
  XSync(display, False);
  ASSERT_FALSE(readable(display, 0));
  expect_exposure_delivered(5000);
}

TEST_F(X11Watch, ARequestAfterThePumpStartedIsPumpedOnce) {
  pump_at(5000);
  XFlush(display);
  ASSERT_FALSE(wexo_x11_pump_needed(display, 5000));
  XNoOp(display);  // a request of its own, with no reply to wait for
  XFlush(display);
  EXPECT_TRUE(wexo_x11_pump_needed(display, 5000));
  pump_at(5000);
  EXPECT_FALSE(wexo_x11_pump_needed(display, 5000));
}

}  // namespace
