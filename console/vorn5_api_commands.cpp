// Bindings through which a cart talks to the player: load, extcmd, the cart
// save data (cartdata, dget, dset), the pause-menu labels (_menuitem) and the
// online functions, which here only say that they are unavailable.
//
// Whatever a cart passes arrives as text at most: a command word picks one
// of a fixed list of actions, and the texts that go further (a window
// title, an output file name) are bounded by their fields. The output file
// name never holds a '/', so the files it names stay in their folders.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vlua.h"
#include "vorn5_api.h"
#include "vorn5_api_args.h"
#include "vorn5_app.h"
#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_cart_data.h"
#include "vorn5_cart_partial.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "vorn5_run_chain.h"
#include "vorn5_runtime.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_ctext.h"
#include "wexo_file.h"
#include "wexo_system.h"

namespace {

// Copies at most `limit` bytes of text into a field of `room` bytes.
void set_field(char *field, size_t room, const char *text, size_t limit) {
  const size_t n = text ? strnlen(text, std::min(limit, room - 1)) : 0;
  std::memcpy(field, text ? text : "", n);
  field[n] = '\0';
}

bool showed_forumreq_error = false;
bool showed_scoresub_error = false;

// A cart may act on the desktop environment only while it is local (no
// listing id) or when no cart program runs.
bool local_or_prompt() { return pstate.cart_state.running_zid[0] == '\0' || !pstate.cart_state.cart_program; }

}  // namespace

void set_cart_label(cbitmap *bitmap) {
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  if (!cart || !bitmap) return;
  cbitmap *label = wexo_create_bitmap(128, 128, 8);
  if (!label) return;
  wexo_blit(bitmap, label, 0, 0, 0, 0, 128, 128);
  wexo_destroy_bitmap(cart->label);
  cart->label = label;
}

// ------------------------------------------------------------ extcmd

namespace {

void show_unknown(const char *cmd) {
  char text[96];
  std::snprintf(text, sizeof text, "unknown extcmd:%s", cmd);
  show_message(text, 2000);
}

// The output name of the player's own files: at most 63 characters, cut at
// the first '.', every '/' turned into '_'.
void set_output_name(const char *s) {
  char *name = pstate.output_name;
  set_field(name, sizeof pstate.output_name, s, 63);
  if (char *dot = std::strchr(name, '.')) *dot = '\0';
  for (char *p = name; *p; p++)
    if (*p == '/') *p = '_';
}

}  // namespace

int vn_extcmd(lua_State *L) {
  if (!api_has_text(L, 1)) return 0;
  const char *cmd = lua_tostring(L, 1);
  // The numbers first: lua_tostring turns a number argument into its
  // (rounded) text in place.
  const int a = api_int(L, 2);
  const int b = api_int(L, 3);
  const char *s = api_has_text(L, 2) ? lua_tostring(L, 2) : nullptr;
  auto is = [cmd](const char *word) { return std::strcmp(cmd, word) == 0; };

  if (is("label")) {
    blit_vorn5_back_page_to_vorn5_screen(0);
    set_cart_label(pstate.output_bitmap);
    show_message("saved label", 1500);
  } else if (is("screen")) {
    blit_vorn5_back_page_to_vorn5_screen(0);
    if (save_png_screenshot(pstate.output_bitmap, a, b) != 0)
      show_message("** could not save screenshot", 1500);
    else
      show_message(b ? "saved image" : "saved screenshot to desktop", 1500);
  } else if (is("rec")) {
    reset_video();
  } else if (is("rec_frames")) {
    reset_video();
    app.record_frames = 1;
  } else if (is("video")) {
    app.record_frames = 0;
    blit_vorn5_back_page_to_vorn5_screen(0);
    const int r = save_gif(a, b);
    if (r == 9)
      show_message("no video recorded (0 frames)", 1500);
    else if (r > 0)
      show_message("** could not save gif", 1500);
    else
      show_message_2(b ? "saved %d second gif" : "saved %d second gif to desktop", 1500, get_current_gif_len(), 0);
  } else if (is("audio_rec")) {
    wexo_audio_rec();
  } else if (is("audio_end")) {
    save_stream_wav(a);
  } else if (is("folder") && local_or_prompt()) {
    char path[WEXO_PATH_SIZE];
    if (prefix_with_file_output_path("", path) == 0) wexo_launch_html(path);
  } else if (is("pause")) {
    app.menu_state = 1;
    build_paused_menu();
    if (a == 0) app.menu_cursor = 0;
  } else if (is("controls")) {
    app.menu_state = 3;
    build_paused_menu();
    app.menu_cursor = 0;
  } else if (is("reset")) {
    const int32_t now = wexo_get_time();
    if (pstate.reset_glitch_counter == 0 && int64_t(now) - int64_t(app.last_reset_ms) > 500) {
      pstate.reset_glitch_counter = 1;
      app.last_reset_ms = now;
    }
  } else if ((is("breadcrumb") || is("go_back")) && get_run_chain_filename()) {
    follow_current_breadcrumb();
    lua_cpu_superyield();
  } else if (is("shutdown")) {
    wexo_quit = 1;
  } else if (is("set_title") && s && local_or_prompt()) {
    wexo_set_window_title(s);
  } else if (is("set_filename")) {
    set_output_name(s);
  } else {
    show_unknown(cmd);
  }
  return 0;
}

// ------------------------------------------------------------ cart data

int vn_cartdata(lua_State *L) {
  if (!api_has_text(L, 1)) return 0;
  lua_pushboolean(L, load_cdata(lua_tostring(L, 1), L) == 0);
  return 1;
}

