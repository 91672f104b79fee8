// Output file names, the per-cart output folder and the PNG screenshot.
//
// Invariants:
// - every file written for the user lies in the desktop or in the per-cart
//   output folder, whose name is the cleaned base name: neither the title of
//   the data container nor a cart's output name can point elsewhere (a '/'
//   of the override is already a '_', and it holds no '.');
// - a file is written under a temporary name beside its destination and
//   takes its name only once complete; a numbered name is only ever linked
//   in where no file is, so no existing file is replaced by one;
// - an override replaces only a file this run wrote (written_paths); a file
//   of that name from elsewhere makes it numbered like the base name;
// - screenshot colours come from the palette kept at start-up, index 0
//   opaque in its own colour.
#include "vorn5_capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart_text.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_image.h"
#include "wexo_stream.h"

char get_output_filename_buffer[WEXO_PATH_SIZE];

namespace {

constexpr size_t kPngTitleChars = 120;    // a PNG name pattern holds 128 characters
constexpr size_t kShortTitleChars = 56;   // a GIF or WAV pattern holds 64
constexpr size_t kShortOverrideChars = 59;
constexpr int kMaxNumber = 1 << 20;       // numbered names tried before giving up
constexpr size_t kOutputBufferBytes = 1 << 16;

uint8_t start_palette[768];
bool have_start_palette = false;
char base_buffer[WEXO_PATH_SIZE];
std::set<std::string> written_paths;

bool is_png(const char *extension) { return std::strcmp(extension, "png") == 0; }

std::string cut(const std::string &text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

// Any directory entry takes a name, a dangling link or a folder too.
bool name_taken(const char *path) {
  struct stat entry;
  return lstat(path, &entry) == 0;
}

int place_in_folder(const std::string &name, int to_output_folder, char *out) {
  return to_output_folder ? prefix_with_file_output_path(name.c_str(), out)
                          : wexo_prefix_with_desktop_path(name.c_str(), out);
}

// The first "STEM_N.EXT" (N from 0) not taken in the destination; the
// folder is placed (and made) once, then each candidate is tested in it.
int free_numbered_path(const std::string &stem, const char *extension, int to_output_folder, char *out) {
  char folder[WEXO_PATH_SIZE];
  out[0] = '\0';
  if (place_in_folder("", to_output_folder, folder) != 0) return -1;
  for (int n = 0; n < kMaxNumber; n++) {
    const std::string path = folder + stem + "_" + std::to_string(n) + "." + extension;
    if (path.size() >= size_t(WEXO_PATH_SIZE)) return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    if (!name_taken(out)) return 0;
  }
  out[0] = '\0';
  return -1;
}

// The destination path of the next file of this kind: 0, or -1 (out empty).
// stem receives the numbered names' stem; numbered tells whether the name
// may only be taken where no file is.
int choose_output_path(const char *extension, int to_output_folder, char *out, std::string &stem, bool &numbered) {
  out[0] = '\0';
  const std::string override_name =
      cut(std::string(pstate.output_name, strnlen(pstate.output_name, sizeof pstate.output_name)),
          is_png(extension) ? sizeof pstate.output_name - 1 : kShortOverrideChars);
  if (!override_name.empty()) {
    if (place_in_folder(override_name + "." + extension, to_output_folder, out) != 0) return -1;
    if (!name_taken(out) || written_paths.count(out)) {
      numbered = false;
      return 0;
    }
    stem = override_name;
  } else {
    stem = cut(get_output_file_name_base(), is_png(extension) ? kPngTitleChars : kShortTitleChars);
  }
  numbered = true;
  return free_numbered_path(stem, extension, to_output_folder, out);
}

}  // namespace

// ------------------------------------------------------------ palette

void vorn5_capture_start(const uint8_t *palette) {
  written_paths.clear();
  have_start_palette = palette != nullptr;
  if (palette) std::memcpy(start_palette, palette, sizeof start_palette);
}

const uint8_t *vorn5_capture_palette() {
  if (have_start_palette) return start_palette;
  if (wexo_palette) return wexo_palette;
  static uint8_t grey[768];
  for (int i = 0; i < 256; i++) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = uint8_t(i);
  return grey;
}

// ------------------------------------------------------------ names

const char *get_output_file_name_base() {
  const char *title = get_embedded_cart_title();
  std::string base = cut(title && title[0] ? title : "VORN-5", sizeof base_buffer - 1);
  for (char &c : base) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                      c == '-' || c == '_';
    if (!keep) c = ' ';
  }
  std::memcpy(base_buffer, base.c_str(), base.size() + 1);
  return base_buffer;
}

int prefix_with_file_output_path(const char *name, char *out) {
  out[0] = '\0';
  char folder[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path("", folder) != 0) return -1;
  std::string path = std::string(folder) + "appdata";
  wexo_mkdir(path.c_str());
  path += "/";
  path += cut(get_output_file_name_base(), kPngTitleChars);
  wexo_mkdir(path.c_str());
  path += "/";
  path += name ? name : "";
  if (path.size() >= size_t(WEXO_PATH_SIZE)) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  wexo_debugf("file output path: %s\n", out);
  return 0;
}

