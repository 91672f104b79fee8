// The music handle and the XM step of the mix pass.
#include "wexo_music.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vorn5_audio.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_mem.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"

cmusic *wexo_current_music = nullptr;
int16_t xmbuf[VORN5_MIX_MAX];

namespace {

// The fade rule shared by the song and the XM music: 1 rising toward a
// target above 0, 2 falling toward 0, else 0.
int fading(int32_t level, int32_t target) {
  if (target > 0 && level < target) return 1;
  if (level > 0 && target == 0) return 2;
  return 0;
}

// Puts a newly read module (null: none could be read) in place of the
// handle's, stopping the playback first if it plays the old one.
int replace_module(cmusic *music, cxm *module) {
  if (music == wexo_current_music) wexo_stop_xm_playback();
  wexo_destroy_xm(music->module);
  music->module = module;
  return module ? 0 : 1;
}

}  // namespace

void wexo_stop_xm_playback() {
  vorn5_audio_lock lock;
  ps0.active = 0;
  ps0.module = nullptr;
}

void wexo_music_reset() {
  std::memset(xmbuf, 0, sizeof xmbuf);
  ps0.module = nullptr;
}

cmusic *wexo_create_music() {
  void *record = wexo_malloc(sizeof(cmusic));
  return record ? new (record) cmusic{} : nullptr;
}

void wexo_destroy_music(cmusic *music) {
  if (!music) return;
  if (music == wexo_current_music) {
    vorn5_audio_lock lock;
    wexo_stop_xm_playback();
    wexo_current_music = nullptr;
  }
  wexo_destroy_xm(music->module);
  wexo_free(music);
}

int cmusic_load(cmusic *music, const char *path) {
  if (!music) return 1;
  return replace_module(music, path ? wexo_load_xm(path) : nullptr);
}

int cmusic_load_from_file(cmusic *music, cfile *f) {
  if (!music || !f) return 1;
  return replace_module(music, wexo_load_xm_from_file(f));
}

void cmusic_play(cmusic *music, int fade_ms, int position, int loop) {
  if (!music || !music->module) return;
  vorn5_audio_lock lock;
  wexo_stop_xm_playback();
  cxm *m = music->module;
  wexo_mix_xm_init(m, &ps0, VORN5_NATIVE_RATE);
  ps0.position = std::clamp(position, 0, std::max(m->song_length - 1, 0));
  vorn5_start_fade(fade_vol, 0x10000, fade_ms);
  ps0.loop = loop;
  ps0.active = 1;
  wexo_current_music = music;
}

void disable_music(cmusic *music) {
  if (!music || music == wexo_current_music) wexo_stop_xm_playback();
}

cmusic *wexo_get_current_music() { return wexo_current_music; }

cxm_player *wexo_get_xm_playstate() { return &ps0; }

int wexo_music_get_fading_state() {
  vorn5_audio_lock lock;
  const int32_t level = fade_vol, target = vorn5_fade.fade1;
  if (wexo_vorn5_song_is_playing(nullptr) != -1) return fading(level, target);
  if (!wexo_current_music || !ps0.module) return 0;
  if ((level == 0 && target == 0) || !ps0.active) return 0;
  return fading(level, target);
}

int wexo_xm_music_is_playing() {
  vorn5_audio_lock lock;
  return wexo_current_music && ps0.module && (fade_vol != 0 || vorn5_fade.fade1 != 0) && ps0.active ? 1 : 0;
}

// Runs inside the mix pass: ps0 and the current handle change only under
// the lock, which keeps the pass out.
int mix_in_xm(int16_t *samples, int count) {
  const int32_t level = fade_vol;
  if (!ps0.active || !ps0.module || level == 0 || !wexo_current_music || !samples) return 0;
  count = std::clamp(count, 0, int(VORN5_MIX_MAX));
  const int32_t volume = std::clamp(int32_t(cconfig.music_volume), 0, 256);
  const int32_t gain = vorn5_asr(std::clamp(level, 0, 0x10000) * volume, 16);
  wexo_mix_xm_chunk(&ps0, xmbuf, count);
  for (int i = 0; i < count; i++) {
    xmbuf[i] = int16_t(vorn5_asr(int32_t(xmbuf[i]) * gain, 8));
    samples[i] = int16_t(softclip(int32_t(samples[i]) + int32_t(xmbuf[i])));
  }
  return 1;
}
