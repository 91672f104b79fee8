// System commands that carts can call (see vorn5_syscmd.h).
//
// Invariants:
// - Every guarded command does nothing and returns no value unless
//   vorn5_system_guard() holds; no command raises a script error: failures
//   are printed lines.
// - Nothing is written, made or opened outside the root folder except the
//   application-data files these commands own (the clipboard cart, backups,
//   the online cache) and the folder shown by folder: every console path
//   goes through resolve_to_host_filename, and cd keeps the current folder
//   a path below the root compared by whole names.
// - Arguments of VORN5_COMMAND_ARG_MAX + 1 characters or more are refused,
//   and a name holding a zero byte is never used as a path.
// - Names and cart text reach the printed lines only as arguments of the
//   formats, never as formats.
// - The listing owns one folder search at a time (listing_find), closed when
//   its state returns to 0 and before a new listing starts.
#include "vorn5_syscmd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_buttons.h"
#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_text.h"
#include "vorn5_cart_url.h"
#include "vorn5_code_codec.h"
#include "vorn5_code_tabs.h"
#include "vorn5_console_paths.h"
#include "vorn5_fixmath.h"
#include "vorn5_forum.h"
#include "vorn5_forum_cache.h"
#include "vorn5_frontend.h"
#include "vorn5_help.h"
#include "vorn5_keyconfig.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "vorn5_tokenizer.h"
#include "vorn5_working_cart.h"
#include "vorn5_browse.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_pod.h"
#include "wexo_stream.h"
#include "wexo_system.h"

const char *const demo_fn[VORN5_DEMO_CARTS] = {
    "hello.vn",   "bounce.vn",  "starfield.vn", "tunnel.vn",  "melody.vn",  "sprites.vn",
    "mapwalk.vn", "particles.vn", "drums.vn",   "plasma.vn",  "snake.vn",   "buttons.vn",
};
const char *const forumc_zid[VORN5_PRELOADED_CARTS + 1] = {
    "", "vorn_lantern", "vorn_mole_dig", "vorn_sky_rails", "vorn_tidepool", "vorn_orbit_chef",
    "vorn_moss_maze", "vorn_quiet_bell",
};
const char *const game_name[VORN5_PRELOADED_CARTS + 1] = {
    "", "lantern keeper", "mole dig", "sky rails", "tide pool", "orbit chef", "moss maze", "quiet bell",
};
const char *const game_fn[VORN5_PRELOADED_CARTS + 1] = {
    "", "lantern.vn.png", "mole_dig.vn.png", "sky_rails.vn.png", "tidepool.vn.png", "orbit_chef.vn.png",
    "moss_maze.vn.png", "quiet_bell.vn.png",
};