const char *get_output_filename(const char *extension, int to_output_folder) {
  get_output_filename_buffer[0] = '\0';
  std::string stem;
  bool numbered = false;
  choose_output_path(extension, to_output_folder, get_output_filename_buffer, stem, numbered);
  return get_output_filename_buffer;
}

void vorn5_output_written(const char *path) {
  if (path && path[0]) written_paths.insert(path);
}

// ------------------------------------------------------------ output files

struct vorn5_output_file {
  vorn5_safe_file *file;
  std::string path;
  std::string stem;
  std::string extension;
  int to_output_folder;
  bool numbered;
  bool ok;
  std::vector<uint8_t> pending;
};

vorn5_output_file *vorn5_output_open(const char *extension, int to_output_folder, char *path_out) {
  std::string stem;
  bool numbered = false;
  if (choose_output_path(extension, to_output_folder, path_out, stem, numbered) != 0) return nullptr;
  vorn5_safe_file *file = vorn5_safe_file_open(path_out);
  if (!file) return nullptr;
  vorn5_output_file *f = new vorn5_output_file{file, path_out, stem, extension, to_output_folder, numbered, true, {}};
  f->pending.reserve(kOutputBufferBytes);
  return f;
}

namespace {

void flush_pending(vorn5_output_file *f) {
  if (f->ok && !f->pending.empty()) f->ok = vorn5_safe_file_write(f->file, f->pending.data(), f->pending.size()) == 0;
  f->pending.clear();
}

}  // namespace

int vorn5_output_write(vorn5_output_file *f, const void *data, size_t len) {
  if (!f->ok) return 1;
  if (f->pending.size() + len > kOutputBufferBytes) flush_pending(f);
  if (len >= kOutputBufferBytes) {
    if (f->ok) f->ok = vorn5_safe_file_write(f->file, data, len) == 0;
  } else {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    f->pending.insert(f->pending.end(), p, p + len);
  }
  return f->ok ? 0 : 1;
}

int vorn5_output_close(vorn5_output_file *f, int keep, char *path_out) {
  int result = 1;
  if (keep) {
    flush_pending(f);
    if (f->ok && vorn5_safe_file_finish(f->file) == 0) {
      char path[WEXO_PATH_SIZE];
      std::snprintf(path, sizeof path, "%s", f->path.c_str());
      // A numbered name taken since it was chosen: the next free one.
      for (int tries = 0; tries < 100; tries++) {
        const int placed = vorn5_safe_file_place(f->file, path, f->numbered ? 0 : 1);
        if (placed == 0) result = 0;
        if (placed != 3 ||
            free_numbered_path(f->stem, f->extension.c_str(), f->to_output_folder, path) != 0)
          break;
      }
      if (result == 0) {
        written_paths.insert(path);
        if (path_out) std::memcpy(path_out, path, std::strlen(path) + 1);
      }
    }
  }
  vorn5_safe_file_destroy(f->file);
  delete f;
  return result;
}

// ------------------------------------------------------------ screenshot

int save_png_screenshot(cbitmap *bitmap, int scale, int to_output_folder) {
  if (!bitmap || bitmap->depth != 8 || !bitmap->rows || bitmap->width <= 0 || bitmap->height <= 0) return 1;
  int s = scale > 0 ? std::min(scale, 32) : std::clamp(app.screenshot_scale, 1, 32);
  s = std::max(1, std::min(s, int(WEXO_IMAGE_MAX_SIDE) / std::max(bitmap->width, bitmap->height)));
  char path[WEXO_PATH_SIZE];
  vorn5_output_file *out = vorn5_output_open("png", to_output_folder, path);
  if (!out) return 1;
  wexo_debugf("saving screenshot to: %s\n", path);

  const uint8_t *palette = vorn5_capture_palette();
  uint32_t colour[256];
  for (int i = 0; i < 256; i++)
    colour[i] = 0xff000000u | uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
  const int w = bitmap->width * s, h = bitmap->height * s;
  cbitmap *big = wexo_create_bitmap(w, h, 32);
  cbuffer *png = wexo_create_buffer(1 << 16);
  bool ok = big && png;
  for (int y = 0; ok && y < bitmap->height; y++) {
    uint32_t *row = wexo_row32(big, y * s);
    const uint8_t *src = bitmap->rows[y];
    for (int x = 0; x < bitmap->width; x++) std::fill(row + x * s, row + x * s + s, colour[src[x]]);
    for (int k = 1; k < s; k++) std::memcpy(big->rows[y * s + k], row, size_t(w) * 4);
  }
  if (ok) ok = wexo_encode_png(big, png, -1) == 0;
  if (ok) ok = vorn5_output_write(out, png->data, size_t(png->length)) == 0;
  wexo_destroy_bitmap(big);
  if (png) wexo_destroy_buffer(png);
  return vorn5_output_close(out, ok, path) == 0 ? 0 : 1;
}
