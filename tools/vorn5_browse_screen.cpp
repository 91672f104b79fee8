// Cart browser screen (see the header for the invariants).
#include "vorn5_browse_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn5_app.h"
#include "vorn5_browse.h"
#include "vorn5_buttons.h"
#include "vorn5_cart.h"
#include "vorn5_download.h"
#include "vorn5_forum_cache.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "platform/wexo_events.h"
#include "platform/wexo_video.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_sprite.h"
#include "wexo_system.h"
#include "wexo_text.h"

int32_t cart_menu = 0;
cart_menu_entry cart_menu_item[CART_MENU_MAX];
int32_t cart_menu_items = 0;
int32_t cart_menu_index = 0;
int32_t cart_menu_y0 = 0, cart_menu_y1 = 0, cart_menu_tt = 0;
int32_t browse_exit_menu = 0;
int32_t browse_exit_menu_item = 0;

namespace {

// Scancodes of the keys the browser reads by state.
enum : int {
  kKeyF = 9,
  kKeyHome = 74,
  kKeyPageUp = 75,
  kKeyDelete = 76,
  kKeyEnd = 77,
  kKeyPageDown = 78,
  kKeyRight = 79,
  kKeyLeft = 80,
  kKeyDown = 81,
  kKeyUp = 82,
};
// Typed characters, compared with the argument of browse_keypress, while the scancodes above are
// looked up in the key state. Both 8 and 127 act as backspace in the search text; the Delete key
// is recognised by its scancode.
enum : int { kEscape = 27, kEnter = 13, kBackspace = 8, kDel = 127 };

// The index in this string is the wheel position: the space is 0, 'a' is 1 and '9' is 36.
// spin_letter_wheel turns past both ends, so '9' and the space are neighbours.
constexpr char kWheel[] = " abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kWheelSize = int(sizeof kWheel) - 1;  // 37
constexpr int kSearchRoom = int(sizeof(browse_list_record::search)) - 1;  // 63

// Actions of the cart menu.
enum : int {
  kRunCart = 1,
  kFavourite = 3,
  kCartOptions = 4,
  kSystemOptions = 5,
  kBack = 6,
  kEditCart = 16,
  kRedownload = 17,
  kOpenThread = 18,
  kCartsByAuthor = 19,
  kSimilarCarts = 20,
  kSearchThread = 21,
  kSoundToggle = 32,
  kFullscreen = 33,
  kShutdown = 34,
};

// Null before the lists are built and for an index outside them, so callers test the result
// instead of checking list_index themselves.
browse_list_record *current_list() {
  if (!browse_lists || list_index < 0 || list_index >= browse_lists) return nullptr;
  return &browse_list[list_index];
}

browse_item *selected_item() {
  browse_list_record *list = current_list();
  return get_browse_item(list, list ? list->cursor : 0);
}

// The upper bound is applied first: for an empty list it gives -1, which the second test lifts to
// 0. In the other order an empty list would keep -1.
void clamp_cursor(browse_list_record *list) {
  if (!list) return;
  if (list->cursor > list->count - 1) list->cursor = list->count - 1;
  if (list->cursor < 0) list->cursor = 0;
}

bool key_pressed(int scancode) { return wexo_get_key_state(scancode) == 3; }

// A key that is not one of player 0's configured button keys.
bool free_key_pressed(int scancode) { return !is_key_bound(scancode) && key_pressed(scancode); }

bool any_button_pressed(int first, int last) {
  for (int b = first; b <= last; b++)
    if (button_pressed(b, 0)) return true;
  return false;
}

void discard_typed_keys() { wexokey_buffer_pos = 0; }

// Leaves the browser for the command prompt.
void leave_for_prompt() {
  pstate.overlay = 0;
  update_window_title();
  reset_runtime_state();
}

// The lexical resolution of a path with exactly one '/' at its end; false
// when it does not fit.
bool resolve_with_slash(const char *path, std::string *out) {
  // All trailing slashes are stripped and one is put back, so "a/b" and "a/b/" give the same text,
  // and a lone "/" survives by way of the empty string. A failed resolution leaves *out unchanged.
  char resolved[WEXO_PATH_SIZE];
  if (wexo_resolve_filename(path, resolved) != 0) return false;
  *out = resolved;
  while (!out->empty() && out->back() == '/') out->pop_back();
  *out += '/';
  return true;
}

// Whether the path, lexically resolved, lies inside the resolved root cart
// folder: both end in '/' for the test, so "root2/" is not inside "root/".
// resolved gets the path without the '/', folder what follows the root
// (empty at the root itself, else ending in '/').
bool inside_root(const std::string &path, std::string *resolved, std::string *folder) {
  std::string root;
  if (!resolve_with_slash(pstate.root_folder, &root) || !resolve_with_slash(path.c_str(), resolved)) return false;
  // With the root "/c/", the path "/c/games/x" becomes "/c/games/x/", matches in its first three
  // characters and gives the folder "games/x/".
  if (resolved->compare(0, root.size(), root) != 0) return false;
  *folder = resolved->substr(root.size());
  // The slash served the comparison; load_local_cart passes this path on as a file name, so it has
  // to go again.
  resolved->pop_back();
  return true;
}

// Characters a search text may carry into a request.
bool query_char(char c) {
  // '&', '=' and '%' are left out, so typed text cannot add a field to the query string. ':' must
  // stay, because the "by:", "similar:" and "thread:" searches of the cart menu depend on it.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '_' || c == ':';
}

std::string appdata(const char *name) {
  char out[WEXO_PATH_SIZE];
  // A null name, an empty name and a failed prefix all give the empty string, so callers have one
  // case to test before they use the path.
  if (!name || !name[0] || wexo_prefix_with_appdata_path(name, out) != 0) return std::string();
  return out;
}

void add_menu_entry(const char *label, int action) {
  // Entries beyond the sixteenth are dropped silently, which keeps cart_menu_items a valid bound
  // for the loops and the index arithmetic over cart_menu_item.
  if (cart_menu_items >= CART_MENU_MAX) return;
  cart_menu_entry &e = cart_menu_item[cart_menu_items++];
  e.action = action;
  browse_copy_text(e.label, label, sizeof e.label);
}

// ------------------------------------------------------------ items

void enter_folder(browse_list_record *list, const browse_item *item) {
  std::string root, resolved, folder;
  if (!resolve_with_slash(pstate.root_folder, &root)) return;
  // The new folder comes from the resolved path, not from appending the title to current_folder,
  // so the stored value is already resolved and ends in '/' or is empty. That form is what the
  // next call joins the next title to.
  if (!inside_root(root + pstate.current_folder + item->title + "/", &resolved, &folder)) return;
  // A folder that does not fit is refused before anything changes, since a cut path would name a
  // different folder.
  if (folder.size() >= sizeof pstate.current_folder) return;
  browse_copy_text(pstate.current_folder, folder.c_str(), sizeof pstate.current_folder);
  clear_browse_list(list);
  populate_browse_list_from_directory(list, pstate.current_folder);
  // The cursor goes to the first row after the header rows. When the folder holds nothing else
  // this equals count, one past the end, and clamp_cursor brings it back to the last row.
  list->cursor = std::min(list->count, list->header_rows);
  clamp_cursor(list);
  list->scroll = 0;
}

void load_local_cart() {
  std::string resolved, folder;
  if (!running_item.file[0] || !inside_root(std::string(pstate.root_folder) + running_item.file, &resolved, &folder) ||
      load_working_cart(resolved.c_str()) != 0)
    show_message("could not load", 1500);
}

// The silent request of a cached cart's info file, for the update check.
void request_cart_info(const char *zid) {
  // Without a valid id or a service address the request is skipped quietly; the cart itself is
  // already loaded by then, so nothing is lost but the update check.
  if (!vorn5_is_safe_id(zid) || !app.service_address[0]) return;
  const std::string destination = appdata(get_forum_cart_filename_nfo(zid));
  if (destination.empty()) return;
  char url[VORN5_NAME_BYTES];
  const int n = std::snprintf(url, sizeof url, "%s/forum/list_carts.php?nfo=1&version=%s%c&zid=%s",
                              app.service_address, VORN5_SERVICE_VERSION, get_platform_char(),
                              strip_zid_version(zid));
  // snprintf returns the length the full text needs, so a result of sizeof url or more means the
  // address was cut. It is dropped instead of being requested in part.
  if (n < 0 || size_t(n) >= sizeof url) return;
  download_file_silently(url, destination.c_str());
}

void load_online_cart() {
  const char *zid = running_item.zid;
  const std::string cache = appdata(get_forum_cart_filename(zid));
  // The cache is tried first, and a missing path and a failed load both lead to the download. The
  // update check below is reached only with a cart loaded from the cache.
  if (cache.empty() || load_working_cart(cache.c_str()) != 0) {
    download_forum_cart(zid);
    return;
  }
  if (app.check_for_cart_updates) request_cart_info(zid);
}

// The cart's thread page in the desktop's web browser.
void open_thread_page() {
  const char *zid = selected_item()->zid;
  if (!vorn5_is_safe_id(zid) || !app.service_address[0]) return;
  char url[VORN5_NAME_BYTES];
  const int n = std::snprintf(url, sizeof url, "%s/forum/?pid=%s", app.service_address, zid);
  if (n < 0 || size_t(n) >= sizeof url) return;
  wexo_launch_html(url);
}

// Actions 19-21: a search on list 7 for the text.
void search_for(const char *text) {
  // The list is switched before the text is stored, because initiate_search works on the current
  // list. Callers build the text from the selected item beforehand, as selected_item would look in
  // the search list from here on.
  list_index = BROWSE_LIST_SEARCH;
  browse_list_record *list = current_list();
  if (list) {
    browse_copy_text(list->search, text, sizeof list->search);
    list->search_cursor = int(std::strlen(list->search));
    update_list_favourites(list);
    clamp_cursor(list);
    initiate_search();
  }
  // Runs even when the search list does not exist. The entries that lead here are all on level 1,
  // so this closes the menu.
  cart_menu_pop();
}

// Actions 20 and 21: the selected cart's zid without its revision, when it
// passes the id rule.
void search_by_zid(const char *prefix) {
  const char *zid = selected_item()->zid;
  if (!vorn5_is_safe_id(zid)) {
    cart_menu_pop();
    return;
  }
  search_for((std::string(prefix) + strip_zid_version(zid)).c_str());
}

// ------------------------------------------------------------ input

// Exit menu open: wrap-around over its three items; 4, 5 or 6 chooses.
void exit_menu_controls() {
  // Adding 2 modulo 3 is one step back without a negative value: 0 becomes 2, and 2 becomes 1.
  if (button_pressed(2, 0)) browse_exit_menu_item = (browse_exit_menu_item + 2) % 3;
  if (button_pressed(3, 0)) browse_exit_menu_item = (browse_exit_menu_item + 1) % 3;
  if (!any_button_pressed(4, 6)) return;
  // Closing comes first and holds for all three choices; item 2 has no branch below because
  // closing is all it does.
  browse_exit_menu = 0;
  if (browse_exit_menu_item == 1) {
    print_browse_exit_message();
    leave_for_prompt();
    // Keys typed in the browser would otherwise still be waiting in the buffer when the prompt
    // starts to read.
    discard_typed_keys();
  } else if (browse_exit_menu_item == 0) {
    wexo_quit = 1;
  }
}

void text_entry_controls(browse_list_record *list) {
  // The _nok queries leave the keyboard out. Its keys reach text_entry_keypress instead, so one
  // key press is not handled twice. Cancelling here keeps the typed text, unlike
  // browse_cancel_text_entry.
  if (button_pressed_nok(6, 0)) {
    list->text_entry = 0;
    show_message("cancelled", 1000);
    return;
  }
  if (button_pressed_nok(4, 0) || button_pressed_nok(5, 0)) {
    initiate_search();
    return;
  }
  if (button_pressed_nok(2, 0)) spin_letter_wheel(-1);
  if (button_pressed_nok(3, 0)) spin_letter_wheel(1);
  if (button_pressed_nok(0, 0)) move_search_cursor(-1);
  if (button_pressed_nok(1, 0)) move_search_cursor(1);
}

void cart_menu_controls() {
  bool pop = button_pressed(0, 0) || button_pressed(1, 0);
  if (button_pressed(2, 0)) cart_menu_index--;
  if (button_pressed(3, 0)) cart_menu_index++;
  // Moving past either end leaves the level, it does not wrap: with four entries, down on index 3
  // gives 4 and pops the menu.
  if (cart_menu_index < 0 || cart_menu_index >= cart_menu_items) pop = true;
  if (pop) cart_menu_pop();
  // The pop may have built another level with a different number of entries, so the index is
  // brought into range after it. Adding the count before the second modulo turns -1 into the last
  // index, and an empty menu gives 0 without a division by zero.
  cart_menu_index = cart_menu_items > 0 ? ((cart_menu_index % cart_menu_items) + cart_menu_items) % cart_menu_items : 0;
  if (cart_menu && any_button_pressed(4, 6)) process_cart_menu_action(cart_menu_item[cart_menu_index].action);
}

void list_controls(browse_list_record *list) {
  const bool up = button_pressed(2, 0), down = button_pressed(3, 0);
  const bool left = button_pressed(0, 0), right = button_pressed(1, 0);
  if (up) list->cursor--;
  if (down) list->cursor++;
  clamp_cursor(list);
  // In this kiosk mode the list is pinned to the favourites, left and right are ignored, and
  // button 6 acts on the item because the cart menu is withheld further down.
  if (app.kiosk[1]) {
    list_index = BROWSE_LIST_FAVOURITES;
  } else if (left || right) {
    // With eight lists, left on list 0 gives (0 + 7) % 8 = 7. The caller has already found a
    // current list, so browse_lists is not zero here.
    if (left) list_index = (list_index + browse_lists - 1) % browse_lists;
    if (right) list_index = (list_index + 1) % browse_lists;
    update_list_favourites(current_list());
  }
  // list_index may have changed above, so the pointer is fetched again and the cursor of the new
  // list is clamped before its item is read.
  list = current_list();
  clamp_cursor(list);
  // On a cart, button 6 opens the menu and the return keeps it from also running the cart. On
  // other kinds of row it falls through and acts like 4 and 5.
  if (button_pressed(6, 0) && selected_item()->kind == BROWSE_KIND_CART && !app.kiosk[1]) {
    generate_cart_menu(1);
    return;
  }
  if (any_button_pressed(4, 6)) action_current_browse_item();
}

void insert_search_char(browse_list_record *list, int c) {
  const int length = int(std::strlen(list->search));
  // A text of 21 characters still takes one more and reaches the typing limit of 22; from 22 on,
  // input is ignored.
  if (length > SEARCH_CURSOR_LIMIT) return;
  const int at = std::clamp(list->search_cursor, 0, length);
  // The count includes the terminator: with "cat" and the cursor at 1, three bytes move right and
  // an 'o' gives "coat".
  std::memmove(list->search + at + 1, list->search + at, size_t(length - at + 1));
  list->search[at] = char(c);
  list->search[SEARCH_TYPE_LIMIT] = '\0';
  list->search_cursor = at + 1;
}

void delete_search_char(browse_list_record *list, bool backspace) {
  if (list->search_cursor <= 0) return;
  // Backspace is a step left followed by the same removal as Delete: in "coat" with the cursor at
  // 2, it drops to 1 and three bytes, terminator included, move left to give "cat".
  if (backspace) list->search_cursor--;
  const int length = int(std::strlen(list->search));
  const int at = list->search_cursor;
  if (at < length) std::memmove(list->search + at, list->search + at + 1, size_t(length - at));
}

void text_entry_keypress(browse_list_record *list, int c) {
  const bool printable = is_input_char(c) && c < 256;
  // State 1 waits to see which input is used. Apart from Enter, the deciding key is not consumed:
  // the first letter is also inserted by the typing branch, and up or down can already turn the
  // wheel below.
  if (list->text_entry == 1) {
    if (c == -1 && (key_pressed(kKeyUp) || key_pressed(kKeyDown)))
      list->text_entry = 3;
    else if (c == kEnter) {
      list->text_entry = 2;
      return;  // a fresh entry does not search for nothing
    } else if (printable)
      list->text_entry = 2;
  }
  if (c == -1) {
    if (key_pressed(kKeyLeft)) move_search_cursor(-1);
    if (key_pressed(kKeyRight)) move_search_cursor(1);
  }
  if (c == kEscape) {
    list->text_entry = 0;
    return;
  }
  if (list->text_entry == 2) {
    if (printable) {
      insert_search_char(list, c);
    } else if (c == kBackspace || c == kDel) {
      delete_search_char(list, true);
    } else if (c == -1 && key_pressed(kKeyDelete)) {
      delete_search_char(list, false);
    } else if (c == kEnter) {
      initiate_search();
    }
  } else if (list->text_entry == 3) {
    if (player_key(2, 0)) spin_letter_wheel(-1);
    if (player_key(3, 0)) spin_letter_wheel(1);
    if (player_key(4, 0) || player_key(5, 0)) {
      initiate_search();
    } else if (player_key(6, 0)) {
      list->text_entry = 0;
      // text_entry is 0 from here on, so button handling returns to the list, where button 6 would
      // open the cart menu. Blocking the button and clearing its current state is there to keep
      // the cancelling press from counting again.
      vorn5_button_state &b = pstate.cart_state.button_state;
      b.btn_blocked[0][6] = 1;
      b.btn_current[0][6] = 0;
      show_message("cancelled", 1000);
    }
  }
}

void cursor_to(browse_list_record *list, int cursor) {
  list->cursor = cursor;
  clamp_cursor(list);
}

void list_keypress(browse_list_record *list, int c) {
  if (c == kEscape) {
    // Escape ends the innermost activity first: a running download, then in kiosk mode the exit
    // menu, then an open cart menu one level at a time, and with nothing open the browser itself.
    if (app.download_state.load() >= 1) {
      cancel_download("download cancelled");
    } else if (app.kiosk[0]) {
      browse_exit_menu = !browse_exit_menu;
      browse_exit_menu_item = 0;
    } else if (cart_menu == 0) {
      leave_for_prompt();
    } else {
      cart_menu_pop();
    }
    return;
  }
  // The exit menu is worked by buttons in exit_menu_controls; without this return the keys would
  // change the list behind it.
  if (browse_exit_menu) return;
  const bool favourites = list_index == BROWSE_LIST_FAVOURITES;
  if (c == 'f' && !favourites && !is_key_bound(kKeyF)) browse_toggle_favourite();
  // In the favourites list the deletion keys take the place of 'f', so the same toggle there works
  // as a removal.
  if (favourites && (c == kBackspace || c == kDel || (c == -1 && free_key_pressed(kKeyDelete))))
    browse_toggle_favourite();
  // The keys below are read from key states, which is meaningful only for a press that carries no
  // character. The list is fetched again because the toggle has run in between.
  list = current_list();
  if (!list || c != -1) return;
  if (free_key_pressed(kKeyPageUp)) cursor_to(list, list->cursor - 6);
  if (free_key_pressed(kKeyPageDown)) cursor_to(list, list->cursor + 6);
  if (free_key_pressed(kKeyHome)) cursor_to(list, 0);
  // An empty list asks for -1 here, and clamp_cursor makes it 0.
  if (free_key_pressed(kKeyEnd)) cursor_to(list, list->count - 1);
}

// ------------------------------------------------------------ drawing

void draw_resource_corner(cbitmap *screen, int item, int x, int y, int size) {
  cbitmap *b = static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
  if (b && screen) wexo_draw_sprite(b, screen, 0, 0, x, y, std::min(size, b->width), std::min(size, b->height));
}

const char *menu_label(const cart_menu_entry &e) {
  // These two labels are worked out at each draw, so they follow the current state; the stored
  // texts "volume" and "fullscreen" are not shown.
  if (e.action == kSoundToggle) return cconfig.sound_volume.load() != 0 ? "sound:on" : "sound:off";
  if (e.action == kFullscreen) return wexo_get_windowed() ? "fullscreen:off" : "fullscreen:on";
  return e.label;
}

}  // namespace

