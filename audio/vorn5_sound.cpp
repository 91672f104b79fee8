// Sound control: sfx starts with the voice allocation, stops, the loop
// release, songs, the music fade, the volumes and the queries over the
// channels and the history of the latest mix pass.
//
// Every operation that touches the channels holds the audio lock for its
// whole work (they nest). To stop a channel clears only its song flag, raw
// sound, loop flag, bank and sfx, so a sound started on it later crossfades
// from the oscillator state it had. Each call also reports itself in the
// call trace that test drivers switch on ("audio: NAME ...").
#include "vorn5_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include "vorn5_machine.h"
#include "vorn5_synth.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_music.h"
#include "wexo_stub.h"
#include "wexo_text.h"
#include "wexo_xm_player.h"

vorn5_fade_state vorn5_fade;

namespace {

// Set once a fade that ended in silence has stopped the song voices; every
// new fade clears it. vorn5_fade and this flag belong to the main thread.
bool silence_applied = false;

// The sfx's index among the 64 records of its bank (else the machine
// cart's), -1 for none: the name the call trace gives it.
int sfx_index(const vorn5_cart *bank, const sfx_record *sfx) {
  if (!sfx) return -1;
  if (!bank) bank = pstate.cart_state.machine_cart;
  if (!bank) return -1;
  const uintptr_t first = reinterpret_cast<uintptr_t>(&bank->sfx[0]);
  const uintptr_t at = reinterpret_cast<uintptr_t>(sfx);
  if (at < first || at >= first + sizeof bank->sfx) return -1;
  return int((at - first) / sizeof(sfx_record));
}

bool idle(const mix_channel &c) { return !c.raw_sound && !c.sfx && !c.music; }

int32_t speed_of(const mix_channel &c) { return c.sfx ? vorn5_shape_of(*c.sfx).speed : 0; }

// The voice for a new sfx in console audio mode, -1 when none may be taken.
int choose_voice() {
  const int32_t mask = pstate.cart_state.music_channel_mask;
  auto reserved = [mask](int v) { return (mask >> v) & 1; };
  for (int v = 0; v < 4; v++)
    if (idle(ms0[v]) && idle(ms0[v + 4])) return v;
  for (int v = 0; v < 4; v++)
    if (idle(ms0[v]) && !ms0[v + 4].raw_sound && !ms0[v + 4].sfx && !reserved(v)) return v;
  for (int v = 0; v < 4; v++)
    if (idle(ms0[v]) && !reserved(v)) return v;
  int best = -1;
  for (int v = 0; v < 4; v++) {
    if (!ms0[v].sfx || (reserved(v) && !idle(ms0[v + 4]))) continue;
    if (best < 0 || speed_of(ms0[v]) <= speed_of(ms0[best])) best = v;  // the higher voice on equal speeds
  }
  return best;
}

// Outside console audio mode: one of the extra channels 8-15.
int choose_extra_channel() {
  for (int c = 8; c < VORN5_CHANNELS; c++)
    if (idle(ms0[c])) return c;
  int best = -1;
  for (int c = 8; c < VORN5_CHANNELS; c++) {
    if (!ms0[c].sfx || ms0[c].music) continue;
    if (best < 0 || speed_of(ms0[c]) < speed_of(ms0[best])) best = c;  // the lower channel on equal speeds
  }
  return best;
}

// The notes wexo_play_sfx gives an sfx: -1 (no limit) when it loops.
int own_length(const sfx_record *sfx) {
  const vorn5_sfx_shape s = vorn5_shape_of(*sfx);
  if (s.loops()) return -1;
  if (s.loop_end != 0) return 32;
  return s.loop_start > 0 ? s.loop_start : 32;
}

void stop_song_voices(const vorn5_cart *bank) {
  for (mix_channel &c : ms0)
    if (c.music && (!bank || c.bank == bank)) vorn5_stop_channel(&c);
}

}  // namespace

int wexo_play_sfx_ex(sfx_record *sfx, int offset, int length, vorn5_cart *bank, int channel) {
  wexo_stub_line("audio: play_sfx_ex sfx=%d start=%d count=%d ch=%d", sfx_index(bank, sfx), offset, length, channel);
  if (channel < -1 || channel >= VORN5_CHANNELS) return -1;
  vorn5_audio_lock lock;
  if (!sfx) {
    if (channel == -1) {
      const int count = cconfig.console_audio_mode ? 4 : VORN5_CHANNELS;
      for (int c = 0; c < count; c++) vorn5_stop_channel(&ms0[c]);
    } else {
      vorn5_stop_channel(&ms0[channel]);
    }
    return -1;
  }
  if (channel == -1) channel = cconfig.console_audio_mode ? choose_voice() : choose_extra_channel();
  if (channel < 0) return -1;
  // A note offset past the last note and a length past any sfx change
  // nothing but the size of the products; a negative length has no limit.
  const int32_t s = vorn5_shape_of(*sfx).step;
  offset = std::clamp(offset, 0, 32);
  length = std::clamp(length, -1, 0x10000);
  mix_channel &c = ms0[channel];
  c.sfx = sfx;
  c.voice = channel % 4;
  c.tick = offset * s;
  c.ticks_left = length ? length * s : -s;
  c.bank = bank;
  c.music = 0;
  c.looping = 1;
  return channel;
}

