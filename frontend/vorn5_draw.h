// The per-frame draw of the player: the console screen, once its frame is
// finished, through the display stage into the presented display, then onto
// the engine's back page with the pause menu, the disk or download icon, the
// message bar and the later display stages, in a fixed order.
//
// Invariants:
// - While a machine command is pending nothing is drawn: the back page keeps
//   the previous draw's picture.
// - The presented display changes only by a conversion (or the plain copy
//   while a download shows), and no conversion runs while the cart holds its
//   frame, waits after a reload or has just had a menu item chosen: a
//   half-drawn screen never shows.
// - The recording bitmap gets the back page before the message bar and the
//   later stages: recordings show the pause menu and the icon, never the
//   bar, the TV frame or the overlays.
// - app.draw_ms holds the start time while the draw runs and its duration
//   once it ends, also when it is cut short.
#pragma once
#include <cstdint>

// The draw hook's work, once per drawn engine pass.
void vorn5_draw();
// The disk or download icon's frame for the icon frame counter n: resource
// item 229 + (n / 2 mod 16) while a download shows (or failed), else
// 212 + (n / 2 mod 12).
int disk_icon_item(int32_t n, bool download);

// Draw calls since start-up, and the engine time of the sixth (the boot's
// frame-rate measure starts there).
extern int32_t draw_call_count;
extern int32_t draw_fifth_call_ms;
