// Operations whose modules are not built yet, in the least form their callers
// need: each leaves when its module arrives.
#include <cstring>

#include "vorn5_buttons.h"
#include "vorn5_serial.h"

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
