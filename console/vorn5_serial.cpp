// Serial channels and the GPIO stream.
//
// Invariants:
// - `serial_channel` holds 4096 entries, null or the channel's record in
//   `channel_pool`; nothing indexes it before the channel was checked
//   against 0-4095.
// - The GPIO stream `gpio_out` is a run of segments: channel (16 bits), bit
//   count (16 bits, written when the segment closes), then the payload,
//   least significant bit first. `gpio_pos0` is where the open segment's
//   payload starts, `gpio_bpos` its bit count, `last_gpio_channel` its
//   channel (-1: none is open). Every append first checks that its payload
//   ends at or before VORN5_GPIO_STREAM_LIMIT, so closing the open segment
//   and writing a new header (at most 5 more bytes) stays inside the stream.
// - A segment may hold more bits than its 16-bit field can count, so the
//   true counts are kept beside the stream in `gpio_segment_bits`, one per
//   segment in order; the flush walks the segments by them.
// - Bytes of the stream past the open segment's last bit may be stale
//   (after an overflow reset): an append assigns whole bytes from its first
//   bit on rather than adding bits to what lies there. `gpio_dirty_end`
//   bounds every byte written since the last clear.
// - The audio queue holds `serial_sound_buffer_pos` bytes (0..2048). The
//   main thread changes it only under the audio lock; the hook runs inside
//   the mixer callback, which that lock keeps out. `last_val` belongs to the
//   hook. The hook reads the smoothing switch from
//   `serial_audio_unsmoothed`, which the main thread publishes from RAM
//   0x5f36 at every append and frame end.
#include "vorn5_serial.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "vlua.h"
#include "vorn5_api_args.h"
#include "vorn5_fixmath.h"
#include "vorn5_frontend.h"
#include "vorn5_gpio.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_sound.h"
#include "wexo_stream.h"

wexo_shared_i32 serial_sound_buffer_pos;