// ------------------------------------------------------------ hooks

void browse_enter() {
  app.resumable = 0;
  // The lists are built once and kept, but the local list is read again on each entry, so changes
  // in the folder show up. current_folder is not reset, so the browser reopens where it was.
  if (!browse_lists) browse_init();
  browse_list_record *local = &browse_list[BROWSE_LIST_LOCAL];
  clear_browse_list(local);
  populate_browse_list_from_directory(local, pstate.current_folder);
  clamp_cursor(local);
  // The current list need not be the local one, so it gets its own clamp before its favourite
  // marks are set.
  validate_current_list();
  update_list_favourites(current_list());
  browse_exit_menu = 0;
}

void browse_update() {}

void browse_draw() {}

void browse_controls() {
  browse_list_record *list = current_list();
  if (!list) return;
  // The order decides who owns the buttons. A running download masks everything but cancelling,
  // and open text entry keeps presses away from a cart menu that may still be open under it.
  if (browse_exit_menu) {
    exit_menu_controls();
  } else if (app.download_state.load() > 0) {
    if (button_pressed(6, 0)) cancel_download("download cancelled");
  } else if (list->text_entry != 0) {
    text_entry_controls(list);
  } else if (cart_menu != 0) {
    cart_menu_controls();
  } else {
    list_controls(list);
  }
  // A handler may have switched lists or changed a row count, so the clamp looks up the current
  // list anew and does not use the local pointer.
  validate_current_list();
}

