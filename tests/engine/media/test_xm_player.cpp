// The XM player: tick lengths, pitch, effects, envelopes, mixing and the
// song's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "wexo_csound.h"
#include "wexo_mem.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"
#include "xm_fixture.h"

using xm_fixture::set_cell;

namespace {

// Plays small modules tick by tick and looks at channel state, song position and mixed samples in
// between. player_box owns both the player and the module; its constructor prepares the player and
// keeps the samples per tick, so the module's tempo must be set before the box is made. Each
// tick() mixes exactly that many samples, which lets tests count time in calls: at speed 6, six
// calls play row 0 and the seventh starts row 1. Tests of the song's end and of sounds call the
// mixer directly with other sizes.
struct player_box {
  std::unique_ptr<cxm_player> p{new cxm_player()};
  cxm *m;
  int32_t spt;
  explicit player_box(cxm *module, int32_t rate = 22050) : m(module) { spt = wexo_mix_xm_init(m, p.get(), rate); }
  ~player_box() { wexo_destroy_xm(m); }
  // Runs one whole tick; returns its samples.
  std::vector<int16_t> tick() {
    std::vector<int16_t> out(static_cast<size_t>(spt));
    wexo_mix_xm_chunk(p.get(), out.data(), spt);
    return out;
  }
  cxm_channel &ch(int c = 0) { return p->channels[c]; }
};

TEST(XmPlayer, SamplesPerTick) {
  struct row {
    int32_t bpm, rate, spt;
  };
  // A tick lasts 2.5 / BPM seconds: 22050 * 2.5 / 125 = 441, and at 32 BPM 1722.6 is cut to 1722.
  // Lower tempos, zero included, count as 32. The result is held between 1 and 16384, so a useless
  // rate still gives a tick that moves on.
  for (row r : {row{125, 22050, 441}, row{32, 22050, 1722}, row{10, 22050, 1722}, row{0, 22050, 1722},
                row{32, 1 << 30, 16384}, row{125, 0, 1}, row{125, -5, 1}}) {
    cxm *m = xm_fixture::square_module(1);
    m->bpm = r.bpm;
    player_box b(m, r.rate);
    EXPECT_EQ(b.spt, r.spt) << r.bpm << " " << r.rate;
  }
}

// A note is a semitone and 256 fine units make one more, so twelve notes up doubles the step, give
// or take rounding. A pitch below note 0 gives the smallest step, 1, and not 0, which would leave
// a sample standing still.
TEST(XmPlayer, GetDelta) {
  EXPECT_EQ(get_delta(-1, 0), 1);
  EXPECT_EQ(get_delta(-1, 200), 1);
  EXPECT_EQ(get_delta(0, -1), 1);
  EXPECT_EQ(get_delta(49, 0), 6271863);
  EXPECT_EQ(get_delta(61, 0), 12543727);
  EXPECT_EQ(get_delta(49, 600), 7139249);
  // 600 fine units are two semitones, 512, and 88 left over, so both calls name the same pitch.
  EXPECT_EQ(get_delta(49, 600), get_delta(51, 88));
  EXPECT_EQ(get_delta(50, -256), get_delta(49, 0));
  // Octave shifts past 31 wrap, and the result stays in range.
  EXPECT_GT(get_delta(0x7fffffff, 0x7fffffff), 0);
  // Note 383 is the last one of octave 31, the largest shift a 32-bit value allows.
  EXPECT_GT(get_delta(12 * 31 + 11, 255), 0);
}

TEST(XmPlayer, UnifyNoteIdentity) {
  cxm_channel ch{};
  ch.note = 49;
  ch.fine = -1;
  // Carries whole semitones into the note so that fine ends in 0 to 255 with the pitch unchanged:
  // 49 * 256 - 1 = 48 * 256 + 255. The second call goes on from note 48, where 600 adds two notes
  // and leaves 88.
  unify_note_identity(&ch);
  EXPECT_EQ(ch.note, 48);
  EXPECT_EQ(ch.fine, 255);
  ch.fine = 600;
  unify_note_identity(&ch);
  EXPECT_EQ(ch.note, 50);
  EXPECT_EQ(ch.fine, 88);
}

TEST(XmPlayer, Length) {
  cxm *m = xm_fixture::load(xm_fixture::bytes_of("one.xm"));
  ASSERT_NE(m, nullptr);
  // 2 order entries * 64 rows * 6 ticks * 441 samples = 338688.
  EXPECT_EQ(wexo_calculate_xm_length(m), 338688);
  m->song_length = 0;
  EXPECT_EQ(wexo_calculate_xm_length(m), 0);
  m->song_length = 256;
  m->speed = 65535;
  m->bpm = 32;
  // The true product is far beyond 32 bits, so the length stops at the largest signed value
  // instead of wrapping.
  EXPECT_EQ(wexo_calculate_xm_length(m), 0x7fffffff);
  wexo_destroy_xm(m);
  EXPECT_EQ(wexo_calculate_xm_length(nullptr), 0);
}

TEST(XmPlayer, ChannelSumIsDividedAndLimited) {
  for (int16_t v : {int16_t(32767), int16_t(-32768), int16_t(300), int16_t(-4)}) {
    player_box b(xm_fixture::square_module(8));
    for (int c = 0; c < 8; c++) b.ch(c).buffer[5] = v;
    // Starts at 1 so that a mixer which adds to the target, instead of overwriting it, gives a
    // wrong sum.
    int16_t out = 1;
    mix_channels_to_target(b.p.get(), &out, 5, 1);
    // The sum of eight channels is divided by 3 and then limited: 300 gives 2400 / 3 = 800, and -4
    // gives -32 / 3 = -10, rounded towards zero. The lower limit is -32767, not -32768.
    const int expect = v == 32767 ? 32767 : v == -32768 ? -32767 : v * 8 / 3;
    EXPECT_EQ(out, expect) << v;
  }
  // With no channels to sum, the mixer still has to overwrite the caller's buffer with silence.
  player_box none(xm_fixture::square_module(0));
  int16_t out[4] = {1, 2, 3, 4};
  wexo_mix_xm_chunk(none.p.get(), out, 4);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

TEST(XmPlayer, Arpeggio) {
  cxm *m = xm_fixture::square_module(1);
  m->speed = 3;
  set_cell(m, 0, 0, 0, 49, 1, 0, 0, 0x37);
  player_box b(m);
  // Parameter 0x37 adds 3 and then 7 semitones on ticks 1 and 2. Speed 3 ends the row there, so
  // the fourth tick belongs to an empty row and returns to the plain note.
  for (int n : {49, 52, 56, 49}) {
    b.tick();
    EXPECT_EQ(b.ch().step, get_delta(n, 0)) << n;
  }
}

TEST(XmPlayer, VibratoFirstTick) {
  cxm *m = xm_fixture::square_module(1);
  set_cell(m, 0, 0, 0, 49, 1, 0, 4, 0x48);
  player_box b(m);
  b.tick();
  EXPECT_EQ(b.ch().vibrato_phase, 128);
  // Vibrato bends the pitch on the row's first tick already, unlike the volume slide below. -64
  // fine units are a quarter of a semitone down.
  EXPECT_EQ(b.ch().step, get_delta(49, -64));
}

TEST(XmPlayer, VolumeColumnAndSlide) {
  cxm *m = xm_fixture::square_module(1);
  m->speed = 4;
  // Volume bytes are offset by 0x10, so 0x30 sets 48 - 16 = 32.
  set_cell(m, 0, 0, 0, 49, 1, 0x30, 0, 0);
  set_cell(m, 0, 1, 0, 0, 0, 0, 10, 5);
  set_cell(m, 0, 2, 0, 0, 0, 0, 0, 0);
  player_box b(m);
  b.tick();
  EXPECT_EQ(b.ch().volume, 32);
  for (int i = 0; i < 3; i++) b.tick();
  EXPECT_EQ(b.ch().volume, 32);  // a volume byte 0 leaves it
  b.tick();                      // row 1, tick 0: a slide does nothing yet
  EXPECT_EQ(b.ch().volume, 32);
  // Parameter 5 takes 5 off on each tick but the row's first: 32 - 3 * 5 = 17 at speed 4.
  for (int i = 0; i < 3; i++) b.tick();
  EXPECT_EQ(b.ch().volume, 17);
  b.tick();  // row 2: effect cleared
  b.tick();
  EXPECT_EQ(b.ch().volume, 17);
}

TEST(XmPlayer, PositionJumpPlaysTheTargetsFirstRowNext) {
  cxm *m = xm_fixture::square_module(1, 3);
  m->song_length = 3;
  m->order[0] = 0;
  m->order[1] = 1;
  m->order[2] = 2;
  set_cell(m, 0, 0, 0, 49, 1, 0, 11, 2);
  // Note 50 is heard only if the jump is ignored. The jump waits until row 0 has played its six
  // ticks, then goes to row 0 of position 2; note 61 later shows that row 1 follows normally.
  set_cell(m, 0, 1, 0, 50, 1, 0, 0, 0);
  set_cell(m, 2, 0, 0, 60, 1, 0, 0, 0);
  set_cell(m, 2, 1, 0, 61, 1, 0, 0, 0);
  player_box b(m);
  for (int i = 0; i < 6; i++) b.tick();
  EXPECT_EQ(b.ch().note, 49);
  b.tick();
  EXPECT_EQ(b.p->position, 2);
  EXPECT_EQ(b.p->row, 0);
  EXPECT_EQ(b.ch().note, 60);
  for (int i = 0; i < 6; i++) b.tick();
  EXPECT_EQ(b.ch().note, 61);
}

TEST(XmPlayer, JumpOnTheLastRowOfTheSong) {
  cxm *m = xm_fixture::square_module(1, 2);
  m->song_length = 2;
  m->order[1] = 1;
  m->speed = 1;
  set_cell(m, 1, 63, 0, 49, 1, 0, 11, 1);
  set_cell(m, 1, 0, 0, 55, 1, 0, 0, 0);
  player_box b(m);
  for (int i = 0; i < 128; i++) b.tick();
  // Note 55 was already played at the start of pattern 1, so this check proves that the 55 seen
  // after the next tick is a new one.
  EXPECT_EQ(b.ch().note, 49);
  b.tick();  // the song's end: the jump supplies position 1
  EXPECT_EQ(b.ch().note, 55);
  EXPECT_EQ(b.p->position, 1);
}

TEST(XmPlayer, TonePortamentoReachesItsTargetExactly) {
  cxm *m = xm_fixture::square_module(1);
  set_cell(m, 0, 0, 0, 49, 1, 0, 0, 0);
  // With effect 3 the note is a target and does not start a new sound. Parameter 0 in the later
  // rows keeps the speed of 7 given here.
  set_cell(m, 0, 1, 0, 53, 0, 0, 3, 7);
  for (int r = 2; r < 12; r++) set_cell(m, 0, r, 0, 0, 0, 0, 3, 0);  // the slide goes on
  player_box b(m);
  for (int i = 0; i < 6; i++) b.tick();
  const int32_t pos = b.ch().sample_position;
  b.tick();  // row 1, tick 0: the target is set, the sample goes on
  EXPECT_EQ(b.ch().note, 49);
  EXPECT_EQ(b.ch().portamento_target, 53);
  EXPECT_NE(b.ch().sample_position, 0);
  EXPECT_NE(b.ch().sample_position, pos);
  int32_t last_step = b.ch().step;
  for (int i = 0; i < 60; i++) {
    b.tick();
    // The step may only rise and may not pass the target. The last move is cut short to land on
    // note 53 with fine 0, so the pitch does not swing around it.
    EXPECT_GE(b.ch().step, last_step);
    EXPECT_LE(b.ch().step, get_delta(53, 0));
    last_step = b.ch().step;
  }
  EXPECT_EQ(b.ch().note, 53);
  EXPECT_EQ(b.ch().fine, 0);
  EXPECT_EQ(b.ch().step, get_delta(53, 0));
  // Downwards too.
  cxm *d = xm_fixture::square_module(1);
  set_cell(d, 0, 0, 0, 60, 1, 0, 0, 0);
  set_cell(d, 0, 1, 0, 57, 0, 0, 3, 9);
  for (int r = 2; r < 12; r++) set_cell(d, 0, r, 0, 0, 0, 0, 3, 0);
  player_box c(d);
  for (int i = 0; i < 64; i++) c.tick();
  EXPECT_EQ(c.ch().note, 57);
  EXPECT_EQ(c.ch().fine, 0);
  EXPECT_EQ(c.ch().step, get_delta(57, 0));
}

TEST(XmPlayer, VolumeEnvelope) {
  cxm *m = xm_fixture::load(xm_fixture::bytes_of("envelope.xm"));  // (0, 64), (10, 0), (10, 32)
  ASSERT_NE(m, nullptr);
  player_box b(m);
  std::vector<int32_t> seen;
  for (int i = 0; i < 13; i++) {
    b.tick();
    seen.push_back(b.ch().envelope_volume);
  }
  // The line from (0, 64) to (10, 0) falls 6.4 a tick and is cut to whole numbers: 57.6 gives 57
  // and 51.2 gives 51.
  const std::vector<int32_t> expect = {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 32, 32};
  EXPECT_EQ(seen, expect);  // equal x values: the first point's y, then the last point
}

TEST(XmPlayer, NoEnvelopeGivesGainOfTheVolume) {
  cxm *m = xm_fixture::square_module(1);
  set_cell(m, 0, 0, 0, 49, 1, 0, 0, 0);
  player_box b(m);
  const std::vector<int16_t> t = b.tick();
  EXPECT_EQ(b.ch().envelope_volume, 64);
  // 16000 at gain 64 x 64 is 16000, divided by 3 in the sum; the first 128
  // samples fade in from the silent shadow.
  EXPECT_EQ(t[200], 5333);
  EXPECT_EQ(t[0], 0);
}

TEST(XmPlayer, UnloopedSampleEnds) {
  cxm *m = xm_fixture::square_module(1);
  m->instruments[1].loop_length = 0;
  set_cell(m, 0, 0, 0, 49, 1, 0, 0, 0);
  player_box b(m);
  const std::vector<int16_t> t = b.tick();  // 32 samples at about 0.37 a step: about 86 output samples
  EXPECT_EQ(b.ch().volume, 0);
  EXPECT_NE(t[40], 0);
  // 130 lies past both the sample's end, near 86, and the 128-sample fade-in.
  for (size_t i = 130; i < t.size(); i++) ASSERT_EQ(t[i], 0) << i;
  const std::vector<int16_t> next = b.tick();
  for (int16_t s : next) ASSERT_EQ(s, 0);
}

TEST(XmPlayer, SongEndWithAndWithoutLoop) {
  cxm *m = xm_fixture::load(xm_fixture::bytes_of("one.xm"));
  ASSERT_NE(m, nullptr);
  player_box b(m);
  b.p->active = 1;
  const int32_t length = wexo_calculate_xm_length(m);
  // Filled with 7 so that any part the mixer fails to write shows up as non-zero in the silence
  // check.
  std::vector<int16_t> out(size_t(length) + 1000, 7);
  wexo_mix_xm_chunk(b.p.get(), out.data(), length);
  // After exactly the song's length the player is still active. The end is acted on when the next
  // tick is needed, which the following chunk brings about.
  EXPECT_EQ(b.p->active, 1);
  wexo_mix_xm_chunk(b.p.get(), out.data() + length, 1000);
  EXPECT_EQ(b.p->active, 0);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(out[size_t(length + i)], 0);

  player_box l(xm_fixture::load(xm_fixture::bytes_of("one.xm")));
  l.p->loop = 1;
  l.p->active = 1;
  std::vector<int16_t> a(size_t(length) + 2000);
  wexo_mix_xm_chunk(l.p.get(), a.data(), length + 2000);
  EXPECT_EQ(l.p->active, 1);
  EXPECT_EQ(l.p->position, 0);
  // The restart plays the first row again: the same samples once the fade
  // from the end's shadow is past.
  for (int i = 200; i < 2000; i++) ASSERT_EQ(a[size_t(length + i)], a[size_t(i)]) << i;
}

TEST(XmPlayer, MissingPatternsAndEmptyPatterns) {
  // Order entry 1 names no pattern: 64 empty rows. Pattern 1 of 0 rows: one.
  cxm *m = xm_fixture::square_module(1, 2);
  m->speed = 1;
  m->song_length = 3;
  m->order[0] = 0;
  m->order[1] = 9;
  m->order[2] = 1;
  m->patterns[1].rows = 0;
  player_box b(m);
  for (int i = 0; i < 64; i++) b.tick();
  // At speed 1 a tick is a row. The position moves on within the last row's tick, so it reads 1
  // after 64 calls, before anything of entry 1 has played.
  EXPECT_EQ(b.p->position, 1);
  for (int i = 0; i < 64; i++) b.tick();
  EXPECT_EQ(b.p->position, 2);
  b.tick();
  EXPECT_EQ(b.p->position, 3);
}

TEST(XmPlayer, NoiseInstrumentAndHook) {
  cxm *m = xm_fixture::square_module(1);
  m->instruments[1].bits = 8;
  set_cell(m, 0, 0, 0, 49, 1, 0, 0, 0);
  player_box b(m);
  b.tick();
  // With bits at 8 the channel is not played from the square wave, whose second half would put
  // negative values in the buffer.
  for (int i = 0; i < b.spt; i++) ASSERT_GE(b.ch().buffer[i], 0);

  static int calls;
  // The lambda captures nothing, so its counter is static and would keep an old count if the test
  // ran again in the same process.
  calls = 0;
  cxm *h = xm_fixture::square_module(1);
  h->instruments[1].hook = [](cxm_player *, cxm_channel *, int16_t *buf, int32_t count, int32_t gain) {
    calls++;
    for (int32_t i = 0; i < count; i++) buf[i] = int16_t(gain / 64);
  };
  set_cell(h, 0, 0, 0, 49, 1, 0, 0, 0);
  player_box c(h);
  const std::vector<int16_t> t = c.tick();
  EXPECT_EQ(calls, 1);  // the silent shadow is not mixed through the hook
  // The hook receives gain 64 * 64 = 4096 and writes 4096 / 64 = 64, which the channel sum divides
  // by 3.
  EXPECT_EQ(t[300], 64 / 3);
}

TEST(XmPlayer, RenderIntoASound) {
  cxm *m = xm_fixture::load(xm_fixture::bytes_of("one.xm"));
  ASSERT_NE(m, nullptr);
  // Taken after the module is loaded, because the module is still alive at the comparison and only
  // the two sounds must be gone.
  const int before = wexo_items_created;
  csound *s = wexo_create_sound(1000, 16);
  EXPECT_EQ(wexo_mix_xm(m, s), 1000);
  const int16_t *d = static_cast<int16_t *>(s->data);
  EXPECT_EQ(*std::max_element(d, d + 1000), 5333);
  EXPECT_EQ(*std::min_element(d, d + 1000), -5333);
  csound *eight = wexo_create_sound(1000, 8);
  // Mixing needs 16-bit samples; an 8-bit sound is refused with a count of 0.
  EXPECT_EQ(wexo_mix_xm(m, eight), 0);
  wexo_destroy_sound(eight);
  wexo_destroy_sound(s);
  EXPECT_EQ(wexo_items_created, before);
  wexo_destroy_xm(m);
}

TEST(XmSound, CreateAndDestroy) {
  const int before = wexo_items_created;
  csound *s = wexo_create_sound(10, 16);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->samples, 10);
  EXPECT_EQ(s->frequency, 22050);
  EXPECT_EQ(s->channels, 1);
  EXPECT_EQ(s->volume, 256);
  EXPECT_EQ(s->channel, -1);
  EXPECT_EQ(s->loop, 0);
  EXPECT_EQ(wexo_sound_lock(s), s->data);
  EXPECT_EQ(s->play_data, s->data);
  for (int i = 0; i < 10; i++) EXPECT_EQ(static_cast<int16_t *>(s->data)[i], 0);
  csound_set_frequency(s, 44100);
  EXPECT_EQ(s->frequency, 44100);
  csound_set_frequency(nullptr, 1);
  wexo_sound_release(s);
  // Release ends the lock but does not free the sound, so its item is still counted until the
  // destroy call.
  EXPECT_EQ(wexo_items_created, before + 1);
  wexo_destroy_sound(s);
  wexo_destroy_sound(nullptr);
  EXPECT_EQ(wexo_create_sound(-1, 16), nullptr);
  EXPECT_EQ(wexo_create_sound(10, 12), nullptr);
  // Two bytes a sample would take this size past a signed 32-bit number, so creation has to fail.
  // Zero samples, in contrast, make a valid sound that must be destroyed.
  EXPECT_EQ(wexo_create_sound(0x7fffffff, 16), nullptr);
  csound *empty = wexo_create_sound(0, 8);
  ASSERT_NE(empty, nullptr);
  wexo_destroy_sound(empty);
  EXPECT_EQ(wexo_items_created, before);
}

}  // namespace
