// The least of the GUI dispatch: no element exists, so each frame only takes
// and releases the audio lock as the dispatcher does. The GUI module
// replaces this file.
#include "wexo_gui.h"

#include "wexo_sound.h"

void wexo_gui_init() {}
void wexo_gui_exit() {}

void wexo_process_gui() {
  wexo_lock_audio();
  wexo_unlock_audio();
}