void browse_keypress(int character) {
  browse_list_record *list = current_list();
  if (!list) return;
  if (list->text_entry != 0)
    text_entry_keypress(list, character);
  else
    list_keypress(list, character);
  validate_current_list();
}

void action_current_browse_item() {
  browse_list_record *list = current_list();
  if (!list) return;
  browse_item *item = get_browse_item(list, list->cursor);
  switch (item->kind) {
    case BROWSE_KIND_FOLDER: enter_folder(list, item); break;
    case BROWSE_KIND_UPDATE: download_list(list->name, list->query, 0); break;
    // The last argument is 0 for a fresh list and count - 2 here: a list of 34 rows passes 32.
    case BROWSE_KIND_LOAD_MORE: download_list(list->name, list->query, list->count - 2); break;
    case BROWSE_KIND_SEARCH:
      list->search[0] = '\0';
      list->text_entry = 1;
      list->search_cursor = 0;
      // Keys typed before the entry opened would otherwise become the first letters of the search.
      discard_typed_keys();
      break;
    case BROWSE_KIND_CART:
      // A copy is taken because the list can be refilled or cleared while the cart is still in
      // use.
      running_item = *item;
      running_item.label = nullptr;  // the label stays with the list item
      if (!running_item.zid[0])
        load_local_cart();
      else
        load_online_cart();
      break;
    default: break;
  }
}

