// Serial channels: the GPIO bit streams flushed to the pins at every frame
// end, the SPI loopback, the dropped file and image a cart reads, and the
// audio stream that the post-mix hook adds to the sound output.
//
// Channels 0-4095 each have a record, made the first time they are used;
// the serial state itself (the table and the GPIO stream) comes into being
// with the first serial call. Main thread only, except the audio queue:
// the main thread appends to it and empties it under the audio lock, the
// post-mix hook on the audio thread consumes it.
#pragma once
#include <cstdint>

#include "wexo_atomic.h"

struct cbitmap;
struct cfile;
struct lua_State;

enum : int32_t {
  VORN5_SERIAL_CHANNELS = 4096,
  VORN5_GPIO_STREAM_BYTES = 0x40000,
  VORN5_GPIO_STREAM_LIMIT = 0x3fffa,  // an append may not take the stream past it
  VORN5_SPI_BYTES = 0x8000,
  VORN5_SERIAL_QUEUE_BYTES = 2048,
  VORN5_SERIAL_MAX_BITS = 0x7fffffff >> 13,  // the most a length can ask for; longer is cut to it
};

// One channel's record (all fields zero after a runtime reset).
struct vorn5_serial_channel {
  int32_t channel;
  int32_t channel_high;   // channel / 256
  int32_t channel_low;    // channel & 0xff
  int32_t dma;            // LED-strip parameters: 10, 800000, 0x100800, 55 when made
  int32_t freq;
  int32_t type;
  int32_t brightness;
  int32_t invert;         // 0 when made
  int32_t leds;           // 0 when made
  int32_t written;        // set by every write except the file and image reads
};

// serial(ch, addr, len, [n]) and serial(ch, "parameters").
int vn_serial(lua_State *L);
// One transfer of bits on a channel: the bits it moved (0 for channels
// outside 0-4095, which are ignored). serial_write runs it count times with
// the same arguments and sums the results; repeats whose outcome is already
// known are counted rather than run again.
int write_to_serial_channel(int channel, int addr, int bits);
int64_t serial_write(int channel, int addr, int bits, int count);
// Sets a channel's parameters from "freq:N dma:N ..." or a bare number
// (freq), until the channel has been written.
void set_serial_parameters(int channel, const char *text);

// Empties the audio queue, zeroes the channel records, clears the GPIO stream.
void serial_init_runtime();
// Clears the GPIO stream without flushing it.
void serial_init_frame();
// The dropped file and image read positions and lengths become 0.
void reset_serial_file_buffers();
// Flushes the frame's GPIO stream to the pins (called by flip).
void serial_end_frame();
void serial_exit_runtime();  // nothing to do

// Keeps a copy of a dropped file (a memory stream: its whole data) for
// channel 0x800, and of a dropped 8-bit image (width and height as 16-bit
// little-endian words, then the pixels row by row) for channel 0x802.
void serial_set_dropped_file(cfile *buffer);
void serial_set_dropped_image_file(cbitmap *bitmap);
// Bytes of the dropped file / image left to read (stat 120 and 121).
int32_t get_serial_file_remaining();
int32_t get_serial_image_file_remaining();

// The bytes queued for the serial audio stream (stat 108).
extern wexo_shared_i32 serial_sound_buffer_pos;
// The post-mix hook (audio thread): each queued byte becomes four samples
// of (byte - 128) x volume, smoothed unless RAM 0x5f36 bit 5 is set, added
// to the block with a soft clip above +-0x6000.
void mix_serial_sound_buffer(int16_t *samples, int count);
// Adds b into a with the same soft clip, no volume.
void vorn5_mix_down(int16_t *a, const int16_t *b, int count);
// Charges 4n units and returns n.
int serial_return(int n);
// The channel's record with the parameters a new one gets; null outside
// 0-4095.
vorn5_serial_channel *allocate_channel(int channel);

// For tests and the debugger: a channel's record (null when none), the
// number of records, the audio queue's bytes, and the frame's GPIO stream
// so far: bytes [0, end), the open segment's header offset (-1 none) and
// its bit count, whose length field is written only when it closes.
const vorn5_serial_channel *serial_channel_record(int channel);
int serial_channel_records();
const uint8_t *serial_sound_queue();
struct vorn5_gpio_view {
  const uint8_t *data;
  int32_t end;
  int32_t open_header;
  int32_t open_bits;
};
vorn5_gpio_view serial_gpio_view();