namespace {

enum : int32_t {
  GPIO_MAX_SEGMENTS = VORN5_GPIO_STREAM_BYTES / 4 + 2,
  DROPPED_FILE = 0x800,
  DROPPED_IMAGE = 0x802,
  AUDIO_OUT = 0x808,
  MARKER = 255,
};

bool vorn5_serial_inited = false;
vorn5_serial_channel *serial_channel[VORN5_SERIAL_CHANNELS];
vorn5_serial_channel channel_pool[VORN5_SERIAL_CHANNELS];

uint8_t gpio_out[VORN5_GPIO_STREAM_BYTES];
int32_t gpio_pos0 = 0;
int32_t gpio_bpos = 0;
int32_t gpio_blen_pos = 0;
int32_t last_gpio_channel = -1;
int32_t gpio_dirty_end = 0;
int32_t gpio_segment_bits[GPIO_MAX_SEGMENTS];
int32_t gpio_segments = 0;

uint8_t spi_temp_buffer[VORN5_SPI_BYTES];
int32_t spi_dirty = 0;
// The bytes a transfer reads from console memory, kept for its repeats.
uint8_t source_bytes[VORN5_SPI_BYTES];

// The dropped file (1) and image (2): owned copies, lengths, read positions.
struct dropped_buffer {
  uint8_t *data;
  int32_t length;
  int32_t pos;
};
dropped_buffer serial_file_buffer{};
dropped_buffer serial_file_buffer2{};

uint8_t serial_sound_buffer[VORN5_SERIAL_QUEUE_BYTES];
wexo_shared_i32 serial_audio_unsmoothed;
int32_t last_val = 0;  // audio thread only: the previous expanded sample

// ------------------------------------------------------------ memory

vorn5_cart *machine_cart() { return pstate.cart_state.machine_cart; }
int peek_byte(int64_t address) { return vorn5_peek(&pstate, machine_cart(), int(address & 0xffff)); }
void poke_byte(int64_t address, int value) { vorn5_poke(&pstate, machine_cart(), int(address & 0xffff), value); }

void publish_audio_switches() { serial_audio_unsmoothed = (pstate.cart_state.ram_mirror[0x5f36] & 0x20) ? 1 : 0; }

// ------------------------------------------------------------ state

void serial_setup() {
  if (vorn5_serial_inited) return;
  std::fill(std::begin(serial_channel), std::end(serial_channel), nullptr);
  std::memset(gpio_out, 0, sizeof gpio_out);
  gpio_pos0 = gpio_bpos = gpio_blen_pos = gpio_dirty_end = gpio_segments = 0;
  last_gpio_channel = -1;
  vorn5_serial_inited = true;
}

vorn5_serial_channel *channel_record(int channel) {
  serial_setup();
  return serial_channel[channel] ? serial_channel[channel] : allocate_channel(channel);
}

void clear_gpio_stream() {
  std::memset(gpio_out, 0, size_t(gpio_dirty_end));
  gpio_pos0 = gpio_bpos = gpio_blen_pos = gpio_dirty_end = gpio_segments = 0;
  last_gpio_channel = -1;
  std::memset(spi_temp_buffer, 0, size_t(spi_dirty));
  spi_dirty = 0;
}

// ------------------------------------------------------------ the GPIO stream

void put_le16(int32_t at, uint32_t v) {
  gpio_out[at] = uint8_t(v);
  gpio_out[at + 1] = uint8_t(v >> 8);
}

// Copies count (>= 1) bits of src (from its bit 0) to dst from bit dst_bit
// on. Bits of dst below dst_bit in its first byte are kept; every later bit
// of the bytes written, up to the end of the last one, is assigned (so bits
// past the copy in its last byte become 0).
void copy_bits(uint8_t *dst, int32_t dst_bit, const uint8_t *src, int32_t count) {
  uint8_t *d = dst + dst_bit / 8;
  const int shift = dst_bit & 7;
  const int32_t n = (count + 7) / 8;
  const int rest = count & 7;
  const unsigned last = rest ? src[n - 1] & ((1u << rest) - 1) : src[n - 1];
  if (shift == 0) {
    std::memcpy(d, src, size_t(n - 1));
    d[n - 1] = uint8_t(last);
    return;
  }
  unsigned carry = d[0] & ((1u << shift) - 1);
  for (int32_t i = 0; i < n - 1; i++) {
    const unsigned v = src[i];
    d[i] = uint8_t(carry | (v << shift));
    carry = v >> (8 - shift);
  }
  d[n - 1] = uint8_t(carry | (last << shift));
  if ((shift + count + 7) / 8 > n) d[n] = uint8_t(last >> (8 - shift));
}

void close_gpio_segment() {
  if (last_gpio_channel < 0) return;
  gpio_segment_bits[gpio_segments - 1] = gpio_bpos;
  if (gpio_bpos > 0) {
    gpio_pos0 += (gpio_bpos + 7) / 8;
    put_le16(gpio_blen_pos, uint32_t(std::min(gpio_bpos, 0xffff)));
  }
  gpio_bpos = 0;
}

bool gpio_would_overflow(int32_t bits) {
  return int64_t(gpio_pos0) + (int64_t(gpio_bpos) + bits + 7) / 8 > VORN5_GPIO_STREAM_LIMIT ||
         gpio_segments >= GPIO_MAX_SEGMENTS;
}

// Appends bits (1..262143) of src to the channel's segment: the bits, or 0
// when the stream would overflow (the open segment then starts again from
// bit 0, and the message shows unless *shown says it already did).
int32_t gpio_append(int channel, const uint8_t *src, int32_t bits, bool *shown) {
  if (gpio_would_overflow(bits)) {
    if (!*shown) show_message("serial buffer overflow", 1000);
    *shown = true;
    gpio_bpos = 0;
    return 0;
  }
  if (channel != last_gpio_channel || channel == MARKER) {
    close_gpio_segment();
    put_le16(gpio_pos0, uint32_t(channel));
    put_le16(gpio_pos0 + 2, 0);
    gpio_blen_pos = gpio_pos0 + 2;
    gpio_pos0 += 4;
    gpio_bpos = 0;
    last_gpio_channel = channel;
    gpio_segment_bits[gpio_segments++] = 0;
  }
  copy_bits(gpio_out + gpio_pos0, gpio_bpos, src, bits);
  gpio_bpos += bits;
  gpio_dirty_end = std::max(gpio_dirty_end, gpio_pos0 + (gpio_bpos + 7) / 8);
  return bits;
}

// count transfers of the same bits to a GPIO channel. Console memory does
// not change meanwhile, so the bits are read once. Once an append of the
// open segment's own channel overflows, the segment restarts at bit 0 and
// the calls cycle: k appends that fit, then an overflow; whole cycles are
// counted, only the rest is run (none at all when k is 0).
int64_t gpio_transfer(int channel, int addr, int32_t bits, int count) {
  const int32_t n = (bits + 7) / 8;
  for (int32_t i = 0; i < n; i++) source_bytes[i] = uint8_t(peek_byte(int64_t(addr) + i));
  bool shown = false;
  int64_t sum = 0;
  for (int64_t i = 0; i < count;) {
    const int32_t bits_before = gpio_bpos;
    const int32_t moved = gpio_append(channel, source_bytes, bits, &shown);
    sum += moved;
    i++;
    // An overflow that found the open segment empty changed nothing: every
    // later call overflows the same way.
    if (moved == 0 && bits_before == 0) break;
    if (moved == 0 && last_gpio_channel == channel) {
      const int64_t fit = std::max<int64_t>(0, 8 * (int64_t(VORN5_GPIO_STREAM_LIMIT) - gpio_pos0) / bits);
      const int64_t cycles = (count - i) / (fit + 1);
      sum += cycles * fit * bits;
      i += cycles * (fit + 1);
    }
  }
  return sum;
}

// Channel 255: a marker segment of its own whose 16 bits hold bits >> 3.
int32_t gpio_marker(int32_t bits) {
  const uint8_t marker[2] = {uint8_t(bits >> 3), uint8_t(bits >> 11)};
  bool shown = false;
  return gpio_append(MARKER, marker, 16, &shown) ? bits : 0;
}

// ------------------------------------------------------------ other channels

// SPI loopback, count times: the bytes at addr read into the scratch buffer
// and written back. Once a pass reads what the pass before it read (and so
// wrote), the remaining passes would write the same bytes to the same
// addresses again; they are counted, not run.
int64_t spi_transfer(int addr, int32_t bits, int count) {
  const int32_t n = (bits + 7) / 8;
  spi_dirty = std::max(spi_dirty, n);
  for (int i = 0; i < count; i++) {
    for (int32_t k = 0; k < n; k++) spi_temp_buffer[k] = uint8_t(peek_byte(int64_t(addr) + k));
    if (i > 0 && std::memcmp(spi_temp_buffer, source_bytes, size_t(n)) == 0) return int64_t(count) * bits;
    poke_byte(addr, spi_temp_buffer[0]);
    if (bits > 8)
      for (int32_t k = 1; k < n; k++) poke_byte(int64_t(addr) + k, spi_temp_buffer[k]);
    std::memcpy(source_bytes, spi_temp_buffer, size_t(n));
  }
  return int64_t(count) * bits;
}

// The next bits / 8 bytes of a dropped buffer into console memory: bits when
// all were there (4 units a bit), else 8 per byte copied (32 units a byte).
// Fewer than 8 bits move nothing and report nothing.
int32_t read_dropped(dropped_buffer &b, int addr, int32_t bits) {
  if (bits < 8) return 0;
  const int32_t wanted = bits / 8;
  const int32_t copied = std::max(0, std::min(wanted, b.length - b.pos));
  for (int32_t k = 0; k < copied; k++) poke_byte(int64_t(addr) + k, b.data[b.pos + k]);
  b.pos += copied;
  if (copied == wanted) {
    spend_cpu(4 * bits);
    return bits;
  }
  spend_cpu(32 * copied);
  return 8 * copied;
}

// Channel 0x808: up to bits / 8 bytes from addr on while the queue has room.
// False when the queue was full (nothing could be taken).
bool queue_audio(int addr, int32_t bits) {
  const int32_t wanted = bits / 8;
  wexo_lock_audio();
  int32_t pos = serial_sound_buffer_pos;
  const bool room = pos < VORN5_SERIAL_QUEUE_BYTES;
  for (int32_t k = 0; k < wanted && pos < VORN5_SERIAL_QUEUE_BYTES; k++)
    serial_sound_buffer[pos++] = uint8_t(peek_byte(int64_t(addr) + k));
  serial_sound_buffer_pos = pos;
  publish_audio_switches();
  wexo_unlock_audio();
  return room;
}

void replace_dropped(dropped_buffer &b, const uint8_t *data, int64_t length) {
  wexo_free(b.data);
  b = dropped_buffer{};
  if (length <= 0 || length > INT32_MAX) return;
  b.data = static_cast<uint8_t *>(wexo_malloc_(size_t(length)));
  if (!b.data) return;
  if (data) std::memcpy(b.data, data, size_t(length));
  b.length = int32_t(length);
}

// ------------------------------------------------------------ parameters

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal integer as "%d" reads it (leading spaces, a sign, digits),
// held to 32 bits; false without digits.
bool read_decimal(const char *s, int32_t *out) {
  while (is_space(*s)) s++;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) v = std::min<int64_t>(v * 10 + (*s - '0'), int64_t(INT32_MAX) + 1);
  v = negative ? -v : std::min<int64_t>(v, INT32_MAX);
  *out = int32_t(v);
  return true;
}