// ------------------------------------------------------------ cart menu

void generate_cart_menu(int level) {
  cart_menu = level;
  cart_menu_items = 0;
  cart_menu_index = 0;
  std::memset(cart_menu_item, 0, sizeof cart_menu_item);
  if (level == 1) {
    const browse_item *item = selected_item();
    add_menu_entry("run cart", kRunCart);
    add_menu_entry("options", kSystemOptions);
    add_menu_entry(list_index == BROWSE_LIST_FAVOURITES ? "remove from favourites" : "favourite", kFavourite);
    // Author, similar carts and thread exist only for carts with a zid, so a local cart gets four
    // entries and an online one eight.
    if (item->kind == BROWSE_KIND_CART && item->zid[0]) {
      char by[BROWSE_TEXT + 16];  // cut to the label by add_menu_entry
      std::snprintf(by, sizeof by, "carts by @%s", item->author);
      add_menu_entry(by, kCartsByAuthor);
      add_menu_entry("similar carts", kSimilarCarts);
      add_menu_entry("search forum thread", kSearchThread);
      add_menu_entry("open thread in browser", kOpenThread);
    }
    add_menu_entry("[back]", kBack);
  } else if (level == 4) {
    add_menu_entry("edit cart", kEditCart);
    add_menu_entry("re-download", kRedownload);
    add_menu_entry("open in browser", kOpenThread);
    add_menu_entry("back", kBack);
  } else if (level == 5) {
    add_menu_entry("volume", kSoundToggle);
    add_menu_entry("fullscreen", kFullscreen);
    add_menu_entry("shutdown vorn-5", kShutdown);
    add_menu_entry("back", kBack);
  } else {
    // An unknown level closes the menu, with the entries already emptied above.
    cart_menu = 0;
  }
}