const uint8_t vorn5_default_draw_state[128] = {
    0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x00, 0x80, 0x80, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x20, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
    0x00, 0x01, 0x12, 0x13, 0x24, 0x15, 0xd6, 0x67, 0x48, 0x49, 0x9a, 0x3b, 0xdc, 0x5d, 0x8e, 0xef,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

int vorn5_system_guard() { return pstate.exec_mode || !pstate.cart_state.cart_program; }

namespace {

constexpr int kFindFolders = WEXO_FIND_DIRECTORIES;
constexpr int kFindNotFolders = ~WEXO_FIND_DIRECTORIES;

// An argument as text: strings, and numbers in their text form; null for
// every other kind and for a missing argument.
const char *arg_text(lua_State *L, int index, size_t *len = nullptr) {
  const int t = lua_type(L, index);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return nullptr;
  size_t n = 0;
  const char *s = lua_tolstring(L, index, &n);
  if (len) *len = s ? n : 0;
  return s;
}

bool has_zero_byte(const char *s, size_t len) { return std::strlen(s) != len; }

// Prints a fixed format with one text argument.
void print_with(const char *format, const char *text, int colour) {
  std::string line(std::strlen(format) + std::strlen(text) + 1, '\0');
  std::snprintf(&line[0], line.size(), format, text);
  line.resize(std::strlen(line.c_str()));
  vorn_print_col(line.c_str(), colour);
}

// "FORMAT" filled with the file's name and extension (".vn" cart
// extensions counted as one), or the default extension when it has none.
void print_file_line(const char *format, const char *path, const char *default_ext, int colour) {
  char base[WEXO_PATH_SIZE], ext[WEXO_PATH_SIZE];
  wexo_split_filename_ex(path, nullptr, base, ext, 1);
  if (!ext[0] && default_ext) std::strcpy(ext, default_ext);
  std::string line(std::strlen(format) + std::strlen(base) + std::strlen(ext) + 1, '\0');
  std::snprintf(&line[0], line.size(), format, base, ext);
  line.resize(std::strlen(line.c_str()));
  vorn_print_col(line.c_str(), colour);
}

// The root folder as an absolute path ending in '/'; false when it does not fit.
bool resolved_root(char *out) {
  char root[WEXO_PATH_SIZE];
  if (wexo_resolve_filename(pstate.root_folder, root) != 0) return false;
  const size_t n = std::strlen(root);
  if (n == 0) return false;
  if (root[n - 1] != '/') {
    if (n + 1 >= size_t(WEXO_PATH_SIZE)) return false;
    root[n] = '/';
    root[n + 1] = '\0';
  }
  std::strcpy(out, root);
  return true;
}

// Copies console memory 0x0000-0x42ff of the running machine into the
// working cart (exec-mode saves keep what the cart changed).
void copy_machine_memory_to_working_cart() {
  vorn5_cart *machine = pstate.cart_state.machine_cart;
  vorn5_cart *working = pitem->cart;
  if (!machine || !working || machine == working) return;
  for (int a = 0; a < 0x4300; a++) vorn5_poke(nullptr, working, a, vorn5_peek(&pstate, machine, a));
}

// A file or folder on disk (the virtual disk of the container's carts does
// not count: saving never writes there).
bool host_path_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool legal_save_name(const char *name) {
  if (name[0] == '-') return false;
  for (const char *p = name; *p; p++) {
    const char c = *p;
    const bool ok = c == ' ' || c == '-' || c == '.' || c == '/' || c == '@' || c == '_' ||
                    (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  return wexo_is_legal_filename(name) != 0;
}

bool is_clip_name(const char *name) {
  return std::strcmp(name, "@clip") == 0 || std::strcmp(name, "@clip.vn") == 0 ||
         std::strcmp(name, "@clip.png") == 0 || std::strcmp(name, "@clip.vn.png") == 0;
}

// The working cart as a PNG cart, its hex text, and that text on the
// clipboard.
void save_to_clipboard() {
  vorn5_cart *cart = pitem->cart;
  merge_code_from_tabs();
  if (cart && !cart->label) {
    vorn_print_col("warning: label is blank", 9);
    vorn_print_col("run cart and ctrl-7 to capture", 10);
  }
  char png[WEXO_PATH_SIZE], hex[WEXO_PATH_SIZE];
  const bool ok = cart && wexo_prefix_with_appdata_path("_clip.vn.png", png) == 0 && png[0] &&
                  wexo_prefix_with_appdata_path("_clip.vn.png.hex", hex) == 0 && hex[0] &&
                  save_vorn5_cart_png(cart, png) == 0 && convert_binary_file_to_hex(png, hex) == 0 &&
                  wexo_load_clipboard_from_file(hex) == 0;
  vorn_print(ok ? "saved to clipboard" : "failed to save to clipboard");
}

// The save of a file name (already checked for length).
void save_to_file(const char *name) {
  if (!legal_save_name(name)) {
    vorn_print_col("* save failed *", 9);
    vorn_print_col("illegal filename:", 14);
    vorn_print(name);
    return;
  }
  const char *host = resolve_to_host_filename(name);
  char target[WEXO_PATH_SIZE];
  if (!host || inject_vn_extention(host, target) != 0) {
    vorn_print("filename too long");
    return;
  }
  if (host_path_exists(target)) {
    // The question belongs to one file: only a save of that same file again
    // answers it.
    if (std::strcmp(pstate.save_question, target) != 0) {
      std::strcpy(pstate.save_question, target);
      vorn_print("file already exists");
      vorn_print_col("overwrite? [y/n]", 14);
      return;
    }
    pstate.save_question[0] = '\0';
  }
  if (wexo_directory_exists(target) || save_working_cart(target) != 0) {
    vorn_print("could not save");
    return;
  }
  print_file_line("saved %s%s", target, nullptr, 6);
}

// Bytes of a memory item of a pod (null when the slot holds none).
const cfile *pod_file_item(const cpod *pod, int slot) {
  if (!pod || slot < 0 || slot >= pod->count) return nullptr;
  return static_cast<const cfile *>(cpod_get_item(pod, slot, CPOD_FILE));
}

// Item `slot` of the data container read as a pod of its own. The reader
// works on the item's own memory stream, so it can never read past the
// item; its position is put back afterwards.
cpod *load_container_item_as_pod(int slot) {
  if (!pstate.data_pod || slot >= pstate.data_pod->count) return nullptr;
  cfile *f = static_cast<cfile *>(cpod_get_item(pstate.data_pod, slot, CPOD_FILE));
  if (!f || f->kind != WEXO_FILE_MEMORY) return nullptr;
  const int32_t old_pos = f->pos;
  f->pos = 0;
  cpod *pod = wexo_load_pod_file(f);
  f->pos = old_pos;
  return pod;
}

bool write_item(const cfile *item, const char *path) {
  return item && vorn5_write_file_safely(path, item->data, size_t(item->length)) == 0;
}

// ls ------------------------------------------------------------------------

cfind listing_find{};
char listing_folder[WEXO_PATH_SIZE];

void listing_line(const char *name, int colour) {
  vorn_print_col(name, colour);
  pstate.listing_state.lines_waiting--;
}

void folder_entry() {
  const char *n = listing_find.name;
  if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) return;
  listing_line(n, 14);
}

void file_entry() {
  const char *n = listing_find.name;
  if (std::strstr(n, ".vn")) {
    listing_line(n, 6);
  } else if (!(listing_find.mode & WEXO_FIND_DIRECTORIES) && pstate.listing_state.show_all) {
    listing_line(n, 5);
  }
}

void end_listing() {
  wexo_find_close(&listing_find);
  pstate.listing_state.state = 0;
}

// State 0: the heading, then the folder search.
void start_listing(const char *path) {
  std::string given = path ? path : "";
  if (!given.empty() && given.back() == '*') given.pop_back();
  char shown[WEXO_PATH_SIZE];
  const char *host = resolve_to_host_filename(given.c_str());
  const bool named = normalise_vorn5_path(given.c_str(), shown) != nullptr;
  print_with("directory: %s", named && shown[0] ? shown : "/", 12);
  if (!named || !host || !wexo_directory_exists(host)) {
    vorn_print("not found");
    return;
  }
  std::strcpy(listing_folder, host);
  wexo_find_close(&listing_find);
  pstate.listing_state.state = 1;
  if (wexo_find_first(listing_folder, "*", &listing_find, kFindFolders) != 0) {
    wexo_find_close(&listing_find);
    pstate.listing_state.state = 2;
  } else {
    folder_entry();
  }
}

}  // namespace

void vorn5_list_files(const char *path) {
  vorn5_listing_state &ls = pstate.listing_state;
  if (ls.lines_waiting <= 0) return;
  switch (ls.state) {
    case 0: start_listing(path); break;
    case 1:
      if (wexo_find_next(&listing_find) != 0) {
        wexo_find_close(&listing_find);
        ls.state = 2;
      } else {
        folder_entry();
      }
      break;
    case 2:
      ls.state = 3;
      if (wexo_find_first(listing_folder, "*", &listing_find, kFindNotFolders) != 0)
        end_listing();
      else
        file_entry();
      break;
    default:
      if (wexo_find_next(&listing_find) != 0)
        end_listing();
      else
        file_entry();
      break;
  }
  if (ls.lines_waiting <= 0 && ls.state != 0) vorn_print_col("--more--", 12);
}

int vn_ls(lua_State *L) {
  vorn5_listing_state &ls = pstate.listing_state;
  ls.lines_waiting = VORN5_LISTING_PAGE;
  ls.show_all = 0;
  if (pstate.cart_state.cart_program) return 0;
  // A new listing replaces one still under way.
  end_listing();
  size_t len = 0;
  const char *path = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (path && (len > VORN5_COMMAND_ARG_MAX || has_zero_byte(path, len))) {
    vorn_print("not found");
    return 0;
  }
  if (path && len > 0 && path[len - 1] == '*') ls.show_all = 1;
  vorn5_list_files(path ? path : "");
  return 0;
}

// cd ------------------------------------------------------------------------

int vn_cd(lua_State *L) {
  if (!vorn5_system_guard()) return 0;
  char root[WEXO_PATH_SIZE];
  const bool have_root = resolved_root(root);
  size_t len = 0;
  const char *arg = arg_text(L, 1, &len);
  if (!arg) {
    print_with("directory: /%s", pstate.current_folder, 12);
    return 0;
  }
  if (len > VORN5_COMMAND_ARG_MAX) return 0;
  std::string target = root;
  if (arg[0] == '/')
    target += std::string(arg + 1) + "/";
  else
    target += std::string(pstate.current_folder) + arg + "/";
  char resolved[WEXO_PATH_SIZE];
  const size_t root_len = std::strlen(root);
  // The root ends in '/', so a sibling whose name merely begins with the
  // root's last name is outside.
  if (!have_root || has_zero_byte(arg, len) || wexo_resolve_filename(target.c_str(), resolved) != 0 ||
      std::strncmp(resolved, root, root_len) != 0) {
    vorn_print_col("cd: failed", 7);
    return 0;
  }
  if (!wexo_directory_exists(resolved)) {
    vorn_print_col("directory not found", 7);
    return 0;
  }
  std::string below = resolved + root_len;
  if (!below.empty() && below.back() != '/') below += '/';
  if (below == "/" || below.size() >= sizeof pstate.current_folder) below.clear();
  std::strcpy(pstate.current_folder, below.c_str());
  print_with("/%s", pstate.current_folder, 12);
  return 0;
}

int vn_mkdir(lua_State *L) {
  if (!vorn5_system_guard()) return 0;
  if (lua_type(L, 1) == LUA_TNONE || lua_type(L, 1) == LUA_TNIL) {
    vorn_print("mkdir [name]");
    return 0;
  }
  size_t len = 0;
  const char *name = arg_text(L, 1, &len);
  if (!name) return 0;
  if (len > VORN5_COMMAND_ARG_MAX) {
    lua_pushnumber(L, 0);
    return 1;
  }
  const char *host = has_zero_byte(name, len) || !wexo_is_legal_filename(name) ? nullptr
                                                                               : resolve_to_host_filename(name);
  if (!host) {
    vorn_print("mkdir failed: illegal path name");
    return 0;
  }
  wexo_mkdir(host);
  return 0;
}

// run, reset, login ---------------------------------------------------------

int vn_run(lua_State *L) {
  vorn5_cart_state &cs = pstate.cart_state;
  if (pstate.reset_glitch_counter > 0) return 0;
  size_t len = 0;
  // Any value that is neither text nor a number counts as no argument.
  if (const char *param = arg_text(L, 1, &len)) {
    const size_t n = std::min(std::strlen(param), size_t(1024));
    std::memcpy(cs.next_param, param, n);
    cs.next_param[n] = '\0';
  } else if (!cs.cart_program) {
    cs.run_param[0] = cs.next_param[0] = '\0';
  }
  pstate.reset_glitch_counter = 3;
  lua_cpu_superyield();
  return 0;
}

int vn_reset(lua_State *) {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  const int32_t x = d.cursor_x, y = d.cursor_y, home = d.print_home_x;
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  for (int i = 0; i < 128; i++) vorn5_poke(&pstate, cart, 0x5f00 + i, vorn5_default_draw_state[i]);
  vorn5_srand(uint32_t(std::time(nullptr)) + uint32_t(wexo_get_time()));
  d.cursor_x = x;
  d.cursor_y = y;
  d.print_home_x = home;
  spend_cpu(16);
  return 0;
}

int vn_login(lua_State *L) {
  vorn_print("login unavailable");
  lua_pushnil(L);
  return 1;
}

// save, info, backup --------------------------------------------------------

int vn_save(lua_State *L) {
  if (!pstate.exec_mode && pstate.cart_state.cart_program) {
    vorn_print("can not save while running");
    return 0;
  }
  if (pstate.exec_mode) copy_machine_memory_to_working_cart();
  size_t len = 0;
  const char *name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (!name || len == 0) {
    do_quick_save(1);
    return 0;
  }
  if (len > VORN5_COMMAND_ARG_MAX) {
    vorn_print("filename too long");
    return 0;
  }
  if (has_zero_byte(name, len)) {
    vorn_print_col("* save failed *", 9);
    vorn_print_col("illegal filename:", 14);
    vorn_print(name);
    return 0;
  }
  if (std::strcmp(name, "@url") == 0) {
    merge_code_from_tabs();
    if (pitem->cart) save_cart_to_url(pitem->cart);
    return 0;
  }
  if (is_clip_name(name)) {
    save_to_clipboard();
    return 0;
  }
  save_to_file(name);
  return 0;
}

int vn_info(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  const vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cart_file[0]) print_file_line("file: %s%s", cs.cart_file, ".vn", 14);
  merge_code_from_tabs();
  const char *code = pitem->cart && pitem->cart->code ? pitem->cart->code : "";
  std::vector<char> flat(131072, '\0');
  if (vorn5_flatten_includes(code, flat.data(), flat.size()) != 0) return 0;
  const int chars = int(std::strlen(flat.data()));
  std::vector<uint8_t> packed(size_t(2) * size_t(chars) + 64);
  const int compressed = compress_mini(flat.data(), packed.data(), chars);
  const int tokens = count_tokens(flat.data());
  vorn_print_2_col("tokens:     %5d /  %d", tokens, 8192, tokens > 8192 ? 9 : 6);
  vorn_print_2_col("chars:      %5d / %d", chars, 65535, chars > 65535 ? 9 : 6);
  vorn_print_2_col("compressed: %5d / %d", compressed, 15616, compressed > 15616 ? 9 : 6);
  if (detect_unsaved_changes()) vorn_print("unsaved changes");
  if (detect_external_changes()) vorn_print("external changes");
  return 0;
}

int vn_backup(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  const char *file = pstate.cart_state.cart_file;
  if (save_backup(file, 0) != 0) {
    vorn_print_col("could not back up", 8);
    return 0;
  }
  print_file_line("backed up %s%s", file[0] ? file : "untitled.vn", nullptr, 6);
  return 0;
}

// reboot, shutdown, keyconfig, browse, help, folder -------------------------

// Asks for the reboot machine command and ends the slice at once. Nothing is
// ever unsaved in the player, so the question always lets it go on and no
// backup is made.
int vn_reboot(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  if (detect_unsaved_changes()) save_backup(pstate.cart_state.cart_file, 0);
  pstate.cart_state.pending_command = 3;
  app.kiosk[0] = 0;
  lua_cpu_superyield();
  return 0;
}

int vn_shutdown(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  if (detect_unsaved_changes()) save_backup(pstate.cart_state.cart_file, 0);
  wexo_quit = 1;
  lua_cpu_superyield();
  return 0;
}

int vn_keyconfig(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  keyconfig_init();
  pstate.overlay = 1;
  block_buttons();
  return 0;
}

int vn_browse(lua_State *) {
  if (!vorn5_system_guard()) return 0;
  vorn_print("browse is not available");
  vorn_print("in this version.");
  return 0;
}

int vn_help(lua_State *L) {
  if (!vorn5_system_guard()) return 0;
  if (lua_type(L, 1) == LUA_TNONE) {
    print_help_summary();
    return 0;
  }
  print_help_topic(arg_text(L, 1));
  return 0;
}

int vn_folder(lua_State *L) {
  if (!vorn5_system_guard()) return 0;
  char folder[WEXO_PATH_SIZE] = "";
  const char *where = arg_text(L, 1);
  int r = 0;
  if (!where) {
    r = std::snprintf(folder, sizeof folder, "%s%s", pstate.root_folder, pstate.current_folder) <
                int(sizeof folder)
            ? 0
            : -1;
  } else if (std::strcmp(where, "backups") == 0) {
    r = wexo_prefix_with_appdata_path("backup", folder);
  } else if (std::strcmp(where, "config") == 0) {
    r = wexo_prefix_with_appdata_path("", folder);
  } else if (std::strcmp(where, "forum") == 0) {
    r = wexo_prefix_with_appdata_path("forum", folder);
  } else if (std::strcmp(where, "desktop") == 0) {
    r = wexo_prefix_with_desktop_path("", folder);
  } else {
    vorn_print_col("useage: folder [location]", 14);
    vorn_print("locations:");
    vorn_print("backups config forum desktop");
    return 0;
  }
  size_t n = std::strlen(folder);
  if (r != 0 || n == 0) return 0;
  if (n > 1 && folder[n - 1] == '/') folder[--n] = '\0';
  wexo_launch_html(folder);
  return 0;
}

// export, import ------------------------------------------------------------

// The player carries no exporter entry: both do nothing.
int vn_export(lua_State *) { return 0; }
int vn_import(lua_State *) { return 0; }

// installers ----------------------------------------------------------------

void install_demo_carts() {
  cpod *pod = load_container_item_as_pod(VORN5_DEMO_POD_ITEM);
  vorn_print_col("installing demo carts to /demos/", 14);
  std::string folder = std::string(pstate.root_folder) + "demos/";
  for (int i = 0; pod && i < VORN5_DEMO_CARTS && folder.size() <= 511; i++) {
    const cfile *item = pod_file_item(pod, i);
    if (!item) break;
    wexo_mkdir(folder.c_str());
    if (!write_item(item, (folder + demo_fn[i]).c_str())) {
      vorn_print_col("could not write to disk", 8);
      break;
    }
    vorn_print(demo_fn[i]);
  }
  wexo_destroy_pod(pod);
}

void install_preloaded_forum_carts() {
  vorn_print_col("installing games to /games/", 14);
  save_browse_favourites();
  cpod *pod = load_container_item_as_pod(VORN5_PRELOADED_POD_ITEM);
  const std::string games = std::string(pstate.root_folder) + "games/";
  for (int k = 1; pod && k <= VORN5_PRELOADED_CARTS; k++) {
    const cfile *item = pod_file_item(pod, k);
    if (!item) break;
    char cache[WEXO_PATH_SIZE];
    const char *relative = get_forum_cart_filename(forumc_zid[k]);
    bool ok = relative[0] && wexo_prefix_with_appdata_path(relative, cache) == 0 && cache[0];
    if (ok) {
      char cache_folder[WEXO_PATH_SIZE];
      wexo_split_filename(cache, cache_folder, nullptr, nullptr);
      wexo_mkdir_parents(cache_folder, 0755);
      ok = write_item(item, cache);
    }
    if (!ok) {
      vorn_print_col("could not write to disk", 8);
      break;
    }
    vorn_print(game_name[k]);
    wexo_mkdir(games.c_str());
    if (!write_item(item, (games + game_fn[k]).c_str())) {
      vorn_print_col("could not write to disk", 8);
      break;
    }
  }
  wexo_destroy_pod(pod);
  reload_favourites();
}

int vn_install_demos(lua_State *) {
  if (vorn5_system_guard()) install_demo_carts();
  return 0;
}

int vn_install_games(lua_State *) {
  if (vorn5_system_guard()) install_preloaded_forum_carts();
  return 0;
}