void set_parameter(vorn5_serial_channel *r, const char *key, size_t key_length, int32_t value) {
  const struct {
    const char *name;
    int32_t vorn5_serial_channel::*field;
  } keys[] = {
      {"freq", &vorn5_serial_channel::freq},   {"dma", &vorn5_serial_channel::dma},
      {"type", &vorn5_serial_channel::type},   {"brightness", &vorn5_serial_channel::brightness},
      {"invert", &vorn5_serial_channel::invert}, {"leds", &vorn5_serial_channel::leds},
  };
  for (const auto &k : keys)
    if (std::strlen(k.name) == key_length && std::memcmp(k.name, key, key_length) == 0) r->*k.field = value;
}

}  // namespace

// ------------------------------------------------------------ channels

vorn5_serial_channel *allocate_channel(int channel) {
  if (channel < 0 || channel >= VORN5_SERIAL_CHANNELS) return nullptr;
  serial_setup();
  vorn5_serial_channel &r = channel_pool[channel];
  r = vorn5_serial_channel{};
  r.channel = channel;
  r.channel_high = channel / 256;
  r.channel_low = channel & 0xff;
  r.dma = 10;
  r.freq = 800000;
  r.type = 0x100800;
  r.brightness = 55;
  serial_channel[channel] = &r;
  return &r;
}

