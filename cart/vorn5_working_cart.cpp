// The working cart: load, install, legacy patches, the shared-region repair,
// save, backups and the change tests.
//
// Invariants:
// - pitem->cart is the working cart; it is replaced only by
//   prepare_loaded_cart, which destroys the record it replaces. A load
//   that finds no cart leaves it, the file name and both hashes as they were.
// - The hash at load is set once per install; the hash at save at install
//   and after every successful save. Both are taken before the sandboxed
//   patch is laid over the cart, so they name the cart as its file holds it
//   (the patch file is found by that hash).
// - A save never replaces a file without a backup of it, and writes through
//   the cart writers' safe file writer: the old file stays whole when the
//   write fails, and then the working cart, its name and hashes stay as they
//   were.
// - A record is patched at most once (its legacy_patched flag), so carts
//   installed twice, and the copy the change test loads, are patched alike.
#include "vorn5_working_cart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_partial.h"
#include "vorn5_cart_text.h"
#include "vorn5_code_codec.h"
#include "vorn5_code_tabs.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "vorn5_runtime.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_stream.h"
#include "wexo_string.h"

namespace {

constexpr int kMessageMs = 1500;

bool contains_nocase(const char *text, const char *part) { return text && wexo_strcasestr(text, part) != nullptr; }

void copy_field(char *field, size_t room, const char *text) {
  const size_t n = strnlen(text ? text : "", room - 1);
  std::memmove(field, text ? text : "", n);
  field[n] = '\0';
}

// ------------------------------------------------------------ legacy patches

int sfx_duration(const vorn5_cart *c, int n) { return 32 * std::max<int32_t>(c->sfx[n].speed, 1); }
bool sfx_loops(const vorn5_cart *c, int n) { return c->sfx[n].loop_end > c->sfx[n].loop_start; }
// The sfx a channel of a pattern holds, or -1 when the channel is off.
int channel_sfx(const vorn5_cart *c, int p, int ch) {
  const int v = c->music[p].sfx[ch];
  return v >= 0 && v < VORN5_SFX_COUNT ? v : -1;
}

// Old players took a pattern's length from channel 0; later ones from the
// first channel whose sfx does not loop. A pattern whose first such channel
// is shorter than its longest one gets that longest non-looping channel in
// channel 0 (the pattern's flag bits stay where they are).
void patch_channel_order(vorn5_cart *c) {
  for (int p = 0; p < VORN5_PATTERN_COUNT; p++) {
    int longest = 0, first = -1;
    for (int ch = 0; ch < 4; ch++) {
      const int n = channel_sfx(c, p, ch);
      if (n < 0) continue;
      longest = std::max(longest, sfx_duration(c, n));
      if (first < 0 && !sfx_loops(c, n)) first = ch;
    }
    if (first < 0 || sfx_duration(c, channel_sfx(c, p, first)) == longest) continue;
    auto long_one_shot = [&](int ch) {
      const int n = channel_sfx(c, p, ch);
      return n >= 0 && !sfx_loops(c, n) && sfx_duration(c, n) == longest;
    };
    if (long_one_shot(0)) continue;
    for (int ch = 1; ch < 4; ch++) {
      if (!long_one_shot(ch)) continue;
      const int32_t a = c->music[p].sfx[0], b = c->music[p].sfx[ch];
      c->music[p].sfx[0] = b;
      c->music[p].sfx[ch] = a;
      char line[64];
      std::snprintf(line, sizeof line, "legacy: pat %d swap chan: %d %d", p, 0, ch);
      vorn_print(line);
      break;
    }
  }
}

// Noise notes were quieter before: volumes 6 and 7 of waveform 6 become 5.
void patch_noise_volume(vorn5_cart *c) {
  for (sfx_record &s : c->sfx)
    for (sfx_note &n : s.notes)
      if (n.waveform == 6 && (n.volume == 6 || n.volume == 7)) n.volume = 5;
}

// A silent slide did nothing before; it would now slide from the previous
// note. Only carts that use neither long loops nor custom instruments.
void patch_silent_slides(vorn5_cart *c) {
  for (const sfx_record &s : c->sfx) {
    if (s.loop_start > 63 || s.loop_end > 63) return;
    for (const sfx_note &n : s.notes)
      if (n.custom) return;
  }
  for (sfx_record &s : c->sfx)
    for (sfx_note &n : s.notes)
      if (n.effect == 1 && n.volume == 0) n.effect = 0;
}

// ------------------------------------------------------------ saving

// The working cart's code with its includes flattened into flat (false when
// flattening refused it; flat then holds the code unchanged).
bool flatten_code(const char *code, std::vector<char> *flat) {
  flat->assign(VORN5_FLATTEN_ROOM, 0);
  if (vorn5_flatten_includes(code, flat->data(), flat->size()) == 0) return true;
  flat->assign(VORN5_FLATTEN_ROOM, 0);
  std::memcpy(flat->data(), code, strnlen(code, VORN5_FLATTEN_ROOM - 1));
  return false;
}

// The size of the code block the code compresses to (its length when it is
// too long for the encoder).
int compressed_size(const char *code) {
  const size_t len = std::strlen(code);
  if (len > size_t(VORN5_CODE_MAX_INPUT)) return int(len);
  std::vector<uint8_t> packed(2 * len + 64, 0);
  return compress_mini(code, packed.data(), int(len));
}

bool label_is_blank(const vorn5_cart *c) {
  const cbitmap *l = c->label;
  if (!l || !l->pixels || l->depth != 8) return true;
  const uint8_t first = l->rows[0][0];
  for (int y = 0; y < l->height; y++)
    for (int x = 0; x < l->width; x++)
      if (l->rows[y][x] != first) return false;
  return true;
}

// Writes the working cart to target in the form its name tells; for PNG
// and ROM targets with the flattened code as the cart's code (put back when
// the write fails).
int write_working_cart(vorn5_cart *cart, const char *target, const char *flat) {
  const bool png = std::strstr(target, ".png") != nullptr;
  const bool rom = !png && std::strstr(target, ".rom") != nullptr;
  if (!png && !rom) return wexo_save_vorn5_cart(cart, target);
  const std::string code = cart->code;
  copy_field(cart->code, VORN5_CODE_BLOCK, flat);
  split_code_to_tabs();
  const int r = png ? save_vorn5_cart_png_ex(cart, target, 0) : save_vorn5_cart_rom_ex(cart, target, 0);
  if (r != 0) {
    copy_field(cart->code, VORN5_CODE_BLOCK, code.c_str());
    split_code_to_tabs();
  }
  return r;
}

}  // namespace

