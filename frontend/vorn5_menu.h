// The pause menu: its item table, the main and options lists, the buttons
// that drive it, its drawing, and the controls picture.
//
// Menu states (app.menu_state): 0 closed, 1 main list, 2 key configuration,
// 3 controls picture, 4 options.
#pragma once
#include <cstdint>

struct cbitmap;

// Action codes of the menu items; cart items are 256 + slot (257..261).
enum : int32_t {
  VORN5_MENU_CONTINUE = 0,
  VORN5_MENU_RESET = 1,
  VORN5_MENU_FAVOURITE = 2,
  VORN5_MENU_SUSPEND = 3,
  VORN5_MENU_STOP = 4,
  VORN5_MENU_GO_BACK = 5,
  VORN5_MENU_QUIT = 6,
  VORN5_MENU_UPDATE_CART = 7,
  VORN5_MENU_OPTIONS = 8,
  VORN5_MENU_SOUND = 9,
  VORN5_MENU_FULLSCREEN = 10,
  VORN5_MENU_BACK = 11,
  VORN5_MENU_KEYCONFIG = 12,
  VORN5_MENU_CONTROLS = 13,
  VORN5_MENU_VOLUME = 19,
  VORN5_MENU_CART_ITEM = 256,
};

// Opens the menu on player 0's pause button while a program runs (RAM
// 0x5f30 = 1 swallows one press), or with the update-cart prompt.
void update_paused_menu();
// Rebuilds the item table for the current state.
void build_paused_menu();
// Appends an item: at most 16 characters of label (null: empty), the action.
// Past the 16th item nothing is added.
void add_paused_menu_item(const char *label, int32_t action);
// Stores the state; closing an open menu empties the typed-key queue.
void set_paused_menu_state(int32_t state);
// The menu's buttons (player 0): cursor, left and right, O, X and pause.
void process_paused_keypresses();
// Draws the open menu (states 1, 4), the controls picture (3) or the key
// configuration (2) onto the page.
void draw_paused_menu(cbitmap *page);
void draw_paused_controls_menu(cbitmap *page);
// One button icon (0..6) of a player at (x, y); other buttons draw nothing.
void draw_controls_button(cbitmap *page, int button, int player, int x, int y);
// Opens the menu once the pause button has been held for a while (nothing
// calls it in the player).
void update_emergency_paused_menu();
// The controls picture's key label n (0..3) for the current bindings, at
// most 7 characters plus the terminator.
void vorn5_controls_label(int n, char out[8]);