void cart_menu_pop() {
  // Returning from level 4 or 5 rebuilds level 1, which puts the selection back on its first
  // entry. With the menu closed, nothing happens.
  if (cart_menu == 1)
    cart_menu = 0;
  else if (cart_menu == 4 || cart_menu == 5)
    generate_cart_menu(1);
}

void process_cart_menu_action(int action) {
  switch (action) {
    case kRunCart: action_current_browse_item(); break;
    case kFavourite:
      browse_toggle_favourite();
      // In the favourites list the toggle removes the very item the menu was opened for, so the
      // menu closes; elsewhere it stays open.
      if (list_index == BROWSE_LIST_FAVOURITES) cart_menu = 0;
      break;
    case kCartOptions: generate_cart_menu(4); break;
    case kSystemOptions: generate_cart_menu(5); break;
    case kBack: cart_menu_pop(); break;
    case kEditCart:
      leave_for_prompt();
      set_view(1);
      cart_menu = 0;
      cart_menu_tt = 0;
      break;
    case kOpenThread:
      open_thread_page();
      cart_menu = 0;
      break;
    case kCartsByAuthor: search_for((std::string("by:") + selected_item()->author).c_str()); break;
    case kSimilarCarts: search_by_zid("similar:"); break;
    case kSearchThread: search_by_zid("thread:"); break;
    case kSoundToggle:
      if (cconfig.sound_volume.load() != 0)
        cconfig.sound_volume = 0;
      else
        cconfig.sound_volume = app.console_volume != 0 ? app.console_volume : 256;
      break;
    case kFullscreen: wexo_toggle_fullscreen(); break;
    case kShutdown: wexo_quit = 1; break;
    default: break;  // 17 (re-download) and unknown actions change nothing
  }
}