// ------------------------------------------------------------ loading

int load_working_cart(const char *path) {
  if (!path || !path[0]) return 1;
  char with_ext[WEXO_PATH_SIZE];
  inject_vn_extention(path, with_ext);
  const std::string tries[] = {path, with_ext, std::string(with_ext) + ".png", std::string(path) + ".png"};
  for (const std::string &name : tries) {
    if (name.empty() || name.size() >= WEXO_PATH_SIZE || name == ".png") continue;
    if (wexo_directory_exists(name.c_str())) continue;
    vorn5_cart *cart = load_vorn5_cart_any_format(name.c_str());
    if (cart) {
      prepare_loaded_cart(cart, name.c_str());
      return 0;
    }
    // A cart of a later version stops the search: its own name was found.
    if (pstate.cart_state.text_cart_error == 1 || app.png_load_error == 3) return 1;
  }
  return 1;
}

void prepare_loaded_cart(vorn5_cart *cart, const char *name) {
  if (!cart) return;
  vorn5_cart_state &cs = pstate.cart_state;
  // The name may be the current one: keep it before anything changes.
  char given[sizeof cs.cart_file];
  copy_field(given, sizeof given, name);
  if (pitem->cart != cart) wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = cart;
  apply_legacy_changes(cart);
  sync_shared_data_on_load(cart);
  app.sheet_backup_flag = 0;
  hash_cart(cart, cs.hash_at_load);
  split_code_to_tabs();
  merge_code_from_tabs();
  hash_cart(cart, cs.hash_at_save);
  char sandboxed[WEXO_PATH_SIZE];
  copy_field(sandboxed, sizeof sandboxed, get_sandboxed_cstore_filename(cs.hash_at_save));
  copy_field(cs.cart_file, sizeof cs.cart_file, name ? given : sandboxed);
  if (is_sandboxed_cart_file(cs.cart_file)) {
    wexo_debugf("prepare_loaded_cart: looking for sandboxed cart patch: %s\n", sandboxed);
    const int32_t text_error = cs.text_cart_error;
    vorn5_cart *patch = sandboxed[0] ? wexo_load_vorn5_cart(sandboxed) : nullptr;
    cs.text_cart_error = text_error;
    if (patch) {
      wexo_debugf("  found\n");
      for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++)
        if (patch->change_mask[a / 8] >> (a & 7) & 1) vorn5_poke(nullptr, cart, a, vorn5_peek(nullptr, patch, a));
      wexo_destroy_vorn5_cart(patch);
    } else {
      wexo_debugf("  not found\n");
    }
  }
  // The tabs were set from the code above, each with a new history and its
  // cursor at the start.
  init_editor_state();
  pstate.current_tab_index = 0;
  pstate.current_tab = pstate.code_tabs[0];
  if (!cs.cart_program) cs.run_param[0] = '\0';
}