int64_t serial_write(int channel, int addr, int bits, int count) {
  if (channel < 0 || channel >= VORN5_SERIAL_CHANNELS || bits <= 0 || count <= 0) return 0;
  bits = std::min<int>(bits, VORN5_SERIAL_MAX_BITS);
  vorn5_serial_channel *r = channel_record(channel);
  if (channel != DROPPED_FILE && channel != DROPPED_IMAGE) r->written = 1;
  if (channel < MARKER) return gpio_transfer(channel, addr, bits, count);
  int64_t sum = 0;
  switch (channel) {
    case MARKER:
      for (int i = 0; i < count; i++) sum += gpio_marker(bits);
      return sum;
    case 256:
    case 257: return spi_transfer(addr, bits, count);
    case DROPPED_FILE:
    case DROPPED_IMAGE:
      for (int i = 0; i < count; i++)
        sum += read_dropped(channel == DROPPED_FILE ? serial_file_buffer : serial_file_buffer2, addr, bits);
      return sum;
    case AUDIO_OUT:
      // Once a call finds the queue full, the rest take nothing either.
      for (int i = 0; i < count && bits >= 8 && queue_audio(addr, bits); i++) {}
      return int64_t(count) * bits;
    default: return 0;
  }
}

int write_to_serial_channel(int channel, int addr, int bits) { return int(serial_write(channel, addr, bits, 1)); }

