// Operations whose modules are not built yet, in the least form their callers
// need: each leaves when its module arrives.
#include "vorn5_print.h"
#include "vorn5_serial.h"

// Print engine: no print buffer or context exists yet.
void reset_print_context() {}

// Serial channels: no channel, queue or dropped file exists yet.
void serial_init_runtime() {}
void reset_serial_file_buffers() {}
