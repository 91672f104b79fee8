// Serial channels in process: transfers and their results and costs, GPIO
// segments and the flush to the pins, repeats counted against repeats run,
// the SPI loopback, the dropped file and image, channel parameters, the
// runtime reset, the audio queue and its post-mix hook, and random calls of
// every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "vorn5_gpio.h"
#include "vorn5_serial.h"
#include "wexo_bitmap.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_stream.h"

namespace {

// One record parsed back from the GPIO stream: a four-byte header (channel, then bit count, both
// low byte first) followed by the payload. `bits` counts bits, not bytes, so the last payload byte
// may be partly filled.
struct Segment {
  int channel;
  int bits;
  std::vector<uint8_t> payload;
};

// The frame's segments so far; the open one's count comes from the view.
std::vector<Segment> segments() {
  const vorn5_gpio_view v = serial_gpio_view();
  std::vector<Segment> out;
  int32_t at = 0;
  while (at < v.end) {
    Segment s;
    s.channel = v.data[at] | v.data[at + 1] << 8;
    // Bytes 2 and 3 of a header are trusted here only for closed segments. The open one can still
    // grow, so its count comes from `open_bits` instead.
    s.bits = at == v.open_header ? v.open_bits : v.data[at + 2] | v.data[at + 3] << 8;
    // Rounds up to whole bytes: 3 bits take 1 byte, 8 bits take 1 and 9 bits take 2. The step to
    // the next header relies on the same figure, so a wrong rounding would misread all later
    // segments.
    const int32_t bytes = (s.bits + 7) / 8;
    s.payload.assign(v.data + at + 4, v.data + at + 4 + bytes);
    out.push_back(s);
    at += 4 + bytes;
  }
  return out;
}

struct SerialTest : ApiTest {
  // Volume 256 is full scale (128 halves the output in PostMixHook). Both settings live outside
  // the fixture, so a test that changes them would otherwise affect the next one.
  void SetUp() override {
    ApiTest::SetUp();
    cconfig.sound_volume = 256;
    wexo_state.audio_silence = 0;
  }
  // The dropped file, the image and the channel state outlive a test, so they are cleared here,
  // before the base fixture is torn down.
  void TearDown() override {
    serial_set_dropped_file(nullptr);
    serial_set_dropped_image_file(nullptr);
    serial_init_runtime();
    ApiTest::TearDown();
  }
  // Runs the Lua-facing call, expects exactly one result and returns it as raw 16.16, so callers
  // compare with fx(n). The parameter-text form returns nothing and has to go through call()
  // directly.
  int32_t serial(std::vector<Arg> args) {
    EXPECT_EQ(call("serial", args), 1) << error;
    return result(1);
  }
  // The local buffer is destroyed as soon as it is handed over, yet the tests read the bytes
  // afterwards, so the setter must keep its own hold on the data.
  void drop(const std::string &bytes) {
    cbuffer *b = wexo_create_buffer(int32_t(bytes.size()));
    wexo_fwrite(bytes.data(), 1, bytes.size(), b);
    serial_set_dropped_file(b);
    wexo_destroy_buffer(b);
  }
  // Starts the queue's smoothing from silence.
  void settle_audio() {
    // The reset empties the queue, so the single byte 128, the zero level, is the one the mixer
    // takes. One byte lasts four samples, hence the block of four: it drains the queue and leaves
    // 0 as the level the next byte is averaged with.
    serial_init_runtime();
    poke(0x4400, 128);
    serial({fx(0x808), fx(0x4400), fx(1)});
    int16_t block[4] = {};
    mix_serial_sound_buffer(block, 4);
  }
};

// ------------------------------------------------------------ transfers

TEST_F(SerialTest, ResultsAndCosts) {
  // The result is length times count in 16.16, so 2 bytes three times give fx(6). The cost is 2
  // cycles per unit of 64 bits with a minimum of one unit: 512 bytes are 4096 bits, 64 units, 128
  // cycles. Calls that transfer nothing still cost 2.
  struct Case {
    std::vector<Arg> args;
    int32_t want;
    int32_t api;  // cycles charged
  } cases[] = {
      {{fx(0x300), fx(0x4300), fx(8)}, 0, 2},
      {{fx(5), fx(0x4300), fx(1), fx(0)}, 0, 2},
      {{fx(5), fx(0x4300), fx(1), fx(0.5)}, 0, 2},
      {{fx(5), fx(0x4300), fx(1), fx(-3)}, 0, 2},
      {{fx(5), fx(0x4300), fx(0.125)}, fx(0.125), 2},
      {{fx(5), fx(0x4300), fx(2), fx(3)}, fx(6), 2},
      {{fx(5), fx(0x4300), fx(64)}, fx(64), 16},  // 512 bits: 8 units
      {{fx(5), fx(0x4300), fx(0)}, 0, 2},
      {{fx(5), fx(0x4300), fx(-4)}, 0, 2},
      {{fx(5), fx(0x4300), fx(0.1)}, 0, 2},       // less than one bit
      {{fx(5), fx(0x4300)}, 0, 2},                // a number is no parameter text
      {{fx(4096), fx(0x4300), fx(8)}, 0, 2},
      {{fx(-1), fx(0x4300), fx(8)}, 0, 2},
      {{fx(255), fx(0x4300), fx(4)}, fx(4), 2},
      {{fx(256), fx(0x4300), fx(3)}, fx(3), 2},
      {{fx(0x808), fx(0x4300), fx(512)}, fx(512), 128},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(serial(c.args), c.want) << "channel " << c.args[0].raw / 65536;
    // Compared without a baseline, so `api_cycles` has to hold the cost of the last call alone,
    // and it must be read before another call is made.
    EXPECT_EQ(pstate.api_cycles, c.api) << "channel " << c.args[0].raw / 65536;
  }
}

TEST_F(SerialTest, OutOfRangeChannelsMakeNoRecord) {
  // Compared with a snapshot rather than 0, because records survive a runtime reset and earlier
  // tests may have created some.
  const int before = serial_channel_records();
  for (int ch : {4096, -1, 5000, -10})
    for (Arg len : {fx(8), fx(0.125)}) EXPECT_EQ(serial({fx(ch), fx(0x4300), len}), 0);
  call("serial", {fx(4096), "freq:1"});
  EXPECT_EQ(serial_channel_records(), before);
  EXPECT_EQ(serial_channel_record(4096), nullptr);
  EXPECT_EQ(serial_channel_record(-1), nullptr);
  // The highest valid channel: 4095 is 15 * 256 + 255, which gives the high and low parts checked
  // below.
  serial({fx(4095), fx(0x4300), fx(1)});
  ASSERT_NE(serial_channel_record(4095), nullptr);
  EXPECT_EQ(serial_channel_record(4095)->channel_high, 15);
  EXPECT_EQ(serial_channel_record(4095)->channel_low, 255);
}

TEST_F(SerialTest, AudioQueue) {
  for (int k = 0; k < 8; k++) poke(0x4300 + k, 10 + k);
  EXPECT_EQ(serial({fx(0x808), fx(0x4300), fx(512)}), fx(512));
  ASSERT_EQ(call("stat", {fx(108)}), 1);
  EXPECT_EQ(result(1), fx(512));
  EXPECT_EQ(serial_sound_queue()[3], 13);
  serial_init_runtime();
  EXPECT_EQ(serial_sound_buffer_pos, 0);
  // Eight calls of 250 bytes leave 2000 queued, so the next 512 find room for just 48. The result
  // still reports 512; the cut shows in the queue position alone.
  for (int k = 0; k < 8; k++) serial({fx(0x808), fx(0x4300), fx(250)});
  EXPECT_EQ(serial_sound_buffer_pos, 2000);
  EXPECT_EQ(serial({fx(0x808), fx(0x4300), fx(512)}), fx(512));
  EXPECT_EQ(serial_sound_buffer_pos, 2048);
  EXPECT_EQ(serial_sound_queue()[2000], 10);  // each call starts at its address again
  EXPECT_EQ(serial_sound_queue()[2007], 17);
  // Offset 8 of the last transfer reads 0x4308, one past the eight bytes poked above, so it is 0.
  EXPECT_EQ(serial_sound_queue()[2008], 0);
  // Full: still the requested count, even many times over.
  EXPECT_EQ(serial({fx(0x808), fx(0x4300), fx(1), fx(30000)}), int32_t(uint32_t(30000) << 16));
  EXPECT_EQ(serial_sound_buffer_pos, 2048);
}

// ------------------------------------------------------------ GPIO

TEST_F(SerialTest, SegmentsOfAFrame) {
  serial_init_frame();
  poke(0x4300, 0xa5);
  poke(0x4301, 0x3c);
  // 3 bits of 0xa5 (101) then 5 of 0x3c (11100), least significant first.
  serial({fx(5), fx(0x4300), fx(0.375)});
  serial({fx(5), fx(0x4301), fx(0.625)});
  std::vector<Segment> s = segments();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].channel, 5);
  EXPECT_EQ(s[0].bits, 8);
  // The low three bits of 0xa5 are 5 and the low five of 0x3c are 28. The second transfer
  // continues in the same byte at bit 3: 5 + (28 << 3) = 0xe5.
  EXPECT_EQ(s[0].payload, std::vector<uint8_t>{0xe5});

  serial_init_frame();
  serial({fx(5), fx(0x4300), fx(0.375)});
  serial({fx(6), fx(0x4301), fx(1)});
  // Channel 5 again, but 6 came between, so this opens a new segment instead of extending the
  // first. The first stays at 3 bits and the next header starts on a whole byte.
  serial({fx(5), fx(0x4301), fx(1)});
  serial({fx(255), fx(0x4300), fx(4)});  // a marker of 32 bits >> 3
  s = segments();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].channel, 5);
  EXPECT_EQ(s[0].bits, 3);
  EXPECT_EQ(s[0].payload, std::vector<uint8_t>{0x05});
  EXPECT_EQ(s[1].channel, 6);
  EXPECT_EQ(s[1].payload, std::vector<uint8_t>{0x3c});
  EXPECT_EQ(s[2].channel, 5);
  EXPECT_EQ(s[3].channel, 255);
  // A marker sends none of the memory at its address. Its payload is a 16-bit byte count, low byte
  // first: 32 bits become 4, 0.
  EXPECT_EQ(s[3].bits, 16);
  EXPECT_EQ(s[3].payload, (std::vector<uint8_t>{4, 0}));
}

