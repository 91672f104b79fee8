// The application shell: the four hooks the engine calls (start-up, update,
// draw, exit) and the container check of start-up.
//
// Start-up runs its steps in one fixed order: the records cleared and the
// settings' defaults set before the engine reads config.txt, the command
// line after it, then the folders, the data container (checked whole before
// the screen opens), the screen and its bitmaps, the working cart, the boot,
// the code tabs, the audio device last, and the command-line cart of exec
// and export mode. A run that cannot go on prints why and ends with status 1.
//
// Invariants:
// - After start-up every record the console machine and the mixer read
//   exists (bitmaps, carts, pods, code tabs) and stays until the process ends.
// - With the virtual clock, the offline mix has rendered exactly the whole
//   183-sample ticks due at 22050 Hz by the clock's time, whenever no audio
//   device plays.
#include "vorn5_shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_boot.h"
#include "vorn5_capture.h"
#include "vorn5_cart.h"
#include "vorn5_cart_data.h"
#include "vorn5_cart_url.h"
#include "vorn5_cart_text.h"
#include "vorn5_code_tabs.h"
#include "vorn5_dbmp.h"
#include "vorn5_draw.h"
#include "vorn5_frontend.h"
#include "vorn5_gpio.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_mixer.h"
#include "vorn5_print.h"
#include "vorn5_runtime.h"
#include "vorn5_serial.h"
#include "vorn5_settings.h"
#include "vorn5_sound_clip.h"
#include "vorn5_update.h"
#include "wexo.h"