int vn_dget(lua_State *L) {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cartdata_id[0] == '\0') return vorn5_runtime_error(L, "dget called before cartdata()");
  const int32_t i = api_raw(L, 1);
  lua_pushnumber(L, i >= 0 && i < 64 * FX_ONE ? cs.cartdata_words[fx_to_int(i)] : 0);
  return 1;
}

int vn_dset(lua_State *L) {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cartdata_id[0] == '\0') return vorn5_runtime_error(L, "dset called before cartdata()");
  const int32_t i = api_raw(L, 1);
  if (i < 0 || i >= 64 * FX_ONE) return 0;
  int32_t &word = cs.cartdata_words[fx_to_int(i)];
  const int32_t v = api_raw(L, 2);
  if (word != v) cs.cartdata_dirty = 1;
  word = v;
  return 0;
}

// ------------------------------------------------------------ menu labels

int vn_menuitem(lua_State *L) {
  const int32_t i = api_raw(L, 1);
  if (i < FX_ONE || i >= 6 * FX_ONE) return 0;
  char *label = pstate.cart_state.menu_labels[fx_to_int(i)];
  set_field(label, sizeof pstate.cart_state.menu_labels[0], api_has_text(L, 2) ? lua_tostring(L, 2) : "", 16);
  return 0;
}

// ------------------------------------------------------------ online functions

int vn_logout(lua_State *L) {
  lua_pushnil(L);
  return 1;
}

int vn_forumreq(lua_State *L) {
  if (!showed_forumreq_error) {
    showed_forumreq_error = true;
    show_message("can not connect to forumreq host", 2000);
  }
  lua_pushnil(L);
  return 1;
}

int vn_scoresub(lua_State *L) {
  if (!showed_scoresub_error) {
    showed_scoresub_error = true;
    show_message("high scores not implemented yet!", 2000);
  }
  lua_pushnil(L);
  lua_pushinteger(L, 0);
  return 2;
}

int vn_radio(lua_State *L) {
  lua_pushnil(L);
  lua_pushinteger(L, 0);
  return 2;
}

int vn_set_draw_slice(lua_State *) { return 0; }

// ------------------------------------------------------------ load

namespace {

bool is_clipboard_name(const char *name) {
  for (const char *n : {"@clip", "@clip.vn", "@clip.png", "@clip.vn.png"})
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// The extension the cart loader found the name under: what the working
// cart's file name has past the name (empty when it is the name itself).
const char *found_extension(const char *name) {
  const char *file = wexo_get_filename_without_path(pitem->name);
  const char *base = wexo_get_filename_without_path(name);
  const size_t n = std::strlen(base);
  return std::strncmp(file, base, n) == 0 ? file + n : "";
}

void report_load_failure() {
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cart_program) return;
  vorn_print(cs.text_cart_error == 1   ? "could not load: future version"
             : cs.text_cart_error == 2 ? "could not load: code size > 64k"
                                       : "could not load");
  cs.text_cart_error = 0;
}

}  // namespace

// load(name, [breadcrumb], [param]): only a cart of the data container is
// loaded; it becomes the working cart and, while a cart program runs, is run
// at the next update. True when it loaded, false when it did not.
int vn_load(lua_State *L) {
  vorn5_cart_state &cs = pstate.cart_state;
  if (pstate.reset_glitch_counter > 0) return 0;
  save_cdata();
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  const char *name = lua_tostring(L, 1);
  const char *breadcrumb = !api_given(L, 2) ? nullptr : api_has_text(L, 2) ? lua_tostring(L, 2) : "";
  if (!api_given(L, 2) && !cs.cart_program) reset_run_chain();
  set_field(cs.next_param, sizeof cs.next_param, api_has_text(L, 3) ? lua_tostring(L, 3) : "", 1024);
  app.load_status = 0;
  char old_file[sizeof cs.cart_file];
  std::memcpy(old_file, cs.cart_file, sizeof old_file);

  if (name[0] == '#' || is_clipboard_name(name) || !get_embedded_cart_hash_for_filename(name, 1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // "__" names are the sandboxed cstore files, never carts to run; no
  // dropped cart is kept for "@dropped" yet.
  const bool refused = std::strncmp(name, "__", 2) == 0 || std::strcmp(name, "@dropped") == 0;
  if (refused || load_working_cart(name) != 0) {
    report_load_failure();
    lua_pushboolean(L, 0);
    return 1;
  }
  const vorn5_cart *cart = pitem->cart;
  if (!cs.cart_program) {
    std::snprintf(global_str, sizeof global_str, "loaded %s%s (%d chars)", name, found_extension(name),
                  cart && cart->code ? int(std::strlen(cart->code)) : 0);
    vorn_print(global_str);
  }
  if (breadcrumb && std::strlen(breadcrumb) >= 2) add_run_chain_item(old_file, breadcrumb, 0);
  reset_runtime_state();
  if (ctext *tab = pstate.current_tab) {
    tab->cursor = tab->sel_start = tab->sel_end = 0;
    tab->scroll_x = tab->scroll_y = 0;
  }
  vorn5_reload(&pstate, cs.machine_cart, 0, 0, VORN5_CART_IMAGE_BYTES);
  spend_cpu(0x800000);
  if (!pstate.exec_mode && cs.cart_program) {
    cs.pending_command = 1;
    if (std::strcmp(old_file, cs.cart_file) != 0) cs.disk_wait_frames = 30;
  }
  lua_pushboolean(L, 1);
  return 1;
}