void draw_cart_menu() {
  cbitmap *screen = pstate.screen_bitmap;
  if (!screen || cart_menu_tt == 0 || cart_menu_y1 == 0) return;
  wexo_set_clip(screen, 0, cart_menu_y0 + 1, screen->width, cart_menu_y1);
  for (int k = 0; k < cart_menu_items; k++) {
    // Up to index 2 the rows stand still, then the menu scrolls under the selection: with
    // cart_menu_y0 at 10, entry 2 selected lies at 30, and so does entry 5 when it is selected.
    // The clip set above cuts off rows that leave the band.
    const int y = cart_menu_y0 - std::max(cart_menu_index, 2) * 8 + 20 + 8 * k;
    const bool selected = k == cart_menu_index;
    wexo_draw_text_ex(screen, menu_label(cart_menu_item[k]), pstate.font_pod, selected ? 25 : 24, y,
                      WEXO_TEXT_ONE_COLOUR, 7);
    if (selected) draw_resource_corner(screen, 245, 14, y - 1, 7);
  }
  wexo_reset_clip(screen);
}

// ------------------------------------------------------------ search text

void initiate_search() {
  browse_list_record *list = current_list();
  if (!list) return;
  // The request gets a filtered copy while the title keeps what was typed: "rock&roll" searches
  // for "rockroll" but is shown unchanged.
  std::string text;
  for (const char *p = list->search; *p; p++)
    if (query_char(*p)) text += *p;
  std::snprintf(list->query, sizeof list->query, "cat=7&search=%s&max=32", text.c_str());
  download_list(list->name, list->query, 0);
  browse_copy_text(list->title, list->search, sizeof list->title);
  list->text_entry = 0;
  block_buttons();
}

