// The serial channels' operations that other console modules call.
#pragma once

// Empties the audio queue, zeroes the channel records, clears the GPIO stream.
void serial_init_runtime();
// The dropped file and image read positions and lengths become 0.
void reset_serial_file_buffers();