TEST_F(SerialTest, FlushWritesThePins) {
  poke(0x4300, 0x11);
  poke(0x4301, 0x22);
  poke(0x4302, 0x33);
  // All 128 pins are checked after the flush, so they must start from a known 0.
  for (int pin = 0; pin < 128; pin++) gpio_write(pin, 0);
  serial({fx(5), fx(0x4300), fx(2)});    // 0x11 then 0x22
  serial({fx(6), fx(0x4302), fx(1)});
  serial({fx(5), fx(0x4302), fx(1)});    // the last byte sent to 5
  serial({fx(200), fx(0x4300), fx(3)});  // no pin
  serial({fx(128), fx(0x4300), fx(3)});  // no pin
  serial({fx(127), fx(0x4301), fx(1)});
  serial({fx(255), fx(0x4300), fx(1)});  // a marker reaches no pin
  EXPECT_EQ(peek(0x5f85), 0);            // nothing before the flip
  serial_end_frame();
  for (int pin = 0; pin < 128; pin++) {
    const int want = pin == 5 ? 0x33 : pin == 6 ? 0x33 : pin == 127 ? 0x22 : 0;
    EXPECT_EQ(peek(0x5f80 + pin), want) << pin;
  }
  EXPECT_TRUE(segments().empty());
  // Pins outside 0-127 do not exist.
  gpio_write(200, 7);
  gpio_write(-1, 7);
  EXPECT_EQ(gpio_read(200), 0);
  EXPECT_EQ(gpio_read(-1), 0);
  // 72 is 200 - 128: a pin number that wrapped instead of being refused would have put the 7 here.
  EXPECT_EQ(peek(0x5f80 + 72), 0);
}