void sync_shared_data_on_load(vorn5_cart *cart) {
  if (!cart || !cart->map_bitmap || !cart->map_bitmap->pixels) return;
  const cbitmap *map = cart->map_bitmap;
  bool map_used = false;
  for (int y = 32; y < 64 && y < map->height && !map_used; y++)
    for (int x = 0; x < map->width && !map_used; x++) map_used = map->rows[y][x] != 0;
  if (map_used) sync_shared_map_to_gfx(cart);
  else sync_shared_gfx_to_map(cart);
}

void apply_legacy_changes(vorn5_cart *cart) {
  if (!cart || cart->legacy_patched) return;
  cart->legacy_patched = 1;
  const int v = cart->version;
  if (v >= 19 && v <= 23) {
    if (cart->code && std::strstr(cart->code, "@@")) show_message("warning: possible deprecated @@", 3000);
    return;
  }
  if (v <= 4) {
    patch_channel_order(cart);
    patch_noise_volume(cart);
  }
  if (v <= 10) patch_silent_slides(cart);
}

// ------------------------------------------------------------ saving

int save_working_cart(const char *name) {
  vorn5_cart *cart = pitem->cart;
  if (!cart || !cart->code || !name || !name[0]) return 1;
  merge_code_from_tabs();
  const bool image_form = contains_nocase(name, ".png") || contains_nocase(name, ".rom");
  std::vector<char> flat;
  if (!flatten_code(cart->code, &flat) && image_form) return 1;
  if (std::strlen(cart->code) > 65536) {
    vorn_print("program over size limit\n");
    return 1;
  }
  const int size = compressed_size(flat.data());
  const int room = VORN5_CODE_AREA_BYTES;
  if (image_form) {
    if (size > room) {
      vorn_print_col("compressed code size too large\n", 8);
      vorn_print_2("%d / %d bytes", size, room);
      return 1;
    }
    if (contains_nocase(name, ".png") && label_is_blank(cart)) {
      vorn_print_col("warning: label is blank", 9);
      vorn_print_col("run cart and ctrl-7 to capture", 10);
    }
  } else if (size > room) {
    vorn_print_col("warning: compressed code too big", 9);
    vorn_print_col("to be exported or saved as png", 9);
    vorn_print_2("%d / %d bytes", size, room);
    vorn_print("(saving .vn anyway)");
  }
  char target[WEXO_PATH_SIZE];
  if (inject_vn_extention(name, target) != 0) return 1;
  vorn5_cart_state &cs = pstate.cart_state;
  if (std::strcmp(target, cs.cart_file) != 0 && wexo_file_exists(target) && !wexo_directory_exists(target) &&
      save_backup_ex(target, 1, 1) != 0)
    return 1;
  if (write_working_cart(cart, target, flat.data()) != 0) return 1;
  copy_field(cs.cart_file, sizeof cs.cart_file, target);
  hash_cart(cart, cs.hash_at_save);
  if (std::strlen(flat.data()) != std::strlen(cart->code)) vorn_print_col("flattened #includes", 9);
  return 0;
}

