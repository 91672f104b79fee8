// Online cart downloads (see the header for the invariants).
#include "vorn5_download.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_browse.h"
#include "vorn5_browse_screen.h"
#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_text.h"
#include "vorn5_forum_cache.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "vorn5_run_chain.h"
#include "vorn5_runtime.h"
#include "vorn5_working_cart.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "platform/wexo_events.h"
#include "wexo_file.h"
#include "wexo_stable.h"
#include "wexo_system.h"

namespace {

constexpr int kEscapeScancode = 41;
constexpr int kPauseButton = 6;

// Guards app.download_state changes and the generation.
std::mutex download_lock;
uint32_t download_generation = 0;  // bumped at each start and cancel

char url_buffer[1024];

// What a worker owns: its own copies, nothing of `app` but the state word.
struct download_job {
  std::string url;
  std::string destination;
  uint32_t generation;
  int32_t start_state;  // 1, or -1 for a silent check
  int32_t max_seconds;
};

void copy_field(char *dst, size_t room, const char *src) {
  const size_t n = src ? strnlen(src, room - 1) : 0;
  std::memmove(dst, src ? src : "", n);
  dst[n] = '\0';
}

bool contains(const char *text, const char *part) { return text && std::strstr(text, part) != nullptr; }

// The file name after the last '/' (the application-data folder's own name
// must not decide what kind of file a download is).
const char *base_name(const char *path) {
  const char *slash = path ? std::strrchr(path, '/') : nullptr;
  return slash ? slash + 1 : path ? path : "";
}

// A number in an info file: 0 when there is none, clamped to 32 bits.
int32_t info_number(const stable *info, const char *key) {
  if (!cdict_entries(info, key)) return 0;
  const long long v = std::strtoll(wexo_sts(info, key, 0), nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The download timeout of config.txt, 30 s when it is not set.
int32_t download_timeout_seconds() { return cconfig.timeout > 0 ? cconfig.timeout : 30; }

// The application-data path of a cache path; empty when it does not fit.
std::string appdata_path(const char *name) {
  char out[WEXO_PATH_SIZE];
  if (!name || !name[0] || wexo_prefix_with_appdata_path(name, out) != 0) return std::string();
  return out;
}

// Makes the folders of a file path that are missing.
void make_parent_folders(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  wexo_mkdir_parents(path.substr(0, slash).c_str(), 0755);
}

// A new empty file beside path, named ".NAME.XXXXXX"; its name, or empty.
std::string make_temporary_beside(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "." + name.substr(0, 64) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return std::string();
  // A fixed mode: reading the umask would change it for every thread.
  fchmod(fd, 0644);
  close(fd);
  return temp;
}

// The whole file, at most limit bytes; false when it cannot be read or is
// larger. Plain stdio: safe on the worker thread.
bool read_plain_file(const char *path, size_t limit, std::vector<uint8_t> *out) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (out->size() + n > limit) {
      ok = false;
      break;
    }
    out->insert(out->end(), buf, buf + n);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

// 1 when the bytes decode as a PNG of at most 16384 by 16384 pixels. The
// pixels go into a buffer of this call's own (no engine object).
bool decodes_as_png(const std::vector<uint8_t> &bytes) {
  if (bytes.empty()) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(size_t(PNG_IMAGE_SIZE(image)));
  } catch (...) {
    png_image_free(&image);
    return false;
  }
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The file test of check_forum_file_ok, of a file whose name (for the PNG
// rule) may differ from its path.
bool file_is_good(const char *path, const char *name) {
  if (!path || !path[0]) return false;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > VORN5_DOWNLOAD_MAX_BYTES) return false;
  if (!contains(name, ".png")) return true;
  std::vector<uint8_t> bytes;
  return read_plain_file(path, VORN5_DOWNLOAD_MAX_BYTES, &bytes) && decodes_as_png(bytes);
}

// Sets the state from `from` to `to` under the lock; false when it was not
// `from`.
bool change_state(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> hold(download_lock);
  int32_t expected = from;
  return app.download_state.v.compare_exchange_strong(expected, to);
}

void release_thread() {
  if (app.download_thread) wexo_destroy_thread(app.download_thread);
  app.download_thread = nullptr;
}

bool program_runs() { return pstate.cart_state.cart_program != 0; }

// A line at the prompt, the cursor first moved up 6 pixels.
void print_up(const char *text, int colour) {
  pstate.cart_state.draw_state.cursor_y -= 6;
  vorn_print_col(text, colour);
}

// Starts the worker for the download fields when the state is 0 (the
// state then becomes start_state); false when one exists or it could not
// start.
bool start_download(const char *url, const char *destination, int update_check, int32_t start_state) {
  if (!url || !url[0] || !destination || !destination[0]) return false;
  std::unique_ptr<download_job> job(new download_job{});
  {
    std::lock_guard<std::mutex> hold(download_lock);
    if (app.download_state.load() != 0) return false;
    download_generation++;
    job->generation = download_generation;
    app.download_state = start_state;
  }
  copy_field(app.download_url, sizeof app.download_url, url);
  copy_field(app.download_destination, sizeof app.download_destination, destination);
  app.download_start_ms = wexo_get_time();
  app.download_update_check = update_check;
  job->url = app.download_url;
  job->destination = app.download_destination;
  job->start_state = start_state;
  const int32_t timeout = download_timeout_seconds();
  job->max_seconds = timeout + VORN5_DOWNLOAD_GRACE_SECONDS;
  make_parent_folders(job->destination);
  release_thread();
  download_job *raw = job.release();
  app.download_thread = wexo_create_thread(download_worker, raw);
  if (!app.download_thread || !app.download_thread->handle) {
    delete raw;
    release_thread();
    change_state(start_state, start_state == -1 ? 0 : 3);
    return false;
  }
  return true;
}

// The messages of a PNG cart that does not load, by its load error.
const char *png_error_message(int error, int browser) {
  switch (error) {
    case 1: return "could not connect to forum";
    case 2: return "could not load";
    case 3: return "future version. please update!";
    case 4: return "cartridge data is corrupted";
    case 5: return browser ? "wrong size for a vorn-5 cart" : nullptr;
    default: return nullptr;
  }
}

// After a cart is in place: a running cart goes on at the next update,
// else the prompt says what arrived.
void report_cart_arrival(const char *title, const char *id) {
  if (program_runs() && !pstate.exec_mode) {
    run_chain_confirm_pending();
    pstate.cart_state.pending_command = 1;
    pstate.cart_state.disk_wait_frames = 20;
    return;
  }
  print_up("downloading.. ok", 6);
  char clean[VORN5_NAME_BYTES];
  copy_field(clean, sizeof clean, title);
  sanitise_title_string(clean);
  vorn_print_col(clean, 14);
  const vorn5_cart *cart = pitem->cart;
  const int length = cart && cart->code ? int(strnlen(cart->code, VORN5_CODE_BLOCK)) : 0;
  char line[1200];
  std::snprintf(line, sizeof line, "loaded #%s (%d chars)", id ? id : "", length);
  vorn_print_col(line, 6);
}

// A finished info file of a cart load by listing id (poll step 3a).
void take_info_file() {
  const char *destination = app.download_destination;
  stable *info = wexo_load_stable_config(destination);
  // The permanent name: the destination without "temp-" after its last folder.
  std::string permanent = destination;
  const size_t slash = permanent.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (permanent.compare(base, 5, "temp-") == 0) permanent.erase(base, 5);
  bool use = false;
  if (info) {
    const char *zid = wexo_sts(info, "zid", 0);
    if (std::strlen(zid) >= 2) {
      std::vector<uint8_t> bytes;
      if (permanent != destination && read_plain_file(destination, VORN5_DOWNLOAD_MAX_BYTES, &bytes))
        vorn5_write_file_safely(permanent.c_str(), bytes.data(), bytes.size());
      use = true;
    } else if (!std::strcmp(wexo_sts(info, "catsub", 0), "0")) {
      use = true;
    }
  }
  if (!use) {
    wexo_destroy_stable(info);
    info = wexo_load_stable_config(permanent.c_str());
    if (!info) {
      if (!program_runs()) print_up("could not connect to forum", 6);
      run_chain_cancel_pending();
      app.load_status = -3;
      return;
    }
  }
  const char *zid = wexo_sts(info, "zid", 0);
  const std::string cache = std::strlen(zid) >= 2 ? appdata_path(get_forum_cart_filename(zid)) : std::string();
  if (!cache.empty()) {
    if (load_working_cart(cache.c_str()) != 0) {
      set_running_item_from_nfo(info);
      char title[VORN5_NAME_BYTES];
      copy_field(title, sizeof title, cdict_entries(info, "title") ? wexo_sts(info, "title", 0) : "");
      sanitise_title_string(title);
      download_forum_cart(zid);
      copy_field(app.download_title, sizeof app.download_title, title);
    } else {
      set_running_item_from_nfo(info);
      app.load_status = 5;
      report_cart_arrival(cdict_entries(info, "title") ? wexo_sts(info, "title", 0) : "", zid);
    }
  } else {
    if (std::strcmp(wexo_sts(info, "catsub", 0), "0") != 0) {
      if (program_runs()) show_message("could not fetch cart", 1900);
      else print_up("could not fetch cart", 6);
      app.load_status = -2;
    } else {
      if (!program_runs()) print_up("could not find cart", 6);
      app.load_status = -1;
    }
    run_chain_cancel_pending();
    pstate.cart_state.disk_wait_frames = 0;
  }
  pstate.icon_frame_count = 0;
  wexo_destroy_stable(info);
}

// A finished PNG cart: installed, or the load error's result and message
// (ms: how long the message shows; browser: the browser's messages).
bool take_cart_file(int ms, int browser) {
  const char *destination = app.download_destination;
  vorn5_cart *cart = load_vorn5_cart_png(destination);
  if (!cart) {
    app.load_status = -10 - app.png_load_error;
    if (const char *m = png_error_message(app.png_load_error, browser)) show_message(m, ms);
    return false;
  }
  prepare_loaded_cart(cart, destination);
  app.load_status = 6;
  return true;
}

}  // namespace

char get_platform_char() { return VORN5_PLATFORM_LETTER; }

const char *get_forum_cart_url(const char *service, const char *id) {
  url_buffer[0] = '\0';
  if (!service || !service[0] || !id || std::strlen(id) < 2 || !vorn5_is_safe_id(id)) return url_buffer;
  const int n = std::snprintf(url_buffer, sizeof url_buffer, "%s/forum/get_cart.php?cat=7&play_src=%d&zid=%s",
                              service, app.play_source, id);
  if (n < 0 || size_t(n) >= sizeof url_buffer) url_buffer[0] = '\0';
  return url_buffer;
}

void download_forum_cart(const char *id) {
  const bool usable = id && std::strlen(id) >= 2 && vorn5_is_safe_id(id);
  const std::string destination = usable ? appdata_path(get_forum_cart_filename(id)) : std::string();
  const std::string url = usable ? get_forum_cart_url(app.service_address, id) : std::string();
  if (!usable || destination.empty()) {
    cancel_download("download failed");
    return;
  }
  // No service address: nothing may leave the machine; the download fails
  // as one that cannot connect.
  if (url.empty()) {
    if (app.download_state.load() != 0) return;
    show_message("download failed", 1500);
    app.load_status = -3;
    run_chain_cancel_pending();
    pstate.cart_state.disk_wait_frames = 0;
    return;
  }
  // A title is kept only for the download an info file started (it sets
  // the title after this call).
  if (start_download(url.c_str(), destination.c_str(), 0, 1)) app.download_title[0] = '\0';
}

void download_file(const char *url, const char *destination, int update_check) {
  start_download(url, destination, update_check, 1);
}

void download_file_silently(const char *url, const char *destination) { start_download(url, destination, 1, -1); }

void download_list(const char *list_name, const char *query, int start_index) {
  if (!vorn5_is_safe_id(list_name) || std::strlen(list_name) > 64 || !app.service_address[0]) return;
  if (app.download_state.load() != 0) return;
  char name[160];
  if (start_index != 0) {
    std::snprintf(name, sizeof name, "forum/temp_%s__.pip.png", list_name);
    app.download_list_copy[0] = '\0';
  } else {
    std::snprintf(name, sizeof name, "forum/temp_%s.pip.png", list_name);
    char copy[160];
    std::snprintf(copy, sizeof copy, "forum/%s.pip.png", list_name);
    copy_field(app.download_list_copy, sizeof app.download_list_copy, appdata_path(copy).c_str());
  }
  char url[1024];
  const int n = std::snprintf(url, sizeof url, "%s/forum/list_carts.php?max=32&start_index=%d&%s&version=%s%c&cfil=%d",
                              app.service_address, start_index, query ? query : "", VORN5_SERVICE_VERSION,
                              get_platform_char(), app.browse_filter);
  if (n < 0 || size_t(n) >= sizeof url) return;
  start_download(url, appdata_path(name).c_str(), 0, 1);
}

int download_worker(void *data) {
  std::unique_ptr<download_job> job(static_cast<download_job *>(data));
  const std::string temp = make_temporary_beside(job->destination);
  bool good = !temp.empty() &&
              wexo_wget_limited(job->url.c_str(), temp.c_str(), job->max_seconds, VORN5_DOWNLOAD_MAX_BYTES) == 0 &&
              file_is_good(temp.c_str(), job->destination.c_str());
  {
    std::lock_guard<std::mutex> hold(download_lock);
    const bool mine = download_generation == job->generation && app.download_state.load() == job->start_state;
    if (mine && good && std::rename(temp.c_str(), job->destination.c_str()) != 0) good = false;
    if (!good || !mine) std::remove(temp.c_str());
    if (mine) {
      int32_t expected = job->start_state;
      const int32_t result = good ? 2 : job->start_state == -1 ? 0 : 3;
      app.download_state.v.compare_exchange_strong(expected, result);
    }
  }
  return 0;
}

void cancel_download(const char *message) {
  {
    std::lock_guard<std::mutex> hold(download_lock);
    download_generation++;
    app.download_state = 0;
  }
  release_thread();
  if (message) show_message(message, 1500);
  pstate.cart_state.disk_wait_frames = 0;
}

int check_forum_file_ok(const char *path) { return file_is_good(path, path) ? 1 : 0; }

void dl_on_load() {
  const int32_t to = check_forum_file_ok(app.download_destination) ? 2 : 3;
  change_state(1, to);
}

void dl_on_error() { change_state(1, 3); }

void update_load_download() {
  vorn5_cart_state &cs = pstate.cart_state;
  // 1. The timeout.
  const int32_t timeout_ms = download_timeout_seconds() * 1000;
  if (app.download_state.load() == 1 && wexo_get_time() - app.download_start_ms > timeout_ms) {
    cancel_download(nullptr);
    run_chain_cancel_pending();
    if (!program_runs()) print_up("download timed out", 6);
    if (app.download_state.load() == 0) return;
  }
  // 2. Escape, or the pause button of a running program.
  vorn5_button_state &b = cs.button_state;
  if (wexo_get_key_state(kEscapeScancode) || (program_runs() && b.btn_current[0][kPauseButton])) {
    cancel_download(nullptr);
    run_chain_cancel_pending();
    if (!program_runs()) print_up("downloading.. cancelled", 6);
    b.btn_current[0][kPauseButton] = 0;
    b.btn_blocked[0][kPauseButton] = 1;
    return;
  }
  // 3. A good file.
  if (app.download_state.load() == 2) {
    if (!change_state(2, 0)) return;
    release_thread();  // the worker has stored its result: its record goes
    const char *destination = app.download_destination;
    const char *name = base_name(destination);
    if (contains(name, ".nfo") && app.download_update_check == 0) {
      take_info_file();
    } else if (contains(name, ".nfo")) {
      check_cart_update_nfo(destination);
    } else if (take_cart_file(1900, 0)) {
      report_cart_arrival(app.download_title, get_zid_from_filename(destination));
    }
    return;
  }
  // 4. A failed download.
  if (app.download_state.load() == 3) {
    if (!change_state(3, 0)) return;
    release_thread();
    app.load_status = -3;
    run_chain_cancel_pending();
    if (program_runs()) show_message("download failed", 1900);
    else print_up("download failed", 6);
  }
}

int check_cart_update_nfo(const char *info_path) {
  stable *info = info_path ? wexo_load_stable_config(info_path) : nullptr;
  if (!info) return 0;
  const char *zid = wexo_sts(info, "zid", 0);
  const std::string cache = std::strlen(zid) >= 2 ? appdata_path(get_forum_cart_filename(zid)) : std::string();
  wexo_destroy_stable(info);
  const char *current = pstate.cart_state.cart_file;
  if (cache.empty() || pstate.overlay == 0 || get_run_chain_label() || cache == current) return 0;
  // The revision dash is looked for in the file name only.
  const size_t dash = cache.find_last_of('-');
  const size_t slash = cache.find_last_of('/');
  if (dash == std::string::npos || (slash != std::string::npos && dash < slash)) return 0;
  if (std::strncmp(current, cache.c_str(), dash) != 0) return 0;
  app.update_available = 1;
  return 1;
}

void update_browse_download() {
  const int32_t timeout_ms = download_timeout_seconds() * 1000;
  const int32_t elapsed = wexo_get_time() - app.download_start_ms;
  if (app.download_state.load() == 1 && elapsed > timeout_ms) {
    cancel_download("timeout");
    return;
  }
  if (elapsed < 500) return;
  if (app.download_state.load() == 3) {
    if (change_state(3, 0)) show_message("could not connect to forum.", 1500);
    release_thread();
    return;
  }
  if (app.download_state.load() != 2 || !change_state(2, 0)) return;
  release_thread();
  const char *destination = app.download_destination;
  const char *name = base_name(destination);
  if (contains(name, ".pip")) {
    const bool more = contains(name, "__");
    browse_list_record *list = nullptr;
    for (int i = 1; i < browse_lists; i++)
      if (browse_list[i].name && contains(name, browse_list[i].name)) list = &browse_list[i];
    browse_list_record &current = browse_list[list_index];
    if (list) {
      if (populate_browse_list_from_png_file(list, destination, more) != 0) {
        show_message("could not connect to forum", 1500);
      } else {
        if (app.download_list_copy[0]) {
          std::vector<uint8_t> bytes;
          if (read_plain_file(destination, VORN5_DOWNLOAD_MAX_BYTES, &bytes))
            vorn5_write_file_safely(app.download_list_copy, bytes.data(), bytes.size());
        }
        if (!more && list->count >= 2) current.cursor = 1;
      }
    }
    if (current.cursor > current.count - 1) current.cursor = current.count - 1;
    if (current.cursor < 0) current.cursor = 0;
  } else if (contains(name, ".nfo")) {
    check_cart_update_nfo(destination);
  } else if (contains(name, ".vn.png")) {
    take_cart_file(1500, 1);
  }
}

int set_item_from_nfo(browse_item *item, const stable *info) {
  if (!item || !info) return 0;
  cbitmap *label = item->label;
  std::memset(item, 0, sizeof *item);
  item->label = label;
  if (cdict_entries(info, "title")) copy_field(item->title, sizeof item->title, wexo_sts(info, "title", 0));
  if (cdict_entries(info, "author")) copy_field(item->author, sizeof item->author, wexo_sts(info, "author", 0));
  if (cdict_entries(info, "zid")) copy_field(item->zid, sizeof item->zid, wexo_sts(info, "zid", 0));
  if (cdict_entries(info, "mid")) copy_field(item->mid, sizeof item->mid, wexo_sts(info, "mid", 0));
  item->catsub = info_number(info, "catsub");
  item->kind = BROWSE_KIND_CART;
  sanitise_browse_item(item);
  return 1;
}

int set_running_item_from_nfo(const stable *info) { return set_item_from_nfo(&running_item, info); }

void browse_update_cartridge_to_newer_version() {
  stable *info = wexo_load_stable_config(app.download_destination);
  if (!info) return;
  browse_list_record &list = browse_list[list_index];
  browse_item *item = list.cursor >= 0 && list.cursor < list.count ? &list.items_data[list.cursor] : nullptr;
  if (!item) {
    std::memset(&dummy_browse_item, 0, sizeof dummy_browse_item);
    item = &dummy_browse_item;
  }
  set_item_from_nfo(item, info);
  if (list_index == BROWSE_LIST_FAVOURITES) save_browse_favourites();
  suspend_program();
  app.return_mode = 2;
  action_current_browse_item();
  wexo_destroy_stable(info);
}
