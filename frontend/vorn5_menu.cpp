// The pause menu and the controls picture.
//
// Invariants:
// - app.menu_item_count stays within 0..16 and every item's label is at most
//   16 characters followed by zero bytes, whatever the cart's labels hold.
// - While the menu is open with items, app.menu_cursor stays within
//   0..count - 1 after every button step.
// - Closing an open menu (set_paused_menu_state(0)) empties the typed-key
//   queue, so keys typed into the menu never reach the cart.
// - Resource pictures are looked up by item and type; a missing one is not
//   drawn (start-up refuses a container without them).
#include "vorn5_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_display.h"
#include "vorn5_gfx.h"
#include "vorn5_keyconfig.h"
#include "vorn5_machine.h"
#include "vorn5_message.h"
#include "vorn5_memory.h"
#include "vorn5_run_chain.h"
#include "vorn5_runtime.h"
#include "wexo.h"

namespace {

constexpr int kLabelMax = 16;
constexpr int kEscape = 41;

cbitmap *resource(int item) {
  return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
}

void draw_resource(cbitmap *page, int item, int x, int y) {
  cbitmap *b = resource(item);
  if (b && page) wexo_draw_sprite(b, page, 0, 0, x, y, b->width, b->height);
}

void text(cbitmap *page, const char *s, int x, int y, int colour) {
  if (page) wexo_draw_text_ex(page, s, pstate.font_pod, x, y, WEXO_TEXT_ONE_COLOUR, uint32_t(colour));
}

void block_escape() { block_wexokey[kEscape] = 1; }

// The state goes first because build_paused_menu chooses its list from app.menu_state.
void open_main_list() {
  set_paused_menu_state(1);
  build_paused_menu();
  app.menu_cursor = 0;
}

// Releases player 0's buttons first..last and keeps them blocked until let go.
void release_buttons(int first, int last) {
  vorn5_cart_state &cs = pstate.cart_state;
  for (int b = first; b <= last; b++) {
    cs.button_state.btn_current[0][b] = 0;
    cs.button_state.btn_blocked[0][b] = 1;
  }
}

// Records how a cart's item was chosen: 1 for left, 2 for right, 'p' for a button. Action 259, for
// example, sets menu_selected[3]. Every choice closes the menu.
void choose_cart_item(int32_t action, int selection) {
  const int slot = action - VORN5_MENU_CART_ITEM;
  if (slot >= 1 && slot <= 5) pstate.cart_state.menu_selected[slot] = int8_t(selection);
  app.menu_item_chosen = 1;
  set_paused_menu_state(0);
}

// Carries out a built-in item. Cases that switch to another list or screen set the state before
// rebuilding the item table, since the table depends on it; cases that end the menu go through
// set_paused_menu_state(0) so that the typed keys are dropped.
void run_action(int32_t action) {
  vorn5_cart_state &cs = pstate.cart_state;
  switch (action) {
    case VORN5_MENU_CONTINUE: set_paused_menu_state(0); break;
    case VORN5_MENU_RESET:
      set_paused_menu_state(0);
      pstate.reset_glitch_counter = 1;
      break;
    case VORN5_MENU_FAVOURITE: break;  // the cart browser's favourites: not in the player
    case VORN5_MENU_SUSPEND:
      cs.pending_command = 2;
      set_paused_menu_state(0);
      break;
    case VORN5_MENU_STOP:
      set_paused_menu_state(0);
      suspend_program();
      pstate.overlay = 0;
      cs.machine_mode = 0;
      cs.draw_state.pen_col = 6;
      break;
    case VORN5_MENU_GO_BACK: follow_current_breadcrumb(); break;
    case VORN5_MENU_QUIT: wexo_quit = 1; break;
    case VORN5_MENU_OPTIONS:
      set_paused_menu_state(4);
      build_paused_menu();
      app.menu_cursor = 0;
      break;
    // No rebuild is needed here, because toggle_mute rebuilds the table itself and so refreshes
    // the "sound" label.
    case VORN5_MENU_SOUND: toggle_mute(); break;
    case VORN5_MENU_FULLSCREEN:
      wexo_toggle_fullscreen();
      build_paused_menu();
      break;
    case VORN5_MENU_BACK: open_main_list(); break;
    case VORN5_MENU_KEYCONFIG:
      // Must run before the screen is used: it rewinds to the first binding and takes the copy
      // that cancelling restores. The rebuild below then leaves the table empty, as state 2 has no
      // items, so the player's buttons cannot choose a menu item while keys are being captured.
      keyconfig_init();
      set_paused_menu_state(2);
      build_paused_menu();
      break;
    case VORN5_MENU_CONTROLS:
      set_paused_menu_state(3);
      build_paused_menu();
      break;
    default: break;  // "update cart" and the volume bar do nothing here
  }
}

// The volume bar's text: "volume: " and eight cells.
void volume_bar(char out[kLabelMax + 1]) {
  std::memcpy(out, "volume: ", 8);
  const int32_t volume = app.console_volume;
  // Muting changes the character of the filled cells but not their number, so the bar still shows
  // the level that unmuting brings back.
  const char on = cconfig.sound_volume <= 0 ? char(18) : char(16);
  // Cell i fills once the volume reaches 32 * (i + 1). At 96, cells 0 to 2 fill; at 256 all eight
  // do; at 8 none does.
  for (int i = 0; i < 8; i++) out[8 + i] = volume <= 32 * i + 31 ? '-' : on;
  out[kLabelMax] = '\0';
}

}  // namespace