TEST_F(SerialTest, OverflowShowsAMessage) {
  serial_init_frame();
  testing::internal::CaptureStderr();
  // With the trace on, the stub prints messages to stderr, so it is switched on after the capture
  // starts and off again before the text is compared. Nine repeats must give exactly one message.
  wexo_stub_trace = 1;
  call("serial", {fx(5), fx(0), fx(32767), fx(9)});
  wexo_stub_trace = 0;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "msg: serial buffer overflow\n");
  const vorn5_gpio_view v = serial_gpio_view();
  EXPECT_LE(v.end, VORN5_GPIO_STREAM_LIMIT);
  // The eighth call overflowed and restarted the segment; the ninth fits.
  EXPECT_EQ(v.open_bits, 32767 * 8);
}

// Repeats counted at once give what the same calls one by one give.
TEST_F(SerialTest, CountedRepeatsMatchRepeatsRun) {
  struct Case {
    int channel;
    // 262143 is the longest length a 16.16 argument can express: 0x7fffffff >> 13, as one bit is
    // 0x2000. Lengths such as 3 or 17 make repeats start in the middle of a byte.
    int32_t bits;
    int count;
    // Brings the stream close to its limit, so the overflow falls at different points of the
    // repeats. Parity matters too: after 10 transfers channel 8 is open and a run on 8 extends it,
    // while after 33 channel 6 is open and 8 needs a new segment.
    int prefill;  // 8,000-byte transfers to channels 6 and 8 by turns first
  } cases[] = {
      {5, 262136, 20, 0},   {5, 262143, 50, 0}, {5, 200000, 100, 3}, {7, 70001, 200, 30},
      {5, 50000, 150, 32},  {5, 3, 5000, 0},    {5, 17, 40000, 31},  {8, 64000, 90, 10},
      {255, 40, 32767, 28}, {5, 1, 32767, 32},  {8, 64000, 5, 33},
  };
  for (int k = 0; k < 64; k++) poke(0x8000 + k, k * 37 + 5);
  for (const Case &c : cases) {
    // Both runs must start from the same stream, so this clears the frame and then fills it again.
    // The alternating channels make each transfer open its own segment.
    const auto prefill = [&] {
      serial_init_frame();
      for (int i = 0; i < c.prefill; i++) write_to_serial_channel(6 + 2 * (i % 2), 0x8000, 64000);
    };
    prefill();
    const int64_t counted = serial_write(c.channel, 0x8000, c.bits, c.count);
    const vorn5_gpio_view a = serial_gpio_view();
    // Copied before the second run, which rewrites the stream that the view may still point into.
    const std::vector<uint8_t> counted_bytes(a.data, a.data + a.end);
    prefill();
    int64_t run = 0;
    for (int i = 0; i < c.count; i++) run += write_to_serial_channel(c.channel, 0x8000, c.bits);
    const vorn5_gpio_view b = serial_gpio_view();
    EXPECT_EQ(counted, run) << c.bits << " x " << c.count;
    EXPECT_EQ(a.open_bits, b.open_bits) << c.bits << " x " << c.count;
    EXPECT_EQ(a.open_header, b.open_header) << c.bits << " x " << c.count;
    EXPECT_EQ(counted_bytes, std::vector<uint8_t>(b.data, b.data + b.end)) << c.bits << " x " << c.count;
  }
  serial_init_frame();
}

