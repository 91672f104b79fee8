// Cart browser screen: moving between the eight lists and along a list, the
// cart menu with its three levels, acting on the selected item (folders,
// local carts, cached or downloaded online carts, list pages, the search),
// the search text entry by keyboard and letter wheel, the kiosk exit menu,
// and the text shown on leaving the browser for the command prompt.
//
// The player shows no browser: browse_update and browse_draw do nothing,
// and nothing calls browse_controls or browse_keypress. Only browse_enter
// runs, when kiosk mode boots into the browser.
//
// Invariants:
// - after every call of browse_controls, browse_keypress or an action, the
//   cursor of every list lies in 0..count-1 (0 for an empty list);
// - cart_menu is 0, 1, 4 or 5; cart_menu_index lies in 0..cart_menu_items-1
//   while a level is open; browse_exit_menu_item lies in 0..2;
// - a search text stays within 63 characters (typing within 22, the cursor
//   keys within 21), and the search cursor within 0..its length;
// - nothing from a list item, a favourite or typed text reaches a path, a
//   request or a program except by these rules: a folder is entered and a
//   local cart loaded only when its lexically resolved path lies inside the
//   resolved root cart folder (whole components); a listing id is used in a
//   request, a cache path or a web address only when it is made of letters,
//   digits, '_' and '-'; a search text enters a query with letters, digits,
//   ' ', '-', '_' and ':' only; with no service address nothing is asked
//   or opened.
#pragma once
#include <cstdint>

struct browse_list_record;

enum : int32_t {
  CART_MENU_MAX = 16,
  CART_MENU_LABEL = 64,
  SEARCH_TYPE_LIMIT = 22,   // typed characters
  SEARCH_CURSOR_LIMIT = 21, // the cursor keys append spaces up to this length
};

struct cart_menu_entry {
  int32_t action;
  char label[CART_MENU_LABEL];
};

// The open cart-menu level (0 closed, 1 cart menu, 4 cart options, 5 system
// options), its entries and the selected one.
extern int32_t cart_menu;
extern cart_menu_entry cart_menu_item[CART_MENU_MAX];
extern int32_t cart_menu_items;
extern int32_t cart_menu_index;
// The band the menu is drawn in and its animation value (the list drawing
// that sets them is not in the player: they stay 0).
extern int32_t cart_menu_y0, cart_menu_y1, cart_menu_tt;
// The kiosk exit menu: open flag and the selected item (0 quit, 1 prompt, 2 back).
extern int32_t browse_exit_menu;
extern int32_t browse_exit_menu_item;

// Prepares the browser each time it is shown: the local folder read again
// into list 0 (the lists built first when nothing built them), cursors
// clamped, favourite marks set, the exit menu closed.
void browse_enter();
// The per-frame hooks of the browser: empty in the player.
void browse_update();
void browse_draw();
// Button handling of one frame (player 0), first match wins: exit menu,
// running download, text entry (controller buttons only), cart menu, list.
void browse_controls();
// One typed character; -1 for a key press without a character (the keys
// are then read from their states: a new press or repeat pulse counts).
void browse_keypress(int character);
// Acts on the selected item of the current list.
void action_current_browse_item();

void generate_cart_menu(int level);
void cart_menu_pop();
void process_cart_menu_action(int action);
// Draws the open cart menu into the console screen inside its band (only
// while cart_menu_tt and cart_menu_y1 are non-zero).
void draw_cart_menu();

// Starts the search of the current list with its search text.
void initiate_search();
// The current list's text entry state (0 none, 1 opened, 2 typing, 3 wheel).
int browse_entering_text();
void browse_cancel_text_entry();
void move_search_cursor(int step);
void spin_letter_wheel(int step);
void validate_current_list();
// One step of the list's scroll animation (16.16, 7 units a row).
void update_list_y(browse_list_record *list);
int reset_browse_animation();
// The prompt screen shown on leaving the browser.
void print_browse_exit_message();