namespace {

int64_t offline_ticks = 0;   // 183-sample ticks the offline mix has rendered

constexpr int32_t mix_tick_samples = 183;
constexpr int32_t mix_rate = 22050;

[[noreturn]] void end_run(int status) {
  std::fflush(stdout);
  wexo_exit();
  std::exit(status);
}

template <typename T>
T *item_of(cpod *pod, int slot, int32_t type) {
  return static_cast<T *>(cpod_get_item(pod, slot, type));
}

// Item n of the container as a stream rewound to its start.
cfile *container_item(int n) {
  cfile *f = item_of<cfile>(pstate.data_pod, n, CPOD_FILE);
  if (f) f->pos = 0;
  return f;
}

struct drawn_item {
  int first, last;   // resource items first..last
  int32_t depth;     // 0: any
  int32_t min_w, min_h;
};

// The resource items the front-end draws, with the kind and least size each
// drawing needs.
const drawn_item drawn_items[] = {
    {2, 2, 0, 40, 10},        // boot logo
    {6, 6, 32, 1, 1},         // window icon
    {89, 89, 8, 1, 1},        // mouse pointer of the controls picture
    {145, 145, 32, 160, 205}, // cart card
    {168, 175, 8, 1, 1},      // key configuration pictures
    {188, 188, 8, 1, 1},      // favourite marker
    {212, 223, 0, 12, 12},    // disk icon frames
    {226, 227, 0, 1, 1},      // devkit badges
    {229, 244, 0, 12, 12},    // download icon frames
    {245, 245, 8, 7, 7},      // menu pointer
    {246, 246, 8, 2, 2},      // controls picture (a 1 x 1 placeholder is no picture)
    {247, 248, 8, 7, 7},      // button icons
    {249, 249, 0, 3, 1},      // TV frame
};

bool resource_ok(int slot) {
  cpod *r = pstate.resource_pod;
  if (slot == 1) {
    // The palette: 768 bytes of RGB.
    return item_of<void>(r, 1, CPOD_PALETTE) != nullptr;
  }
  if (slot == 4) {
    const cfile *title = item_of<cfile>(r, 4, CPOD_FILE);
    return title && title->data && title->length > 0 && std::memchr(title->data, 0, size_t(title->length));
  }
  for (const drawn_item &d : drawn_items) {
    if (slot < d.first || slot > d.last) continue;
    const cbitmap *b = item_of<cbitmap>(r, slot, CPOD_BITMAP);
    return b && b->pixels && (d.depth == 0 || b->depth == d.depth) && b->width >= d.min_w && b->height >= d.min_h;
  }
  return true;
}

// What start-up reads of the container, checked before the screen opens:
// "bad data.pod: ..." and status 1 for the first thing missing.
void check_container() {
  for (int n = 0; n < 3; n++)
    if (!item_of<cfile>(pstate.data_pod, n, CPOD_FILE)) {
      std::printf("bad data.pod: item %d\n", n);
      end_run(1);
    }
  if (!pstate.boot_cart) {
    std::printf("bad data.pod: item 0\n");
    end_run(1);
  }
  if (!pstate.resource_pod) {
    std::printf("bad data.pod: item 1\n");
    end_run(1);
  }
  if (!pstate.font_pod) {
    std::printf("bad data.pod: item 2\n");
    end_run(1);
  }
  auto refuse = [](int slot) {
    std::printf("bad data.pod: resource item %d\n", slot);
    end_run(1);
  };
  for (int s : {1, 4})
    if (!resource_ok(s)) refuse(s);
  for (const drawn_item &d : drawn_items)
    for (int s = d.first; s <= d.last; s++)
      if (!resource_ok(s)) refuse(s);
  bool font_ok = pstate.font_pod->count == 256;
  for (int g = 0; font_ok && g < 256; g++) {
    const cbitmap *b = item_of<cbitmap>(pstate.font_pod, g, CPOD_BITMAP);
    font_ok = b && b->pixels && b->depth == 8;
  }
  if (!font_ok) {
    std::printf("bad data.pod: font\n");
    end_run(1);
  }
}

// Mirrors the ampersand glyph: pixels 0 and 2 of its first five rows.
void flip_ampersand_glyph() {
  cbitmap *g = item_of<cbitmap>(pstate.font_pod, 38, CPOD_BITMAP);
  if (!g || g->depth != 8 || g->width < 3) return;
  for (int y = 0; y < 5 && y < g->height; y++) std::swap(g->rows[y][0], g->rows[y][2]);
}

int clamp_cells(int n) { return n < 1 ? 1 : n > 8 ? 8 : n; }

void open_screen() {
  int w = 128, h = 128;
  if (app.tv_frame != 0) {
    w = 144;
    h = 136;
  } else if (app.displays_x > 1 || app.displays_y >= 2) {
    w = 128 * clamp_cells(app.displays_x);
    h = 128 * clamp_cells(app.displays_y);
  }
  wexo_set_screen(w, h, 8, 0x100);
}

void create_bitmaps() {
  for (cbitmap *&d : pstate.display_bitmap) d = wexo_create_bitmap(128, 128, 8);
  pstate.screen_bitmap = pstate.display_bitmap[0];
  pstate.output_bitmap = wexo_create_bitmap(128, 128, 8);
  app.recording_bitmap = wexo_create_bitmap(128, 128, 8);
  pstate.sheet_dbmp = create_dbmp(128, 128);
  pstate.map_dbmp = create_dbmp(128, 128);
  for (dbmp *&d : pstate.sfx_dbmp) d = create_dbmp(8, 32);
  pstate.scratch_bitmap_1x1 = wexo_create_bitmap(1, 1, 8);
  pstate.scratch_bitmap_8x8 = wexo_create_bitmap(8, 8, 8);
}

// Exec and export mode: the command-line cart as working cart, or status 1.
void load_command_line_cart() {
  char path[WEXO_PATH_SIZE] = "";
  const bool resolved = app.cart_name[0] != '\0' && wexo_resolve_filename(app.cart_name, path) == 0;
  if (!resolved || load_working_cart(path) != 0) {
    std::printf("could not load %s\n", app.cart_name);
    end_run(1);
  }
  app.cart_loaded = 1;
  if (app.export_target[0] != '\0') {
    pstate.exec_mode = 1;
    char root[sizeof pstate.root_folder];
    std::memcpy(root, pstate.root_folder, sizeof root);
    std::strcpy(pstate.root_folder, "./");
    pstate.current_folder[0] = '\0';
    const int failed = do_export(app.export_target);
    std::memcpy(pstate.root_folder, root, sizeof root);
    end_run(failed ? 1 : 0);
  }
  pstate.cart_state.machine_mode = 0;
  pstate.cart_state.pending_command = 1;
}

// With the virtual clock and no device, the mix advances by the whole ticks
// due at the clock's time.
void render_offline_audio() {
  if (wexo_virtual_clock_step <= 0 || wexo_audio_device) return;
  const int64_t due = int64_t(wexo_get_time()) * mix_rate / 1000 / mix_tick_samples;
  static int16_t samples[mix_tick_samples];
  while (offline_ticks < due) {
    offline_ticks++;
    if (wexo_state.audio_silence || wexo_state.paused) continue;
    wexo_mixer_callback_0(nullptr, reinterpret_cast<uint8_t *>(samples), int(sizeof samples));
  }
}

}  // namespace