TEST_F(SerialTest, SpiLoopback) {
  // Screen, registers, pins and user memory read back what they held.
  poke(0x6000, 0x12);
  poke(0x5f80, 0x34);
  poke(0x4300, 0x56);
  std::vector<int> before;
  // The whole 64K is recorded, so a stray write anywhere shows up, not just one in the ranges
  // transferred.
  for (int a = 0; a < 0x10000; a++) before.push_back(peek(a));
  // 4096 bytes from 0x5f00 run to 0x6eff, across the registers, the pins and the start of the
  // screen.
  EXPECT_EQ(serial({fx(256), fx(0x5f00), fx(4096), fx(3)}), fx(3 * 4096));
  EXPECT_EQ(serial({fx(257), fx(0x4300), fx(0.125)}), fx(0.125));
  EXPECT_EQ(serial({fx(256), fx(-1), fx(2)}), fx(2));  // 0xffff, then 0x0000
  std::vector<int> after;
  for (int a = 0; a < 0x10000; a++) after.push_back(peek(a));
  EXPECT_EQ(before, after);
}

// ------------------------------------------------------------ dropped data

TEST_F(SerialTest, DroppedFile) {
  drop("0123456789");
  ASSERT_EQ(call("stat", {fx(120)}), 1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_EQ(serial({fx(0x800), fx(0x4300), fx(0.5)}), 0);  // under a byte: nothing
  EXPECT_EQ(get_serial_file_remaining(), 10);
  EXPECT_EQ(serial({fx(0x800), fx(0x4300), fx(2)}), fx(2));
  // Two bytes are 16 bits, 64 units at 4 a bit; at 2 cycles a unit that is 128, plus the call's
  // basic 2.
  EXPECT_EQ(pstate.api_cycles, 2 * (4 * 16) + 2);  // complete: 4 units a bit
  EXPECT_EQ(serial({fx(0x800), fx(0x4302), fx(16)}), fx(8));
  // Charged for the 8 bytes delivered, not the 16 requested: 256 units, 512 cycles, plus 2.
  EXPECT_EQ(pstate.api_cycles, 2 * (32 * 8) + 2 * 1);  // ran out: 32 units a byte
  EXPECT_EQ(serial({fx(0x800), fx(0x4300), fx(16)}), 0);
  for (int k = 0; k < 10; k++) EXPECT_EQ(peek(0x4300 + k), '0' + k);
  EXPECT_EQ(peek(0x430a), 0);
  ASSERT_EQ(call("stat", {fx(120)}), 1);
  EXPECT_FALSE(lua_toboolean(L, 1));
  // A drop rewinds; a runtime reset forgets; reads never mark the channel.
  drop("ab");
  // Five repeats of one byte on a two-byte file: the result counts what was read, so it stops at
  // 2.
  EXPECT_EQ(serial({fx(0x800), fx(0x4300), fx(1), fx(5)}), fx(2));
  drop("abc");
  reset_serial_file_buffers();
  EXPECT_EQ(get_serial_file_remaining(), 0);
  EXPECT_EQ(serial({fx(0x800), fx(0x4300), fx(1)}), 0);
  EXPECT_EQ(serial_channel_record(0x800)->written, 0);
  serial_set_dropped_file(nullptr);
  EXPECT_EQ(get_serial_file_remaining(), 0);
}

TEST_F(SerialTest, DroppedImage) {
  cbitmap *image = wexo_create_bitmap(3, 2, 8);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) wexo_row8(image, y)[x] = uint8_t(10 * y + x);
  serial_set_dropped_image_file(image);
  wexo_destroy_bitmap(image);
  EXPECT_EQ(get_serial_image_file_remaining(), 10);
  ASSERT_EQ(call("stat", {fx(121)}), 1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_EQ(serial({fx(0x802), fx(0x4300), fx(12)}), fx(10));
  // The size comes first, width 3 and height 2 as 16-bit values with the low byte first, then the
  // pixels row by row. That makes 4 + 6 = 10 bytes, fewer than the 12 requested.
  const int want[10] = {3, 0, 2, 0, 0, 1, 2, 10, 11, 12};
  for (int k = 0; k < 10; k++) EXPECT_EQ(peek(0x4300 + k), want[k]) << k;
  // Only 8-bit images: anything else leaves nothing to read.
  cbitmap *deep = wexo_create_bitmap(2, 2, 32);
  serial_set_dropped_image_file(deep);
  wexo_destroy_bitmap(deep);
  EXPECT_EQ(get_serial_image_file_remaining(), 0);
}

// ------------------------------------------------------------ parameters

TEST_F(SerialTest, Parameters) {
  serial_init_runtime();
  ASSERT_EQ(call("serial", {fx(5), "freq:400000 leds:30"}), 0) << error;
  const vorn5_serial_channel *r = serial_channel_record(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->freq, 400000);
  EXPECT_EQ(r->leds, 30);
  // The first transfer fixes the parameters: the text sent after it is accepted without error but
  // changes nothing.
  serial({fx(5), fx(0x4300), fx(1)});
  call("serial", {fx(5), "freq:1 leds:2"});
  EXPECT_EQ(r->freq, 400000);
  EXPECT_EQ(r->leds, 30);

  struct Case {
    const char *text;
    // A pointer to member, so one loop can check a different field for each text.
    int32_t vorn5_serial_channel::*field;
    int32_t want;
  } cases[] = {
      {"1234", &vorn5_serial_channel::freq, 1234},
      {"7", &vorn5_serial_channel::freq, 7},
      {"  dma:3 XX9 type:7", &vorn5_serial_channel::type, 7},   // on at the next lower-case letter
      {"brightness:9 stop dma:1", &vorn5_serial_channel::dma, 10},  // a word without ":" ends it
      {"brightness:9 stop dma:1", &vorn5_serial_channel::brightness, 9},
      {"invert:-4", &vorn5_serial_channel::invert, -4},
      {"leds:99999999999", &vorn5_serial_channel::leds, 2147483647},
      {"freq:abc", &vorn5_serial_channel::freq, 800000},
      {"volume:3 leds:4", &vorn5_serial_channel::leds, 4},     // unknown keys are skipped
      {"", &vorn5_serial_channel::freq, 800000},
      {"a1", &vorn5_serial_channel::freq, 800000},              // read as a number: none there
  };
  for (const Case &c : cases) {
    // Without a reset, values set by the previous text would remain in the record. The reset
    // leaves zeros, so the 800000 and 10 expected for untouched fields are defaults filled in
    // after it.
    serial_init_runtime();
    vorn5_serial_channel *fresh = allocate_channel(9);
    ASSERT_EQ(call("serial", {fx(9), c.text}), 0) << error;
    EXPECT_EQ(fresh->*c.field, c.want) << '"' << c.text << '"';
  }
  std::string long_word(5000, 'x');
  long_word = "freq:1" + long_word + " leds:5";
  // Checks that a word of over 5000 characters is accepted without an error; the resulting values
  // are not examined.
  ASSERT_EQ(call("serial", {fx(9), long_word.c_str()}), 0) << error;
}

TEST_F(SerialTest, RuntimeResetZeroesTheRecords) {
  call("serial", {fx(12), "freq:5"});
  serial({fx(12), fx(0x4300), fx(1)});
  serial({fx(0x808), fx(0x4300), fx(4)});
  serial_init_runtime();
  // The record is still found under 12 although its fields, `channel` included, are zero: a reset
  // clears records but does not remove them.
  const vorn5_serial_channel *r = serial_channel_record(12);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->freq, 0);
  EXPECT_EQ(r->written, 0);
  EXPECT_EQ(r->channel, 0);
  EXPECT_EQ(serial_sound_buffer_pos, 0);
  EXPECT_TRUE(segments().empty());
}