void add_paused_menu_item(const char *label, int32_t action) {
  if (app.menu_item_count < 0 || app.menu_item_count >= VORN5_MENU_ITEMS) return;
  vorn5_menu_item &item = app.menu_items[app.menu_item_count++];
  // The slot may hold an older, longer label. Clearing it first leaves zero bytes after the copied
  // characters, which end the string when the label is drawn.
  item = vorn5_menu_item{};
  if (label) {
    size_t n = 0;
    while (n < kLabelMax && label[n]) n++;
    std::memcpy(item.label, label, n);
  }
  item.action = action;
}

void set_paused_menu_state(int32_t state) {
  // Only the step from open to closed empties the queue. Storing 0 again while closed must not
  // discard characters the cart has yet to read.
  if (state == 0 && app.menu_state != 0) pstate.key_count = 0;
  app.menu_state = state;
}

void build_paused_menu() {
  // The cursor is left alone, so a rebuild after a volume or sound change keeps the selection.
  // Code that switches to another list resets app.menu_cursor itself.
  app.menu_item_count = 0;
  const int32_t state = app.menu_state;
  // A closed menu gets the main list too, as the volume and mute keys rebuild the table at any
  // time. States 2 and 3 match neither branch and end with no items.
  if (state == 0 || state == 1) {
    add_paused_menu_item("continue", VORN5_MENU_CONTINUE);
    for (int slot = 1; slot <= 5; slot++) {
      // The labels are 64 bytes each; one without an end is read only that far.
      char label[sizeof pstate.cart_state.menu_labels[0] + 1];
      std::memcpy(label, pstate.cart_state.menu_labels[slot], sizeof pstate.cart_state.menu_labels[0]);
      label[sizeof label - 1] = '\0';
      // Empty slots are skipped, so an item's place in the table does not tell its slot. The
      // action carries it: with only slot 4 labelled, the item is second in the table and its
      // action is 260.
      if (label[0]) add_paused_menu_item(label, VORN5_MENU_CART_ITEM + slot);
    }
    add_paused_menu_item("options", VORN5_MENU_OPTIONS);
    add_paused_menu_item("reset cart", VORN5_MENU_RESET);
    const char *chain = get_run_chain_label();
    if (chain && chain[0]) add_paused_menu_item(chain, VORN5_MENU_GO_BACK);
    add_paused_menu_item("quit", VORN5_MENU_QUIT);
    if (app.run_flag) add_paused_menu_item("shutdown", VORN5_MENU_QUIT);
  } else if (state == 4) {
    add_paused_menu_item(cconfig.sound_volume != 0 ? "sound:on" : "sound:off", VORN5_MENU_SOUND);
    char bar[kLabelMax + 1];
    volume_bar(bar);
    add_paused_menu_item(bar, VORN5_MENU_VOLUME);
    add_paused_menu_item(wexo_get_windowed() == 0 ? "fullscreen:on" : "fullscreen:off", VORN5_MENU_FULLSCREEN);
    add_paused_menu_item("controls", VORN5_MENU_CONTROLS);
    add_paused_menu_item("back", VORN5_MENU_BACK);
  }
}