int browse_entering_text() {
  const browse_list_record *list = current_list();
  return list ? list->text_entry : 0;
}

void browse_cancel_text_entry() {
  browse_list_record *list = current_list();
  if (!list) return;
  list->text_entry = 0;
  list->search[0] = '\0';
  list->search_cursor = 0;
}

void move_search_cursor(int step) {
  browse_list_record *list = current_list();
  if (!list) return;
  int length = int(std::strlen(list->search));
  // Moving right at the end of the text appends a space to step onto, as long as the text is
  // shorter than 21 characters. Larger steps do not extend it.
  if (list->search_cursor == length && step == 1 && list->search_cursor <= SEARCH_CURSOR_LIMIT - 1) {
    list->search[length++] = ' ';
    list->search[length] = '\0';
  }
  // The inner clamp bounds the step to the buffer size, so the addition cannot overflow whatever
  // step is passed.
  list->search_cursor = std::clamp(list->search_cursor + std::clamp(step, -kSearchRoom, kSearchRoom), 0, length);
}

void spin_letter_wheel(int step) {
  browse_list_record *list = current_list();
  if (!list) return;
  const int length = int(std::strlen(list->search));
  const int at = std::clamp(list->search_cursor, 0, length);
  // At the end there is no character to turn, so one is added as if a space had been there: a
  // positive step gives '9', any other 'a'. The cursor stays put, so the next turn changes this
  // new letter.
  if (at == length) {
    if (length >= kSearchRoom) return;
    list->search[at] = step > 0 ? '9' : 'a';
    list->search[at + 1] = '\0';
    return;
  }
  const char *found = std::strchr(kWheel, list->search[at]);
  const int old = found ? int(found - kWheel) : -1;
  // A positive step goes backwards, so +1 turns 'b' into 'a' and -1 turns it into 'c'. Reducing
  // the step first avoids overflow, and adding the size handles a negative remainder: the space at
  // 0 with +1 gives -1, then 36, which is '9'.
  const int position = ((old - step % kWheelSize) % kWheelSize + kWheelSize) % kWheelSize;
  list->search[at] = kWheel[position];
}