// ------------------------------------------------------------ the post-mix hook

TEST_F(SerialTest, PostMixHook) {
  settle_audio();
  poke(0x4300, 200);
  poke(0x4301, 128);
  serial({fx(0x808), fx(0x4300), fx(2)});
  std::vector<int16_t> block(16, 0);
  mix_serial_sound_buffer(block.data(), 16);
  // Byte 200 is (200 - 128) * 256 = 18432, averaged with the previous level 0 to 9216. The
  // following 128 is level 0, averaged with 18432 to 9216 again. Each byte covers four samples,
  // and the block is left alone once the queue is empty.
  EXPECT_EQ(block, (std::vector<int16_t>{9216, 9216, 9216, 9216, 9216, 9216, 9216, 9216, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(serial_sound_buffer_pos, 0);

  // Unsmoothed with 0x5f36 bit 5.
  settle_audio();
  poke(0x5f36, 0x20);
  serial({fx(0x808), fx(0x4300), fx(2)});
  // The mixer adds to what the block holds, so the previous output has to be cleared first.
  std::fill(block.begin(), block.end(), 0);
  mix_serial_sound_buffer(block.data(), 8);
  EXPECT_EQ(block, (std::vector<int16_t>{18432, 18432, 18432, 18432, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The soft clip above +-0x6000.
  struct Clip {
    int16_t in;
    uint8_t byte;
    int16_t out;
  } clips[] = {{0x7000, 164, 27238}, {-0x7000, 92, -27238}, {0x5000, 164, 0x5000 + 9216 - (0x5000 + 9216 - 0x6000) * 4 / 5},
               {32767, 255, 32716}, {-32768, 0, -32768}, {100, 129, 356}};
  // Smoothing is still off here, so each byte adds its full level. For 0x7000 and 164 the sum is
  // 28672 + 9216 = 37888; the part above 0x6000, 13312, is divided by 5 to 2662, giving 27238.
  // Sums such as 32767 + 32512 do not fit 16 bits and must be formed in a wider type.
  for (const Clip &c : clips) {
    serial_init_runtime();
    poke(0x4300, c.byte);
    serial({fx(0x808), fx(0x4300), fx(1)});
    int16_t one[4] = {c.in, c.in, c.in, c.in};
    mix_serial_sound_buffer(one, 4);
    EXPECT_EQ(one[3], c.out) << c.in << " + byte " << int(c.byte);
  }

  // Volume 128 halves; a block shorter than four samples takes nothing.
  serial_init_runtime();
  cconfig.sound_volume = 128;
  poke(0x4300, 164);
  serial({fx(0x808), fx(0x4300), fx(1)});
  int16_t three[3] = {};
  mix_serial_sound_buffer(three, 3);
  // The byte must stay queued, because the next block, four samples long, is expected to play it:
  // 9216 at half volume is 4608.
  EXPECT_EQ(serial_sound_buffer_pos, 1);
  int16_t four[4] = {};
  mix_serial_sound_buffer(four, 4);
  EXPECT_EQ(four[0], 4608);

  // While the audio is silenced the queue stays whole.
  serial({fx(0x808), fx(0x4300), fx(3)});
  wexo_state.audio_silence = 1;
  // A nonzero fill, so that a hook that cleared the block would be noticed as well as one that
  // added to it.
  std::fill(block.begin(), block.end(), 7);
  mix_serial_sound_buffer(block.data(), 16);
  EXPECT_EQ(serial_sound_buffer_pos, 3);
  EXPECT_EQ(block[0], 7);
  wexo_state.audio_silence = 0;
  poke(0x5f36, 0);
}

TEST_F(SerialTest, MixDown) {
  int16_t a[3] = {0x5000, -0x5000, 10};
  const int16_t b[3] = {0x2000, -0x2000, 20};
  vorn5_mix_down(a, b, 3);
  // The sum 0x7000 is 0x1000 over the knee; a fifth of that, 819, is kept, giving 25395. The
  // negative side mirrors it, and the small sum 30 passes unchanged.
  EXPECT_EQ(a[0], (0x7000 - 0x6000) / 5 + 0x6000);
  EXPECT_EQ(a[1], (-0x7000 + 0x6000) / 5 - 0x6000);
  EXPECT_EQ(a[2], 30);
  EXPECT_EQ(serial_return(3), 3);
}

// ------------------------------------------------------------ random calls

TEST_F(SerialTest, RandomCalls) {
  // A fixed seed, so a failing sequence can be repeated.
  std::mt19937 rng(29);
  const auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  const int special[] = {0, 1, 5, 127, 128, 200, 254, 255, 256, 257, 0x800, 0x801, 0x802, 0x808, 4095, 4096, -1};
  std::vector<int16_t> block(1024);
  for (int i = 0; i < 100000; i++) {
    const int channel = pick(0, 1) ? pick(-10, 5000) : special[pick(0, int(sizeof special / sizeof *special) - 1)];
    if (pick(0, 49) == 0) {
      std::string text;
      // Characters start at 1 because a zero would end the C string early.
      for (int k = pick(0, 40); k > 0; k--) text += char(pick(1, 255));
      call("serial", {fx(channel), text.c_str()});
      continue;
    }
    std::vector<Arg> args = {fx(channel), int32_t(rng())};
    const int length_kind = pick(0, 9);
    // One step of 1 << 13 is one bit, so most lengths are 0 to 65536 bits, up to 8192 bytes; one
    // in ten is an arbitrary raw value, negative ones included.
    args.push_back(length_kind == 0 ? int32_t(rng()) : int32_t(pick(0, 65536) << 13));
    switch (pick(0, 9)) {
      case 0: case 1: break;  // no count
      case 2: args.push_back(pick(-0x40000, 0xffff)); break;  // below 1
      case 3: case 4: case 5: case 6: args.push_back(fx(pick(1, 8))); break;
      default: args.push_back(pick(0x10000, 0x7fffffff)); break;
    }
    ASSERT_EQ(call("serial", args), 1) << error;
    if (channel < 0 || channel >= VORN5_SERIAL_CHANNELS) {
      ASSERT_EQ(result(1), 0);
      ASSERT_EQ(serial_channel_record(channel), nullptr);
    }
    // These bounds must hold after each transfer, whatever came before. ASSERT stops at the first
    // break rather than reporting it for the remaining calls.
    ASSERT_GE(serial_sound_buffer_pos, 0);
    ASSERT_LE(serial_sound_buffer_pos, VORN5_SERIAL_QUEUE_BYTES);
    ASSERT_LE(serial_gpio_view().end, VORN5_GPIO_STREAM_BYTES);
    // 499 shares no factor with the 50 and 1000 used below, so flushes drift against the mixing
    // and the resets instead of falling together each time.
    if (i % 499 == 0) serial_end_frame();
    // Lengths reach the full 1024 samples of the block and go down to 0, including those under
    // four that take no byte.
    if (i % 50 == 0) mix_serial_sound_buffer(block.data(), pick(0, 1024));
    if (i % 1000 == 0) {
      switch (pick(0, 3)) {
        case 0: {
          std::string bytes(size_t(pick(0, 5000)), 'z');
          drop(bytes);
          break;
        }
        case 1: {
          cbitmap *image = wexo_create_bitmap(pick(1, 300), pick(1, 300), 8);
          serial_set_dropped_image_file(image);
          wexo_destroy_bitmap(image);
          break;
        }
        case 2: reset_serial_file_buffers(); break;
        default: serial_init_runtime(); break;
      }
    }
  }
}

}  // namespace
