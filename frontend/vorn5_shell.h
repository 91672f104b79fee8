// The application shell's hooks (wexo_main_init, wexo_main_update,
// wexo_main_draw, wexo_main_exit; declared by the engine) and the process's
// exit status. Linked only into the player and its in-process harness.
#pragma once

// 1 when an exec-mode cart ended in an error report, else 0.
int vorn5_exit_status();
// Frees every record start-up made (pods, carts, bitmaps, code tabs), for a
// second start in the same process (the in-process test harness); the
// player itself keeps them until it ends.
void vorn5_release_start_up_records();
