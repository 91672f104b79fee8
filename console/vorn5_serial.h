// The serial channels' operations that other console modules call.
#pragma once
#include <cstdint>

struct cfile;

// Empties the audio queue, zeroes the channel records, clears the GPIO stream.
void serial_init_runtime();
// The dropped file and image read positions and lengths become 0.
void reset_serial_file_buffers();
// Flushes the frame's GPIO stream to the pins (called by flip).
void serial_end_frame();
// Keeps a copy of a dropped file for the cart to read on channel 0x800.
void serial_set_dropped_file(cfile *buffer);
// The bytes queued for the serial audio stream (stat 108).
extern int32_t serial_sound_buffer_pos;
// Whether bytes of the dropped file / the dropped image are left to read.
int serial_dropped_file_pending();
int serial_dropped_image_pending();