void update_paused_menu() {
  if (app.update_cart_flag) {
    // The request is used up at once, so the prompt opens a single time for each setting of the
    // flag.
    app.update_cart_flag = 0;
    set_paused_menu_state(1);
    // The prompt fills the table by hand in state 1. Calling build_paused_menu here would replace
    // both items with the main list.
    app.menu_item_count = 0;
    // This must stay the first item: draw_paused_menu recognises the prompt by the action of item
    // 0.
    add_paused_menu_item("update cart", VORN5_MENU_UPDATE_CART);
    add_paused_menu_item("skip", VORN5_MENU_CONTINUE);
    app.menu_cursor = 0;
    block_escape();
    block_buttons();
  }
  if (pstate.cart_state.button_state.btn_current[0][6] && vorn5_program_runs() && app.menu_state == 0) {
    vorn5_cart_state &cs = pstate.cart_state;
    // The cart's 1 is cleared as it is used, so the next press opens the menu unless the cart
    // writes it again.
    if (vorn5_peek(&pstate, cs.machine_cart, 0x5f30) == 1)
      vorn5_poke(&pstate, cs.machine_cart, 0x5f30, 0);
    else
      open_main_list();
    block_escape();
    // Button 6 opens the menu and also chooses the selected item. Without the block, the opening
    // press could choose "continue" and close the menu again.
    block_buttons();
  }
}

void process_paused_keypresses() {
  const int n = app.menu_item_count;
  if (button_pressed(2, 0)) app.menu_cursor--;
  if (button_pressed(3, 0)) app.menu_cursor++;
  // The remainder of a negative number is negative, so n is added before the second one. With five
  // items, -1 becomes 4 and 5 becomes 0. The test for n avoids a division by zero.
  if (n > 0) app.menu_cursor = ((app.menu_cursor % n) + n) % n;
  const bool has_item = n > 0 && app.menu_cursor >= 0 && app.menu_cursor < n;
  // The action is read once, before anything below can rebuild the table; -1 stands for no item
  // and matches no action.
  const int32_t action = has_item ? app.menu_items[app.menu_cursor].action : -1;

  const int left = button_pressed(0, 0), right = button_pressed(1, 0);
  if ((left || right) && action >= VORN5_MENU_CART_ITEM) {
    choose_cart_item(action, left ? 1 : 2);
    release_buttons(0, 1);
  } else if ((left || right) && action == VORN5_MENU_VOLUME) {
    // The lower bound is 8, not 0, so the bar cannot mute the sound: from 32, left gives 8, and
    // right from there gives 40. Storing the result in cconfig.sound_volume also ends a mute.
    const int32_t v = std::clamp(app.console_volume + (left ? -32 : 32), 8, 256);
    app.console_volume = v;
    cconfig.sound_volume = v;
    release_buttons(0, 1);
    build_paused_menu();
  }

  if (has_item && (button_pressed(4, 0) || button_pressed(5, 0) || button_pressed(6, 0))) {
    // The buttons are cleared before the action runs, so the same press is not seen again by the
    // list or screen the action opens.
    release_buttons(4, 6);
    if (action >= VORN5_MENU_CART_ITEM)
      choose_cart_item(action, 'p');
    else
      run_action(action);
  }

  // Covers every way the menu closes in this step, so a button still held from choosing does not
  // act in the cart.
  if (app.menu_state == 0 && !wexo_state.paused) block_buttons();
}