void wexo_play_sfx(sfx_record *sfx, vorn5_cart *bank) {
  if (!sfx) return;
  vorn5_audio_lock lock;
  wexo_stop_sfx(sfx);
  wexo_play_sfx_ex(sfx, 0, own_length(sfx), bank, -1);
}

void wexo_stop_sfx(sfx_record *sfx) {
  wexo_stub_line("audio: stop_sfx sfx=%d", sfx_index(nullptr, sfx));
  vorn5_audio_lock lock;
  for (mix_channel &c : ms0)
    if (sfx ? c.sfx == sfx : !c.music) vorn5_stop_channel(&c);
}

void wexo_release_looping_vorn5_channel(int channel) {
  wexo_stub_line("audio: release_looping_vorn5_channel ch=%d", channel);
  if (channel < -1 || channel >= VORN5_CHANNELS) return;
  vorn5_audio_lock lock;
  for (int c = 0; c < VORN5_CHANNELS; c++)
    if (channel == -1 || c == channel) ms0[c].looping = 0;
}

void wexo_play_vorn5_song(vorn5_cart *bank, int pattern, int fade_ms) {
  wexo_stub_line("audio: play_vorn5_song pattern=%d fade=%d", pattern, fade_ms);
  vorn5_audio_lock lock;
  wexo_stop_vorn5_song(bank);
  if (!bank || pattern < 0 || pattern >= VORN5_PATTERN_COUNT) return;
  const int32_t len = get_pattern_ticks_length(bank, pattern);
  if (len == 0) return;
  wexo_state.patterns_advanced = 0;
  wexo_state.current_pattern = pattern;
  for (int v = 0; v < 4; v++) {
    const int32_t idx = bank->music[pattern].sfx[v];
    wexo_play_sfx_ex(&bank->sfx[std::clamp(idx, 0, VORN5_SFX_COUNT - 1)], 0, 32, bank, 4 + v);
    mix_channel &c = ms0[4 + v];
    if (idx < 0 || idx >= VORN5_SFX_COUNT) c.sfx = nullptr;  // the voice keeps time in silence
    c.music = 1;
    c.bank = bank;
    c.pattern = pattern;
    c.voice = v;
    c.ticks_left = len;
    c.hist_count = 0;
  }
  vorn5_start_fade(0, 0x10000, fade_ms);
}

void wexo_stop_vorn5_song(vorn5_cart *bank) {
  vorn5_audio_lock lock;
  stop_song_voices(bank);
}

void cmusic_stop(int, int fade_ms) {
  wexo_stub_line("audio: cmusic_stop fade=%d", fade_ms);
  vorn5_start_fade(fade_vol, 0, fade_ms);
}

void vorn5_start_fade(int32_t from, int32_t to, int32_t len_ms) {
  vorn5_fade.fade0 = from;
  vorn5_fade.fade1 = to;
  vorn5_fade.start_t = wexo_get_time();
  vorn5_fade.len = len_ms;
  silence_applied = false;
  wexo_update_music_fading();
}

// The fade in 64 bits, its elapsed time the difference of two 32-bit clock
// readings, so no length and no wrap of the clock overflows. The engine
// calls this every pass: once the level has reached its target, nothing
// moves until the next fade starts (a fade to silence has stopped the song
// voices by then, and only a new fade plays music again), so the pass
// returns before taking the audio lock.
void wexo_update_music_fading() {
  if (fade_vol == vorn5_fade.fade1 && (vorn5_fade.fade1 != 0 || silence_applied)) return;
  vorn5_audio_lock lock;
  const vorn5_fade_state f = vorn5_fade;
  bool silent = false;
  if (fade_vol == f.fade1) {
    silent = f.fade1 == 0;
  } else {
    const int64_t e = std::max<int64_t>(0, int32_t(uint32_t(wexo_get_time()) - uint32_t(f.start_t)));
    if (f.len <= 0 || e >= f.len) {
      fade_vol = f.fade1;
      silent = f.fade1 == 0;
    } else {
      const int64_t v = ((int64_t(f.len) - e) * f.fade0 + e * int64_t(f.fade1)) / f.len;
      fade_vol = int32_t(std::clamp<int64_t>(v, 0, 0x10000));
    }
  }
  if (silent) {
    vorn5_audio_lock stop;
    ps0.active = 0;
    stop_song_voices(nullptr);
    silence_applied = true;
  }
}