void set_serial_parameters(int channel, const char *text) {
  if (channel < 0 || channel >= VORN5_SERIAL_CHANNELS || !text) return;
  vorn5_serial_channel *r = channel_record(channel);
  if (r->written) return;
  int32_t value;
  if (uint8_t(text[0]) >= '0' && uint8_t(text[1]) <= '9') {
    if (read_decimal(text, &value)) r->freq = value;
    return;
  }
  const char *p = text;
  while (is_space(*p)) p++;
  while (*p) {
    size_t length = 0;
    while (p[length] && !is_space(p[length]) && length < 1023) length++;
    if (length == 0) return;
    const char *colon = static_cast<const char *>(std::memchr(p, ':', length));
    if (!colon) return;
    // The value ends with the word: copy it out so its digits stop there.
    char digits[1024];
    const size_t value_length = length - size_t(colon + 1 - p);
    std::memcpy(digits, colon + 1, value_length);
    digits[value_length] = '\0';
    if (read_decimal(digits, &value)) set_parameter(r, p, size_t(colon - p), value);
    p += length;
    while (*p && (*p < 'a' || *p > 'z')) p++;
  }
}

// serial(ch, addr, len, [n]): len in bytes (fractions of 1/8 are single
// bits), n repeats; the bytes moved. serial(ch, "text") sets parameters.
int vn_serial(lua_State *L) {
  if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TSTRING) {
    set_serial_parameters(api_int(L, 1), lua_tostring(L, 2));
    return 0;
  }
  const int channel = api_int(L, 1);
  const int addr = api_int(L, 2);
  const int32_t raw_length = api_raw(L, 3);
  const int32_t bits = raw_length > 0 ? raw_length >> 13 : 0;
  int count = 1;
  if (api_given(L, 4)) {
    const int32_t raw_count = api_raw(L, 4);
    if (raw_count < FX_ONE) {
      spend_cpu(0);
      lua_pushnumber(L, 0);
      return 1;
    }
    count = fx_to_int(raw_count);
  }
  const int64_t sum = serial_write(channel, addr, bits, count);
  spend_cpu(int(std::min<int64_t>(sum / 64, INT_MAX)));
  lua_pushnumber(L, int32_t(uint32_t(uint64_t(sum)) << 13));
  return 1;
}

int serial_return(int n) {
  spend_cpu(int(std::clamp<int64_t>(4 * int64_t(n), 0, INT_MAX)));
  return n;
}

// ------------------------------------------------------------ frame and resets

void serial_end_frame() {
  if (!vorn5_serial_inited) return;
  close_gpio_segment();
  int32_t at = 0;
  for (int32_t s = 0; s < gpio_segments; s++) {
    const int32_t channel = gpio_out[at] | gpio_out[at + 1] << 8;
    const int32_t bytes = (gpio_segment_bits[s] + 7) / 8;
    if (at + 4 + bytes > gpio_pos0) break;
    // The pin ends with the last byte sent: the ones before it would only
    // be overwritten.
    if (channel < 128 && bytes > 0) gpio_write(channel, gpio_out[at + 4 + bytes - 1]);
    at += 4 + bytes;
  }
  clear_gpio_stream();
  publish_audio_switches();
}

void serial_init_frame() {
  if (vorn5_serial_inited) clear_gpio_stream();
}

void serial_init_runtime() {
  wexo_lock_audio();
  serial_sound_buffer_pos = 0;
  publish_audio_switches();
  wexo_unlock_audio();
  if (!vorn5_serial_inited) return;
  for (vorn5_serial_channel *r : serial_channel)
    if (r) *r = vorn5_serial_channel{};
  clear_gpio_stream();
}

void serial_exit_runtime() {}

void reset_serial_file_buffers() {
  serial_file_buffer.length = serial_file_buffer.pos = 0;
  serial_file_buffer2.length = serial_file_buffer2.pos = 0;
}

