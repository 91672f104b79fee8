// GUI dispatch.
#pragma once

void wexo_gui_init();
void wexo_gui_exit();
// The per-frame dispatcher; runs under the audio lock.
void wexo_process_gui();