void wexo_stop_all_sounds() {
  wexo_stub_line("audio: stop_all_sounds");
  vorn5_audio_lock lock;
  for (mix_channel &c : ms0) vorn5_stop_channel(&c);
}

void wexo_set_sound_volume(int volume) {
  if (wexo_sound_inited) cconfig.sound_volume = std::clamp(volume, 0, 256);
}

void wexo_set_music_volume(int volume) { cconfig.music_volume = std::clamp(volume, 0, 256); }

int wexo_music_is_playing() { return wexo_vorn5_song_is_playing(nullptr) != -1 || wexo_xm_music_is_playing(); }

int wexo_vorn5_song_is_playing(const vorn5_cart *bank) {
  vorn5_audio_lock lock;
  for (const mix_channel &c : ms0)
    if (c.music && c.bank && (!bank || c.bank == bank)) return c.pattern;
  return -1;
}

sfx_record *wexo_get_vorn5_channel_sfx(int channel) {
  if (channel < 0 || channel >= VORN5_CHANNELS) return nullptr;
  vorn5_audio_lock lock;
  return ms0[channel].sfx;
}

int wexo_get_sfx_playing_note(const sfx_record *sfx) {
  if (!sfx) return -1;
  vorn5_audio_lock lock;
  for (const mix_channel &c : ms0)
    if (c.sfx == sfx) return c.tick / vorn5_shape_of(*sfx).step;
  return -1;
}

int wexo_get_vorn5_song_ticks() {
  vorn5_audio_lock lock;
  int32_t most = 0;
  for (const mix_channel &c : ms0)
    if (c.sfx && c.music) most = std::max(most, c.tick);
  return most;
}

// The records of a pass are spread evenly over its duration from the
// channel's play-out estimate. The duration is taken as at least 1 ms, so a
// pass shorter than a millisecond answers its first record.
const mixer_state_record *wexo_get_vorn5_mixer_state(int channel, int32_t time_ms) {
  static mixer_state_record hist0;
  hist0 = mixer_state_record{};
  vorn5_audio_lock lock;
  const mix_channel *c = nullptr;
  if (channel >= 0 && channel < VORN5_CHANNELS) {
    c = &ms0[channel];
  } else if (channel == -1) {
    for (const mix_channel &m : ms0)
      if (m.sfx && m.music && m.hist_count > 0) {
        c = &m;
        break;
      }
  }
  if (!c || c->hist_count <= 0) return &hist0;
  const int64_t ch = wexo_state.wanted_audio_channels, rate = wexo_state.wanted_audio_rate;
  int64_t d = rate > 0 ? int64_t(last_callback_len) / (ch > 0 ? 2 * ch : 1) * 1000 / rate : 0;
  if (d < 1) d = 1;
  const int32_t count = std::min<int32_t>(c->hist_count, VORN5_HISTORY);
  const int64_t k = std::max<int64_t>(0, int64_t(time_ms) - c->cur_est) * (count - 1) / d;
  hist0 = c->hist[std::clamp<int64_t>(k, 0, count - 1)];
  return &hist0;
}

int wexo_sfx_is_playing(const sfx_record *sfx) {
  vorn5_audio_lock lock;
  for (const mix_channel &c : ms0)
    if (c.sfx && c.sfx == sfx) return 1;
  return 0;
}

int wexo_any_sound_is_playing() {
  vorn5_audio_lock lock;
  for (const mix_channel &c : ms0)
    if (c.sfx || c.raw_sound) return 1;
  return 0;
}

void debug_vorn5_channels() {
  if (!wexo_back_page || !wexo_font2) return;
  vorn5_audio_lock lock;
  char line[48];
  for (int i = 0; i < VORN5_CHANNELS; i++) {
    const mix_channel &c = ms0[i];
    const bool plays = c.raw_sound || c.sfx || c.music;
    const bool song_busy = c.music && (c.sfx || c.raw_sound);
    std::snprintf(line, sizeof line, "chan %d %c %c %d", i, plays ? 'P' : '-', song_busy ? 'S' : '-', c.ticks_left);
    wexo_draw_text(wexo_back_page, line, wexo_font2, 0, 8 * i);
  }
}
