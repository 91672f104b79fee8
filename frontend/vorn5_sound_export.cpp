// The sound export and the audio recordings.
//
// Invariants:
// - A render holds the recursive audio lock and keeps the audio-silence flag
//   set from the start of its sfx to its last tick; both are released before
//   the next sfx starts, so a device callback waits at most one sfx.
// - Output files are written whole under a temporary name and renamed; a
//   failed file leaves nothing behind under either name.
// - "%d", ".wav" and ".raw" are looked for in the file name of an export
//   path only, never in the folders before it.
#include "vorn5_sound_export.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vorn5_audio.h"
#include "vorn5_capture.h"
#include "vorn5_cart.h"
#include "vorn5_cart_text.h"
#include "vorn5_frontend.h"
#include "vorn5_mixer.h"
#include "vorn5_report.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_sound.h"
#include "wexo_stream.h"
#include "wexo_string.h"

uint8_t wav_header[VORN5_WAV_HEADER_BYTES] = {
    'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0,
    2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};

namespace {

void put_le32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Where the file name of a path begins (after its last '/').
size_t file_name_start(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the last occurrence of needle (any letter case) in text, or -1.
long last_case_insensitive(const char *text, const char *needle) {
  long found = -1;
  for (const char *at = wexo_strcasestr(text, needle); at; at = wexo_strcasestr(at + 1, needle))
    found = long(at - text);
  return found;
}

// 'r' for a raw file, 'w' for a WAV file, 0 for neither: whichever extension
// comes last in the file name of the path.
char export_kind(const std::string &path) {
  const char *name = path.c_str() + file_name_start(path);
  const long raw = last_case_insensitive(name, ".raw");
  const long wav = last_case_insensitive(name, ".wav");
  if (raw < 0 && wav < 0) return 0;
  return raw > wav ? 'r' : 'w';
}

// The path with the first "%d" of its file name replaced by the number.
std::string numbered(const std::string &pattern, int number) {
  const size_t at = pattern.find("%d", file_name_start(pattern));
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + std::to_string(number) + pattern.substr(at + 2);
}

// Prints the failure of a safe write (1: not made, 2: short) and returns 1.
int report_write_failure(int r) {
  vorn_print(r == 1 ? "could not open file" : "could not write file");
  return 1;
}

}  // namespace

int32_t vorn5_sfx_render_ticks(const sfx_record *sfx) {
  const int32_t speed = sfx->speed;
  return speed > 0 ? 32 * speed : 32;
}

int vorn5_render_sfx(vorn5_cart *cart, int index, cfile *out) {
  sfx_record *sfx = &cart->sfx[index];
  const int32_t ticks = vorn5_sfx_render_ticks(sfx);
  wexo_stop_all_sounds();
  cmusic_stop(0, 0);
  wexo_lock_audio();
  wexo_play_sfx(sfx, cart);
  wexo_state.audio_silence = 1;
  bool ok = true;
  uint8_t chunk[VORN5_EXPORT_TICK_BYTES];
  for (int32_t t = 0; t < ticks; t++) {
    std::memset(chunk, 0, sizeof chunk);
    wexo_mixer_callback_0(nullptr, chunk, int(sizeof chunk));
    if (wexo_fwrite(chunk, 1, sizeof chunk, out) != sizeof chunk) ok = false;
  }
  wexo_state.audio_silence = 0;
  wexo_stop_all_sounds();
  wexo_unlock_audio();
  return ok ? 0 : 1;
}

int vorn5_write_wav(const char *path, const uint8_t *samples, int32_t length) {
  const uint32_t n = length > 0 ? uint32_t(length) : 0;
  put_le32(wav_header + 4, n + 36);
  put_le32(wav_header + 40, n);
  return vorn5_write_file_pieces_safely(path, wav_header, sizeof wav_header, samples, n);
}

int export_raw(cfile *out, int index, int) {
  vorn5_cart *cart = pitem->cart;
  if (!cart || index < 0 || index > 63) return 1;
  char line[64];
  std::snprintf(line, sizeof line, "sfx %d :: ticks %d", index, int(vorn5_sfx_render_ticks(&cart->sfx[index])));
  vorn_print(line);
  return vorn5_render_sfx(cart, index, out);
}

int export_wav(const char *path, int index, int music_pattern) {
  if (index == -2) {
    cfile *capture = wexo_audio_end();
    if (!capture) {
      vorn_print("no recording in progress");
      return 1;
    }
    const int r = vorn5_write_wav(path, capture->data, capture->length);
    return r == 0 ? 0 : report_write_failure(r);
  }
  cbuffer *samples = wexo_create_buffer(1 << 20);
  if (!samples) return report_write_failure(2);
  int r = export_raw(samples, index, music_pattern) == 0 ? 0 : 2;
  if (r == 0) r = vorn5_write_wav(path, samples->data, samples->length);
  wexo_destroy_buffer(samples);
  return r == 0 ? 0 : report_write_failure(r);
}

int export_sfx(const char *pattern, int music_pattern) {
  const std::string path = pattern ? pattern : "";
  const bool all = path.find("%d", file_name_start(path)) != std::string::npos;
  const int first = 0, last = all ? 63 : 0;  // the current sfx is 0 in the player
  int failed = 0, handled = 0;
  for (int i = first; i <= last; i++) {
    const std::string name = numbered(path, i);
    const char kind = export_kind(name);
    handled++;
    if (kind == 'r') {
      // Rendered into memory, then written whole: a short write leaves no
      // partial file.
      cbuffer *samples = wexo_create_buffer(1 << 20);
      int r = samples && export_raw(samples, i, music_pattern) == 0 ? 0 : 2;
      if (r == 0) r = vorn5_write_file_pieces_safely(name.c_str(), nullptr, 0, samples->data, size_t(samples->length));
      wexo_destroy_buffer(samples);
      if (r == 1) {
        vorn_print("could not open file");
        return 1;  // a raw file that cannot be made ends the export
      }
      if (r != 0) failed = report_write_failure(r);
    } else if (kind == 'w') {
      if (export_wav(name.c_str(), i, music_pattern) != 0) failed = 1;
    }
  }
  char line[48];
  std::snprintf(line, sizeof line, "wrote %d file%c", handled, handled == 1 ? ' ' : 's');
  vorn_print(line);
  return failed;
}

int do_export(const char *name) {
  const std::string text = name ? name : "";
  if (export_kind(text) == 0) {
    vorn_print("export is unavailable");
    return 1;
  }
  char path[WEXO_PATH_SIZE];
  if (prefix_with_file_output_path(text.c_str(), path) != 0) {
    vorn_print("could not open file");
    return 1;
  }
  return export_sfx(path, -1);
}

void save_stream_wav(int to_output_folder) {
  const char *path = get_output_filename("wav", to_output_folder);
  if (!path[0]) {
    if (wexo_audio_end()) vorn_print("could not open file");
    else vorn_print("no recording in progress");
    return;
  }
  if (export_wav(path, -2, -1) == 0) vorn5_output_written(path);
}

void do_import() {}
