// The event pump, keyboard and mouse.
#pragma once

// Sleeps by focus, then drains the platform's events. 0.
int wexo_handle_system_messages();
void wexo_keys_init();
void wexo_keys_exit();
void wexo_mouse_init();
// Pointer position in back-page pixels and the button bits (each may be null).
void wexo_get_mouse(int *x, int *y, int *buttons);
int wexo_is_app_active();
// 1 when the typed-key buffer holds an entry.
int wexo_keypressed();
// Waits (pumping events) for a typed key and returns it; 0 when the program
// is asked to quit meanwhile.
int wexo_readkey();
// Destroys the software mouse cursor (the video shut-down calls it).
void wexo_destroy_mouse_bmp();
