// 10,000 mix passes, with capture off and on, and with XM music and a raw
// sound playing, allocate nothing: every
// operator new and (outside the sanitizer build) every malloc, calloc and
// realloc of the process is counted while a pass runs.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "mixer_fixture.h"
#include "vorn5_audio.h"
#include "wexo_csound.h"
#include "wexo_music.h"
#include "wexo_xm.h"

// The replaced operators below pair new with malloc and delete with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void note_allocation() {
  if (counting.load(std::memory_order_relaxed)) allocations++;
}
}  // namespace

void *operator new(size_t n) {
  note_allocation();
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

#ifndef VORN5_SANITIZE
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *malloc(size_t n) {
  note_allocation();
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t m) {
  note_allocation();
  return __libc_calloc(n, m);
}
void *realloc(void *p, size_t n) {
  note_allocation();
  return __libc_realloc(p, n);
}
}
#endif

namespace {

void count_hook(int16_t *samples, int count) {
  for (int i = 0; i < count; i++) samples[i] = int16_t(samples[i] + 1);
}

TEST(MixPass, AllocatesNothing) {
  mixer_reset();
  wexo_set_post_mix_func(count_hook);
  std::vector<int16_t> stream(1024);
  // The counter sees allocations at all: a check of the hook itself.
  counting = true;
  void *probe = std::malloc(32);
  { std::vector<int> v(4); }
  counting = false;
  std::free(probe);
#ifndef VORN5_SANITIZE
  EXPECT_EQ(allocations.load(), 3) << "malloc, and new with the malloc under it";
#else
  EXPECT_EQ(allocations.load(), 1);
#endif
  allocations = 0;
  // Round 2's music: one pattern with a note on row 0, built in memory.
  cmusic *music = wexo_create_music();
  music->module = wexo_create_xm();
  ASSERT_EQ(cxm_allocate(music->module, 1, 1), 0);
  music->module->song_length = 1;
  music->module->channels = 1;
  music->module->speed = 3;
  music->module->bpm = 125;
  music->module->instruments[1].volume = 64;
  music->module->patterns[0].rows = 64;
  music->module->patterns[0].cells[0][0][0] = 49;
  music->module->patterns[0].cells[0][0][1] = 1;
  csound *raw = wexo_create_sound(3000, 16);
  raw->loop = 1;
  for (int round = 0; round < 3; round++) {
    if (round == 1) wexo_audio_rec();  // the capture block is made here, outside the passes
    if (round == 2) {
      cmusic_play(music, 0, 0, 1);
      wexo_sound_inited = 1;  // as an open device leaves it
      wexo_play_sound(raw);
      wexo_sound_inited = 0;
      ASSERT_EQ(wexo_music_is_playing(), 1);
      ASSERT_EQ(wexo_sound_is_playing(raw), 1);
    }
    counting = true;
    for (int pass = 0; pass < 10000; pass++) {
      ms0[pass % 16].tick_buf[0] = int16_t(pass);
      ms0[pass % 16].read_pos = 0;
      ms0[pass % 16].zero_ticks = 0;
      wexo_mixer_callback_0(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 2048);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << (round == 0 ? "capture off" : round == 1 ? "capture on" : "music");
  }
  EXPECT_EQ(wexo_sound_is_playing(raw), 1) << "a looping sound plays on";
  wexo_destroy_sound(raw);
  wexo_destroy_music(music);
  EXPECT_NE(wexo_audio_end(), nullptr);
  wexo_set_post_mix_func(nullptr);
}

}  // namespace