void do_quick_save(int to_prompt) {
  const vorn5_cart_state &cs = pstate.cart_state;
  auto report = [to_prompt](const char *at_prompt, const char *as_message) {
    if (to_prompt) vorn_print(at_prompt);
    else show_message(as_message, kMessageMs);
  };
  if (!cs.cart_file[0]) return report("please speficy a filename", "*** no filename. not saved! ***");
  char forum[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("forum", forum) == 0 && forum[0] && std::strstr(cs.cart_file, forum))
    return report("can not overwrite forum cart", "* can not overwrite forum cart! *");
  char name[sizeof cs.cart_file];
  copy_field(name, sizeof name, cs.cart_file);
  if (save_working_cart(name) != 0) return report("save failed", "**** save failed ****");
  char folder[WEXO_PATH_SIZE], base[WEXO_PATH_SIZE], ext[WEXO_PATH_SIZE];
  wexo_split_filename_ex(cs.cart_file, folder, base, ext, 1);
  char text[3 * WEXO_PATH_SIZE + 16];
  if (to_prompt) {
    const char *shown = folder;
    const size_t root = std::strlen(pstate.root_folder);
    if (root > 0 && std::strncmp(folder, pstate.root_folder, root) == 0) {
      shown = folder + root - (pstate.root_folder[root - 1] == '/' ? 1 : 0);
      if (shown[0] == '/' && std::strcmp(shown + 1, pstate.current_folder) == 0) shown += std::strlen(shown);
    }
    std::snprintf(text, sizeof text, "saved %s%s%s", shown, base, ext);
    vorn_print(text);
  } else {
    std::snprintf(text, sizeof text, "saved %s%s", base, ext);
    show_message(text, kMessageMs);
  }
}

void do_quick_load() {}

// ------------------------------------------------------------ backups

int save_backup_ex(const char *path, int raw_copy, int stamped) {
  const char *source = path ? path : "";
  char folder[WEXO_PATH_SIZE], base[WEXO_PATH_SIZE], ext[WEXO_PATH_SIZE];
  if (source[0]) {
    wexo_split_filename(source, folder, base, ext);
  } else {
    std::strcpy(base, "untitled");
    std::strcpy(ext, ".vn");
  }
  char stamp[32] = "";
  if (stamped) {
    cdatetime t{};
    wexo_get_datetime(&t, 1);
    std::snprintf(stamp, sizeof stamp, "%4d%02d%02d_%02d%02d%02d_", int(t.year), int(t.month), int(t.day),
                  int(t.hour), int(t.minute), int(t.second));
  }
  char backup_folder[WEXO_PATH_SIZE], target[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("backup/", backup_folder) != 0 || !backup_folder[0]) return 1;
  wexo_mkdir(backup_folder);
  const std::string name = std::string("backup/") + stamp + base + ext;
  if (wexo_prefix_with_appdata_path(name.c_str(), target) != 0 || !target[0]) return 1;
  if (raw_copy) {
    // The whole file: a backup that keeps only part of it would lose data.
    cbuffer *bytes = source[0] ? wexo_load_file(source) : nullptr;
    if (!bytes) return 1;
    const int r = vorn5_write_file_safely(target, bytes->data, size_t(bytes->length));
    wexo_destroy_buffer(bytes);
    return r;
  }
  vorn5_cart *cart = pitem->cart;
  if (!cart) return 1;
  merge_code_from_tabs();
  if (std::strstr(source, ".png")) return save_vorn5_cart_png(cart, target);
  if (std::strstr(source, ".rom")) return save_vorn5_cart_rom(cart, target);
  return wexo_save_vorn5_cart(cart, target);
}

int save_backup(const char *path, int raw_copy) { return save_backup_ex(path, raw_copy, 1); }

int save_backup_on_run() { return save_backup_ex("last_run.vn", 0, 0); }

// ------------------------------------------------------------ change tests

int detect_unsaved_changes() { return 0; }
int unsaved_changes_confirmation() { return 0; }

int detect_external_changes() {
  const vorn5_cart_state &cs = pstate.cart_state;
  if (!cs.cart_file[0] || !pitem->cart) return 0;
  vorn5_cart *copy = load_vorn5_cart_any_format(cs.cart_file);
  if (!copy) return 0;
  apply_legacy_changes(copy);
  sync_shared_data_on_load(copy);
  char on_disk[41], current[41];
  hash_cart(copy, on_disk);
  wexo_destroy_vorn5_cart(copy);
  merge_code_from_tabs();
  hash_cart(pitem->cart, current);
  return std::strcmp(on_disk, current) != 0 && std::strcmp(on_disk, cs.hash_at_save) != 0 &&
                 std::strcmp(on_disk, cs.hash_at_load) != 0
             ? 1
             : 0;
}
