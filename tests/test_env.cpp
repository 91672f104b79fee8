// Every test program runs headless unless told otherwise: SDL's dummy video
// and audio drivers, set before any test starts.
#include <cstdlib>

namespace {
struct headless_drivers {
  headless_drivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
} headless_drivers_at_start;
}  // namespace
