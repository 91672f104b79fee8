#include "vorn5_prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_fixmath.h"
#include "vorn5_machine.h"
#include "vorn5_report.h"
#include "wexo.h"

char command_history[VORN5_HISTORY_LINES][VORN5_HISTORY_LINE_BYTES];
int32_t commands = 0;

namespace {

// A running cart can turn the prompt's scrolling off (bit 6 of 0x5f36).
bool scrolling_off() {
  const vorn5_cart_state &cs = pstate.cart_state;
  return cs.machine_mode == 1 && cs.cart_program != 0 && (cs.ram_mirror[0x5f36] & 0x40) != 0;
}

// Rows n..127 move up n rows; the rows left at the bottom become colour 0.
void scroll_rows(int n) {
  cbitmap *s = pstate.screen_bitmap;
  if (!s || !s->pixels || s->depth != 8) return;
  const int h = s->height, w = s->width;
  // Clamping keeps both loops inside the bitmap: a negative n moves nothing, and one of the full
  // height or more just clears.
  n = std::clamp(n, 0, h);
  for (int y = 0; y + n < h; y++) std::memmove(s->rows[y], s->rows[y + n], size_t(w));
  for (int y = h - n; y < h; y++) std::memset(s->rows[y], 0, size_t(w));
}

void copy_line(char *line, const std::string &text) {
  const size_t n = std::min(text.size(), size_t(VORN5_HISTORY_LINE_BYTES - 1));
  std::memcpy(line, text.data(), n);
  line[n] = '\0';
}

}  // namespace

void cursor_cr() {
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_y = int32_t(uint32_t(d.cursor_y) + uint32_t(d.print_line_h));
  // The difference is taken in 64 bits because cursor and camera can be far apart. With the camera
  // at 0, a cursor going from 120 to 126 passes 122, so it drops back to 120 and the rows follow.
  if (int64_t(d.cursor_y) - int64_t(d.camera_y) <= 122 || scrolling_off()) return;
  d.cursor_y = int32_t(uint32_t(d.cursor_y) - 6u);
  scroll_rows(6);
  spend_cpu(0x10000);
}

void scroll_immediate_mode_screen(int n) {
  if (scrolling_off()) return;
  vorn5_draw_state &d = pstate.cart_state.draw_state;
  d.cursor_y = int32_t(uint32_t(d.cursor_y) - uint32_t(n));
  scroll_rows(n);
  spend_cpu(0x10000);
}

void store_command(const char *line) {
  if (!line || line[0] == '\0') return;
  // Compared over 255 characters because a stored line was cut there; a longer repeat still counts
  // as one.
  if (commands > 0 && std::strncmp(line, command_history[1], VORN5_HISTORY_LINE_BYTES - 1) == 0) return;
  char copy[VORN5_HISTORY_LINE_BYTES];
  copy_line(copy, std::string(line, strnlen(line, VORN5_HISTORY_LINE_BYTES - 1)));
  std::memmove(command_history[1], command_history[0], size_t(VORN5_HISTORY_LINES - 1) * VORN5_HISTORY_LINE_BYTES);
  std::memcpy(command_history[1], copy, sizeof copy);
  commands = std::min(std::max(commands, 0), 255) + 1;
  command_history[0][0] = '\0';
}

void tab_completion() {
  char *line = command_history[0];
  line[VORN5_HISTORY_LINE_BYTES - 1] = '\0';
  const std::string text(line);
  const size_t blank = text.rfind(' ');
  // For "ls carts/ab" the head is "ls ", the folder part "carts/" and the prefix "ab"; head and
  // folder part are put back in front of the completed name.
  const std::string head = blank == std::string::npos ? "" : text.substr(0, blank + 1);
  const std::string word = blank == std::string::npos ? text : text.substr(blank + 1);
  const size_t slash = word.rfind('/');
  const std::string folder_part = slash == std::string::npos ? "" : word.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? word : word.substr(slash + 1);
  std::string folder = pstate.root_folder;
  if (word.empty() || word[0] != '/') folder += pstate.current_folder;
  folder += folder_part;

  std::vector<std::string> names;
  std::string common;
  bool single_is_folder = false;
  cfind f{};
  for (int r = wexo_find_first(folder.c_str(), "*", &f, WEXO_FIND_FILES | WEXO_FIND_DIRECTORIES); r == 0;
       r = wexo_find_next(&f)) {
    const std::string name = f.name;
    if (name.empty() || name[0] == '.' || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (names.empty()) {
      common = name;
    } else {
      size_t i = 0;
      while (i < common.size() && i < name.size() && common[i] == name[i]) i++;
      common.resize(i);
    }
    single_is_folder = (f.mode & WEXO_FIND_DIRECTORIES) != 0;
    names.push_back(name);
  }
  wexo_find_close(&f);
  if (names.empty()) return;
  if (names.size() == 1) {
    copy_line(line, head + folder_part + names[0] + (single_is_folder ? "/" : ""));
    return;
  }
  // Nothing can be added to the typed prefix, or there is none, so the matches are listed and the
  // line stays as it is.
  if (common.size() <= prefix.size() || prefix.empty()) {
    char count[32];
    std::snprintf(count, sizeof count, "%d files", int(names.size()));
    vorn_print_col(count, 14);
    for (const std::string &n : names) vorn_print(n.c_str());
    return;
  }
  copy_line(line, head + folder_part + common);
}

const char *dealias(const char *command) {
  // The empty pair ends the search loop, so new aliases go before it.
  static const char *const alias[][2] = {{"man", "help"}, {"dir", "ls"}, {"", ""}};
  if (!command) return command;
  for (int i = 0; alias[i][0][0] != '\0'; i++)
    if (std::strcmp(command, alias[i][0]) == 0) return alias[i][1];
  return command;
}

int visual_strlen(const char *text) {
  int n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++)
    n += *p < 128 ? 1 : 2;
  return n;
}

void test_strstr(const char *text, const char *pattern) {
  const char *found = text && pattern ? wexo_strcasestr(text, pattern) : nullptr;
  std::printf("%s %s -> %s\n", text ? text : "", pattern ? pattern : "", found ? found : "NULL");
}

void blah(int16_t *samples, int count) {
  std::printf("post mix len: %d samples\n", count);
  // Touches indexes 0, 2, 4 and so on; with a null buffer just the length is printed.
  for (int i = 0; samples && i < count; i += 2) samples[i] = 0;
}

void init_editor_state() {
  pstate.editor_state = vorn5_editor_state{};
  pstate.code_tab_setting = 0;
  invalidate_capacity_cache();
  invalidate_ctext_colors();
}

void open_filesystem() {}
void do_file_test() {}
void draw_command_string() {}
void update_periodic_backups() {}
void draw_help_tip() {}
void set_view(int) {}
void move_keyboard_cursor() {}
void draw_code_tab_preview() {}
void invalidate_capacity_cache() {}
void invalidate_ctext_colors() {}
void set_code_tab(int) {}
void calculate_dormant_tokens() {}
void map_deselect() {}
int load_splash_bmp() { return 0; }
void flush_activity_log_buffer() {}
void log_activity() {}
void update_window_title() {}
void timer_start() {}
int timer_end() { return 0; }