void draw_paused_menu(cbitmap *page) {
  if (!page) return;
  const int32_t state = app.menu_state;
  if (state == 3) {
    draw_paused_controls_menu(page);
    return;
  }
  if (state == 2) {
    keyconfig_draw(page);
    return;
  }
  const int n = std::clamp<int>(app.menu_item_count, 0, VORN5_MENU_ITEMS);
  // Half the box's height: the frame is 8 * n + 8 rows high around the middle of the page. Four
  // items give h = 20 and rows 44 to 83, with the first label at row 50. The update prompt moves
  // it all down by 22 to make room for its notice.
  const int h = 4 * n + 4;
  const int s = (n > 0 && app.menu_items[0].action == VORN5_MENU_UPDATE_CART) ? 22 : 0;
  draw_tinted_rect_adaptive(page, 23, s - h + 63, 104, s + h + 64, 1);
  wexo_rect(page, 24, s - h + 64, 103, s + h + 63, 7);
  if (s) {
    draw_tinted_rect_adaptive(page, 10, 25, 118, 55, 1);
    wexo_rect(page, 11, 26, 117, 54, 7);
    text(page, "a new version of this", 22, 34, 7);
    text(page, "cartridge is available", 20, 42, 7);
    // Multiplied as unsigned, so a large clock value wraps instead of overflowing.
    const int32_t t = int32_t(uint32_t(wexo_get_time()) * 50u);
    auto swing = [](int32_t angle) {
      const int32_t c = fcos(angle);
      // The result is never negative: values below -1999 are cut to 0 and those up to 1999 divide
      // to 0. The two pictures therefore only move outwards from their resting places.
      return c < -1999 ? 0 : c / 2000;
    };
    const int g = swing(t), g2 = swing(int32_t(uint32_t(t) + 0x8000u));
    // The distance also picks the frame, a new one every 4 pixels: g = 12 gives item 215. The
    // double remainder keeps the index within 212..221.
    draw_resource(page, 212 + ((g / 4) % 10 + 10) % 10, 63 + g, 59);
    draw_resource(page, 212 + ((g2 / 4) % 10 + 10) % 10, 56 - g2, 59);
  }
  for (int i = 0; i < n; i++) {
    const int y = s - h + 70 + 8 * i;
    const bool selected = i == app.menu_cursor;
    text(page, app.menu_items[i].label, selected ? 35 : 34, y, 7);
    if (selected) draw_resource(page, 245, 25, y - 1);
    if (app.menu_items[i].action == VORN5_MENU_FAVOURITE) {
      cbitmap *mark = resource(188);
      // Nothing in the player marks a cart as a favourite: the marker shows
      // in colour 13.
      if (mark) wexo_draw_sprite_col(mark, page, 0, 0, 74, y - 1, mark->width, mark->height, 13, 0);
    }
  }
}

void vorn5_controls_label(int n, char out[8]) {
  static const char *const defaults[4] = {"cursors", "z x/c v", "s f e d", "tab q w"};
  n = std::clamp(n, 0, 3);
  // All four defaults are seven characters long, which fills the buffer together with the
  // terminator.
  std::snprintf(out, 8, "%s", defaults[n]);
  const int32_t *k = app.button_keys;
  const int first = n == 0 ? 0 : n == 1 ? 4 : n == 2 ? 6 : 10;  // player 1 from entry 6
  const int count = (n == 0 || n == 2) ? 4 : 2;
  bool any = false;
  for (int i = 0; i < count; i++) any = any || k[first + i] != 0;
  // Only a group with no key bound keeps its default text. Once one key is set, the others in the
  // group show as blanks.
  if (!any) return;
  // These are the scancodes of the arrow keys in the order left, right, up, down, so "cursors"
  // still describes them.
  if (n == 0 && k[0] == 80 && k[1] == 79 && k[2] == 82 && k[3] == 81) return;
  std::memcpy(out, "       ", 8);
  for (int i = 0; i < count; i++) {
    if (k[first + i] == 0) continue;
    const char *name = wexo_get_key_name(std::clamp(k[first + i], 0, 255));
    // Names longer than one character have no room in a single cell and show as glyph 16 instead.
    char c = char(16);
    if (name && name[0] && !name[1]) c = (name[0] >= 'A' && name[0] <= 'Z') ? char(name[0] + 32) : name[0];
    // Keys take the even cells with blanks between them, so four keys end at index 6 and the
    // terminator at 7 stays intact.
    out[2 * i] = c;
  }
}

