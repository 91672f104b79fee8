// The system commands that carts can call (their script functions are
// declared with the other front-end operations in vorn5_frontend.h): folder
// navigation and listing, saving, information, reset, run, reboot and
// shut-down, the key configuration screen, the installers of the demo and
// preloaded carts, and the commands that only refuse.
#pragma once
#include <cstdint>

enum : int32_t {
  VORN5_DEMO_CARTS = 12,
  VORN5_PRELOADED_CARTS = 7,     // entries 1..7 of the preloaded lists
  VORN5_DEMO_POD_ITEM = 3,       // of the data container
  VORN5_PRELOADED_POD_ITEM = 6,
  VORN5_COMMAND_ARG_MAX = 511,   // longer arguments are refused
  VORN5_LISTING_PAGE = 17,
};

// File names of the demo carts, written to the root folder's demos/.
extern const char *const demo_fn[VORN5_DEMO_CARTS];
// The preloaded carts: listing id, title and file name (entry 0 empty).
extern const char *const forumc_zid[VORN5_PRELOADED_CARTS + 1];
extern const char *const game_name[VORN5_PRELOADED_CARTS + 1];
extern const char *const game_fn[VORN5_PRELOADED_CARTS + 1];

// The guard of most system commands: 1 in exec mode or while no cart
// program runs.
int vorn5_system_guard();

// The 128 bytes reset writes to 0x5f00-0x5f7f.
extern const uint8_t vorn5_default_draw_state[128];

// The installers (the commands without their guard).
void install_demo_carts();
void install_preloaded_forum_carts();