void serial_set_dropped_file(cfile *buffer) {
  if (!buffer || buffer->kind != WEXO_FILE_MEMORY) {
    replace_dropped(serial_file_buffer, nullptr, 0);
    return;
  }
  replace_dropped(serial_file_buffer, buffer->data, buffer->length);
}

void serial_set_dropped_image_file(cbitmap *bitmap) {
  if (!bitmap || bitmap->depth != 8 || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > 0xffff ||
      bitmap->height > 0xffff) {
    replace_dropped(serial_file_buffer2, nullptr, 0);
    return;
  }
  const int64_t w = bitmap->width, h = bitmap->height;
  replace_dropped(serial_file_buffer2, nullptr, 4 + w * h);
  uint8_t *out = serial_file_buffer2.data;
  if (!out) return;
  out[0] = uint8_t(w);
  out[1] = uint8_t(w >> 8);
  out[2] = uint8_t(h);
  out[3] = uint8_t(h >> 8);
  for (int64_t y = 0; y < h; y++) std::memcpy(out + 4 + y * w, wexo_row8(bitmap, int(y)), size_t(w));
}

int32_t get_serial_file_remaining() { return serial_file_buffer.length - serial_file_buffer.pos; }
int32_t get_serial_image_file_remaining() { return serial_file_buffer2.length - serial_file_buffer2.pos; }

// ------------------------------------------------------------ audio

namespace {

int32_t soft_clip(int32_t e) {
  if (e >= 0x6000) return (e - 0x6000) / 5 + 0x6000;
  if (e <= -0x6000) return (e + 0x6000) / 5 - 0x6000;
  return e;
}

}  // namespace

void mix_serial_sound_buffer(int16_t *samples, int count) {
  const int32_t volume = std::clamp<int32_t>(cconfig.sound_volume, 0, 256);
  const int32_t queued = serial_sound_buffer_pos;
  if (queued <= 0 || !samples || count <= 0 || wexo_state.audio_silence) return;
  const int32_t k = std::min(count / 4, queued);
  const bool smooth = !serial_audio_unsmoothed;
  int32_t previous = last_val;
  for (int32_t i = 0; i < k; i++) {
    const int32_t s = (int32_t(serial_sound_buffer[i]) - 128) * volume;
    const int32_t stored = int16_t(smooth ? (previous + s) / 2 : s);
    previous = s;
    for (int16_t *out = samples + 4 * i, *end = out + 4; out < end; out++) {
      const int32_t e = *out + stored;
      // Most sums lie strictly between -0x6000 and 0x6000, where the clip
      // leaves them as they are.
      *out = int16_t(uint32_t(e + 0x5fff) < 0xbfffu ? e : soft_clip(e));
    }
  }
  last_val = previous;
  std::memmove(serial_sound_buffer, serial_sound_buffer + k, size_t(queued - k));
  serial_sound_buffer_pos = queued - k;
}

void vorn5_mix_down(int16_t *a, const int16_t *b, int count) {
  if (!a || !b) return;
  for (int i = 0; i < count; i++) a[i] = int16_t(soft_clip(a[i] + b[i]));
}

// ------------------------------------------------------------ inspection

const vorn5_serial_channel *serial_channel_record(int channel) {
  if (!vorn5_serial_inited || channel < 0 || channel >= VORN5_SERIAL_CHANNELS) return nullptr;
  return serial_channel[channel];
}

int serial_channel_records() {
  if (!vorn5_serial_inited) return 0;
  return int(std::count_if(std::begin(serial_channel), std::end(serial_channel),
                           [](const vorn5_serial_channel *r) { return r != nullptr; }));
}

const uint8_t *serial_sound_queue() { return serial_sound_buffer; }

vorn5_gpio_view serial_gpio_view() {
  if (last_gpio_channel < 0) return {gpio_out, gpio_pos0, -1, 0};
  return {gpio_out, gpio_pos0 + (gpio_bpos + 7) / 8, gpio_pos0 - 4, gpio_bpos};
}
