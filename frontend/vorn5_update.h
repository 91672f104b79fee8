// The per-frame update and draw of the player, in their least form: the
// pending machine command, the fixed-step clock that decides how many console
// frames are due, one console frame of the running cart, and the plain
// conversion of the displays into the engine's back page.
//
// Invariants:
// - The clock accumulator stays within 0..0x1ffff (0x20000 at 60 frames a
//   second), so one update runs at most one console frame at 30 frames a
//   second and two at 60.
// - A pending machine command is carried out once and cleared before any
//   console frame of the same update runs.
#pragma once
#include <cstdint>

// Carries out the pending machine command: 1 runs the working cart, 2
// suspends the running program (3 and above: reboot, not built yet).
void process_machine_command();
// One console frame: the disk-icon wait, the reload timer, the buttons and
// ticks while the cart has no footer loop, one slice; the frame counter.
void run_console_frame();
// The clock: adds elapsed_ms at the cart's frame rate (30 while it has none)
// to the accumulator and returns the number of console frames now due,
// taking them out of it.
int32_t take_due_frames(int32_t elapsed_ms);
// The displays (or the one display inside the TV frame) into the back page
// through the screen palette.
void draw_displays_to_back_page();