void validate_current_list() { clamp_cursor(current_list()); }

// ------------------------------------------------------------ scrolling

void update_list_y(browse_list_record *list) {
  if (!list) return;
  // The cursor is kept two rows below the top, without scrolling past the last six rows or above
  // the header rows. With 30 rows, one header row and the cursor at 10, the top row is max(1,
  // min(8, 24)) = 8; the 64-bit types keep the products from overflowing.
  const int64_t row = std::max<int64_t>(std::min(list->cursor, list->header_rows),
                                        std::min<int64_t>(int64_t(list->cursor) - 2, int64_t(list->count) - 6));
  const int64_t target = row * 7 * 65536 + 0x8000;
  // Each call covers an eighth of the distance plus 1/16 unit. The fixed part is needed because
  // the division alone would stall near the target, and min or max stops it from overshooting.
  int64_t y = (target + 7 * list->scroll) / 8;
  if (y < target)
    y = std::min(y + 0x1000, target);
  else if (y > target)
    y = std::max(y - 0x1000, target);
  list->scroll = y;
}

int reset_browse_animation() { return wexo_get_time(); }

// ------------------------------------------------------------ leaving

void print_browse_exit_message() {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  // The clip rectangle and cursor of whatever cart ran last are reset first, or the text could be
  // cut off or start in the wrong place.
  d.clip_x0 = 0;
  d.clip_y0 = 0;
  d.clip_x1 = 128;
  d.clip_y1 = 128;
  d.cursor_x = 0;
  d.cursor_y = 0;
  cbitmap *screen = pstate.screen_bitmap;
  if (screen) {
    wexo_reset_clip(screen);
    wexo_clear_bitmap(screen);
  }
  d.pen_col = 7;
  vorn_print_col("::::::  vorn-5 console  ::::::", 7);
  vorn_print("");
  d.pen_col = 13;
  vorn_print_col("type browse to return to browse", 13);
  vorn_print_col("type help for help", 13);
  vorn_print("");
  if (!screen) return;
  if (pstate.output_bitmap) wexo_blit(screen, pstate.output_bitmap, 0, 0, 0, 0, 128, 128);
  // The prompt's bitmap is created on first use and reused later; when creation fails, the text is
  // still on the screen and in the output bitmap.
  if (!pstate.prompt_screen) pstate.prompt_screen = wexo_create_bitmap(128, 128, 8);
  if (pstate.prompt_screen) wexo_blit(screen, pstate.prompt_screen, 0, 0, 0, 0, 128, 128);
}
