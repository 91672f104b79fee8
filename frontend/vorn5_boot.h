// The boot sequence: the animation on the console screen, the boot sound,
// the version and notice lines, the command-line cart and the hand-over to
// the container's head cart; the splash mode and the boot-script interpreter,
// which nothing in the player reaches.
//
// Invariants:
// - The machine mode is 2 from boot_init until one of move_boot's end tests
//   (or the kiosk step) changes it; the update hook calls move_boot once per
//   console frame in mode 2 and then counts the frame, so move_boot sees the
//   frame counter run -15, -14, ... and acts only on the frames it names.
// - The boot's random picture is drawn from a snapshot of the engine
//   generator's state, on the main thread alone: the picture of a frame
//   depends only on that state, whatever the audio thread draws meanwhile.
// - Cart names from the command line reach messages only as arguments of
//   the program's own formats.
#pragma once
#include <cstdint>

// The version line the boot prints at frame 31.
extern const char *const vorn5_boot_version_line;
// The notice line it prints at frame 36.
extern const char *const vorn5_boot_notice_line;

// Starts (or restarts) the boot: machine mode 2, frame counter -15, the
// script machine and the run-time state reset, the screens cleared, the
// working cart's sprite 0 an "x", the sounds stopped, typed keys drained.
void boot_init();
// One boot frame (the frame counter's value).
void move_boot();

// The command-line cart's folder inside the root folder: the folder part of
// what follows root in path when root is a prefix of path by whole path
// components, written to out (at most size bytes, "" when not inside or when
// it would not fit). 1 when path lies inside root.
int boot_folder_in_root(const char *path, const char *root, char *out, int size);

// Splash mode (machine mode 3): the boot restarts as soon as any key or any
// of player 0's buttons 0..6 is down. The splash picture draws nothing.
void move_splash();
void draw_splash_screen();

// The boot script the interpreter runs (a NUL-terminated text; empty in the
// player) and its position (app.boot_position).
enum : int32_t { VORN5_BOOT_PROGRAM_BYTES = 4096 };
extern char boot_program[VORN5_BOOT_PROGRAM_BYTES];
// Runs the boot script from its position until it ends or a delay holds it;
// at its end the boot is over (machine mode 0, pen colour 6).
void update_bios_program();
// '0'..'9' and 'a'..'f' as 0..15; anything else 0.
int boot_read_hex(int c);
// Draws per second, measured from the time the draw hook recorded at its
// sixth call to now over the draws since the fifth (asked between draws, as
// an update does, that is one interval per draw): 0 until the sixth draw,
// and 0 while the mean interval is below 1 ms.
int get_boot_fps();