void vorn5_release_start_up_records() {
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = nullptr;
  wexo_destroy_vorn5_cart(pstate.cart_state.machine_cart);
  wexo_destroy_vorn5_cart(pstate.boot_cart);
  pstate.boot_cart = nullptr;
  wexo_destroy_pod(pstate.font_pod);
  wexo_destroy_pod(pstate.resource_pod);
  wexo_destroy_pod(pstate.data_pod);
  pstate.font_pod = pstate.resource_pod = pstate.data_pod = nullptr;
  for (cbitmap *&d : pstate.display_bitmap) {
    wexo_destroy_bitmap(d);
    d = nullptr;
  }
  pstate.screen_bitmap = nullptr;
  vorn5_capture_shutdown();
  for (cbitmap **b : {&pstate.output_bitmap, &app.recording_bitmap, &pstate.scratch_bitmap_1x1,
                      &pstate.scratch_bitmap_8x8, &pstate.prompt_screen}) {
    wexo_destroy_bitmap(*b);
    *b = nullptr;
  }
  destroy_dbmp(pstate.sheet_dbmp);
  destroy_dbmp(pstate.map_dbmp);
  pstate.sheet_dbmp = pstate.map_dbmp = nullptr;
  for (dbmp *&d : pstate.sfx_dbmp) {
    destroy_dbmp(d);
    d = nullptr;
  }
  reset_tool_clipboard();
  destroy_print_buffer();
  vorn5_destroy_code_tabs();
  wexo_free(app.clip_text);
  app.clip_text = nullptr;
  wexo_destroy_buffer(app.error_transcript);
  app.error_transcript = nullptr;
  if (L0_cart) lua_close(L0_cart);
  L0_cart = L0_command = L0 = nullptr;
}

int vorn5_exit_status() { return pstate.exec_mode && vorn5_run_failures > 0 ? 1 : 0; }