void draw_controls_button(cbitmap *page, int button, int player, int x, int y) {
  if (!page || button < 0 || button > 6) return;
  const bool held = player_key(button, player) != 0 || player_button(button, player) > 128;
  draw_resource(page, held ? 248 : 247, x, y);
  // Adding 31 moves a letter to its button glyph: 'o' is 111 and gives 142, 'x' is 120 and gives
  // 151, the same codes the key configuration uses in its labels.
  char glyph[2] = {char("lrudoxp"[button] + 31), '\0'};
  text(page, glyph, x, y + (held ? 1 : 0), 7);
}

void draw_paused_controls_menu(cbitmap *page) {
  cbitmap *picture = resource(246);
  if (!page || !picture) return;
  const int hw = picture->width / 2, hh = picture->height / 2;
  draw_tinted_rect_adaptive(page, 63 - hw, 63 - hh, 64 + hw, 64 + hh, 1);
  wexo_rect(page, 64 - hw, 64 - hh, 63 + hw, 63 + hh, 7);
  wexo_draw_sprite(picture, page, 0, 0, 64 - hw, 64 - hh, picture->width, picture->height);
  static const int label_y[4] = {34, 44, 61, 72};
  for (int n = 0; n < 4; n++) {
    char label[8];
    vorn5_controls_label(n, label);
    // The text is centred on column 90 at four pixels a character; seven characters start at 76.
    text(page, label, 90 - 2 * int(std::strlen(label)), label_y[n], 13);
  }
  for (int player = 0; player < 2; player++) {
    const int row0 = (player == 0 ? 78 : 105) - hh, row1 = (player == 0 ? 89 : 116) - hh;
    for (int b = 0; b < 4; b++) draw_controls_button(page, b, player, 82 + 8 * b - hw, row0);
    for (int b = 4; b < 6; b++) draw_controls_button(page, b, player, 82 + 8 * (b - 4) - hw, row1);
  }
  char line[48];
  std::snprintf(line, sizeof line, "%d joysticks detected", wexo_count_joysticks());
  text(page, line, 69 - hw, 144 - hh, 13);
  int mx = 0, my = 0;
  wexo_get_mouse(&mx, &my, nullptr);
  // Drawn last so the pointer lies on top, centred on the mouse position.
  if (cbitmap *pointer = resource(89))
    wexo_draw_sprite(pointer, page, 0, 0, mx - pointer->width / 2, my - pointer->height / 2, pointer->width,
                     pointer->height);
}

void update_emergency_paused_menu() {
  const bool down = player_key(6, 0) != 0 || player_button(6, 0) > 128;
  const int32_t now = wexo_get_time();
  if (!down) {
    // Refreshed on every call with the button up, so the difference below measures how long it has
    // been down.
    app.menu_release_ms = now;
    app.menu_held_frames = 0;
    return;
  }
  // Both tests must pass: a slow frame alone cannot turn a tap into a long press, and fast frames
  // alone cannot shorten the wait. The count rises after the test, so the sixth call with the
  // button down is the earliest that can open the menu. The unsigned subtraction survives a wrap
  // of the clock.
  const bool long_held = app.menu_held_frames >= 5 && int32_t(uint32_t(now) - uint32_t(app.menu_release_ms)) > 500;
  if (app.menu_held_frames < 0x7fffffff) app.menu_held_frames++;
  if (long_held && app.menu_state == 0) {
    open_main_list();
    block_buttons();
    block_escape();
  }
}
