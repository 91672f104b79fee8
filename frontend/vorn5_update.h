// The per-frame update of the player: the fixed-step clock that decides how
// many console frames are due, the skip rule for passes with nothing new to
// draw, one console frame by machine mode, the machine commands (run,
// suspend, reboot), the reboot itself, the audio pause, the pointer lock and
// the controller notices.
//
// Invariants:
// - The clock accumulator stays within 0..0x1ffff (0x20000 while the current
//   frame rate is 60), so one update runs at most one console frame at 30
//   frames a second and two at 60; it never goes negative, also when the
//   engine clock runs backwards.
// - The time base and the previous time are 64-bit: the 72,000,000 ms offset
//   cannot overflow however long the engine has run. The elapsed time is
//   clamped to +-32,000 ms before it is scaled, so step x rate stays within
//   32 bits (at most 2,097,152 x 60).
// - The engine's audio-silence flag, which the audio thread reads, is an
//   atomic word; this hook writes it once per update.
// - A pending machine command is carried out, and cleared, before the clock
//   of the update that finds it; the command a run or a suspend requests is
//   carried out by the same call.
// - A reboot clears exactly the cart-state group of pstate; folders, pods,
//   bitmaps and the exec flag stay.
#pragma once
#include <cstdint>

// The update hook's work, once per engine pass.
void vorn5_update();
// Carries out the pending machine command: 1 runs the working cart, 2
// suspends the running program, 3 reboots; each re-reads the command.
void process_command();
// The state right after start-up, and the boot sequence started. 0.
int reboot_machine();
// One console frame of the running pass, by machine mode.
void run_console_frame();
// The clock of one update: the accumulator after elapsed time at the rate.
void advance_clock();
// The skip rule of a running pass (before its frames).
void apply_skip_rule();
// The draw-skip limit for a sleep of ms milliseconds per pass.
int32_t skip_limit(int32_t sleep_ms);
// 1 while the cart asks for the pointer lock (0x5f2d bits 0 and 2), runs,
// and the menu is closed.
int should_be_pointer_locked();
// The audio-silence counter of this update (only while a cart runs).
void determine_audio_pause_state();
// Makes the 16 code tabs with the character cell and tab width start-up
// gives them (tab 0 current).
void create_code_tabs();

// Clock state (tests read and set it).
extern int64_t update_previous_time;
extern int32_t update_skipped_run;
extern int32_t update_frame_parity;
// Console frames run by the update since start-up.
extern int64_t update_frames_run;
