// Operations whose modules are not built yet, in the least form their callers
// need: each leaves when its module arrives.
#include <cstring>

#include "vorn5_buttons.h"
#include "vorn5_serial.h"
#include "vorn5_tabs.h"
#include "vs_console.h"

// Serial channels: no channel, queue or dropped file exists yet.
void serial_init_runtime() {}
void reset_serial_file_buffers() {}
void serial_end_frame() {}
void serial_set_dropped_file(cfile *) {}
int32_t serial_sound_buffer_pos = 0;
int serial_dropped_file_pending() { return 0; }
int serial_dropped_image_pending() { return 0; }

// Buttons: nothing is sampled yet.
void read_buttons() {}
void update_buttons() {}
void block_buttons() {}

// Code tabs: the code is one text, the cart's; chunk line n is its line
// n - 2 (the chunk's header takes two lines), all in tab 0.
int find_tab_line(int line, int *tab_out) {
  *tab_out = 0;
  return line - 2;
}

// Includes: the code is taken as it stands (the include refusal comes with
// the code tabs).
int vorn5_flatten_includes(const char *code, char *out) {
  const size_t n = code ? strnlen(code, VORN5_FLATTEN_ROOM - 1) : 0;
  std::memcpy(out, code ? code : "", n);
  out[n] = '\0';
  return 0;
}
