// The least of the controller layer: the start-up count. The controller
// layer replaces this file.
#include "platform/wexo_joystick.h"

#include <SDL.h>

#include "wexo_core.h"

void wexo_joystick_init() {
  wexo_debug(">searching for joysticks\n");
  int n = SDL_WasInit(SDL_INIT_JOYSTICK) ? SDL_NumJoysticks() : 0;
  wexo_debugf("found %d joysticks\n", n < 0 ? 0 : n);
  wexo_debug("<ok\n");
}

void wexo_joystick_exit() {}

void wexo_joystick_device_added(int) {}
void wexo_joystick_device_removed(int) {}