int wexo_main_init(int argc, char **argv) {
  // 1-5: records, defaults, title, config callbacks.
  static const vorn5_app blank{};
  app = blank;
  init_print_context();
  set_default_app_config();
  wexo_set_application_title("vorn-5");
  wexo_set_load_config_func(vorn5_load_config);
  wexo_set_save_config_func(vorn5_save_config);
  vorn5_clear_machine_record();
  // 6-7: the engine (config.txt), then the command line.
  wexo_init();
  vorn5_step_ms = 0;
  vorn5_frame_limit = 0;
  if (process_arguments(argc, argv) != 0) end_run(1);
  if (vorn5_step_ms > 0) wexo_set_virtual_clock(vorn5_step_ms);
  update_previous_time = 0;
  update_skipped_run = 0;
  update_frame_parity = 0;
  update_frames_run = 0;
  draw_call_count = 0;
  draw_fifth_call_ms = 0;
  offline_ticks = 0;
  // 8-11: serial audio, folders, screen size, root and cart-data folders.
  wexo_set_post_mix_func(mix_serial_sound_buffer);
  for (const char *name : {"carts/", "backup/", "cdata/", "cstore/", "plates/", "forum/", "forum/carts/",
                           "forum/labels/"}) {
    char path[WEXO_PATH_SIZE];
    if (wexo_prefix_with_appdata_path(name, path) == 0 && path[0]) wexo_mkdir(path);
  }
  if (cconfig.screen_w < 32 || cconfig.screen_h < 32) {
    cconfig.screen_w = 580;
    cconfig.screen_h = 540;
  }
  wexo_set_window_size(cconfig.window_w, cconfig.window_h);
  init_path(pstate.root_folder, "carts/");
  init_path(pstate.cdata_folder, "cdata/");
  // 12-14: the editors' clipboards, machine cart, container path, the exec line.
  reset_tool_clipboard();
  pstate.cart_state.machine_cart = wexo_create_vorn5_cart();
  char pod_path[WEXO_PATH_SIZE];
  wexo_prefix_with_program_path("data.pod", pod_path);
  if (pstate.exec_mode) {
    std::printf("RUNNING: %s\n", app.cart_name);
    std::fflush(stdout);
  }
  // 15-18: the container, its three items, the ampersand, the title.
  pstate.data_pod = wexo_load_pod(pod_path);
  if (!pstate.data_pod) {
    std::printf("couldn't load %s\n", pod_path);
    end_run(1);
  }
  if (cfile *f = container_item(0)) pstate.boot_cart = wexo_load_vorn5_cart_from_file(f, 0);
  if (cfile *f = container_item(1)) pstate.resource_pod = wexo_load_pod_file(f);
  if (cfile *f = container_item(2)) pstate.font_pod = wexo_load_pod_file(f);
  check_container();
  if (app.flip_ampersand != 0) flip_ampersand_glyph();
  const cfile *title = item_of<cfile>(pstate.resource_pod, 4, CPOD_FILE);
  wexo_set_window_title(reinterpret_cast<const char *>(title->data));
  // 19-22: screen, icon, palette, bitmaps, working cart.
  open_screen();
  wexo_set_window_icon(item_of<cbitmap>(pstate.resource_pod, 6, CPOD_BITMAP));
  wexo_set_palette(item_of<uint8_t>(pstate.resource_pod, 1, CPOD_PALETTE));
  vorn5_capture_start(item_of<uint8_t>(pstate.resource_pod, 1, CPOD_PALETTE));
  create_bitmaps();
  pitem->name[0] = '\0';
  pitem->cart = wexo_create_vorn5_cart();
  // 23-25: boot, code tabs, untitled name.
  boot_init();
  create_code_tabs();
  set_untitled_filename();
  hash_cart(pitem->cart, pstate.cart_state.hash_at_save);
  // 26: the audio device, last.
  wexo_sound_init(22050, 1);
  cconfig.console_audio_mode = 1;
  // 27-29: the command-line cart, play source, accept-future, URL data.
  if (pstate.exec_mode || app.export_target[0] != '\0') load_command_line_cart();
  app.play_source = 2;
  cconfig.accept_future = app.accept_future;
  if (app.url_code[0] != '\0' || app.url_gfx[0] != '\0') {
    load_data_from_url(app.url_code, app.url_gfx);
    app.url_data_loaded = 1;
  }
  return 0;
}

int wexo_main_update() {
  vorn5_update();
  // Exec mode ends with its program: a cart that stopped or never started.
  if (pstate.exec_mode && pstate.cart_state.machine_mode == 0 && pstate.cart_state.pending_command == 0)
    wexo_quit = 1;
  if (vorn5_frame_limit > 0 && update_frames_run >= vorn5_frame_limit) wexo_quit = 1;
  render_offline_audio();
  return 0;
}

int wexo_main_draw() {
  vorn5_draw();
  return 0;
}

int wexo_main_exit() {
  save_cdata();
  gpio_close();
  if (app.input_file) std::fclose(app.input_file);
  if (app.output_file) std::fclose(app.output_file);
  app.input_file = app.output_file = nullptr;
  wexo_exit();
  return 0;
}
