// The mix pass, the device callback, the audio device's opening through the
// platform layer, the post-mix hook and the capture of the output.
#include "vorn5_mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_music.h"
#include "wexo_stream.h"
#include "wexo_stub.h"

mix_channel ms0[VORN5_CHANNELS];
wexo_shared_i32 fade_vol;
wexo_shared_i32 last_callback_len;
wexo_shared_i32 vorn5_mix_idle_path{1};
int advanced_pattern = 0;

namespace {

std::atomic<wexo_post_mix_func> post_mix_hook{nullptr};
// The capture stream: made by the first wexo_audio_rec, kept for the next.
cfile *capture = nullptr;

// Bytes of output per channel sample of the requested format, and whether
// that format is one the mixer writes.
struct out_format {
  int32_t rate, channels;
  bool mono22() const { return rate == VORN5_NATIVE_RATE && channels == 1; }
  bool stereo44() const { return rate == 44100 && channels == 2; }
  // n samples a channel for len bytes.
  int32_t samples(int32_t len) const {
    int32_t n = channels > 0 ? len / (2 * channels) : len;
    return rate == 44100 ? n / 2 : n;
  }
  int32_t bytes_per_sample() const { return (channels > 0 ? 2 * channels : 1) * (rate == 44100 ? 2 : 1); }
};

out_format requested() {
  return {wexo_state.wanted_audio_rate, wexo_state.wanted_audio_channels};
}

// Whether channel k's first n samples are known to hold zeros.
bool known_zero(int k, int n) { return ms0[k].zero_out >= n; }

// softclip(0 + 0) is 0: a pair of silent outs needs no sum. A lone silent
// side does (the soft clip of a sample is not always the sample).
void sum_channels(int n) {
  const bool idle_path = vorn5_mix_idle_path;
  const int count = cconfig.console_audio_mode ? 8 : VORN5_CHANNELS;
  for (int s = 2; s <= count; s *= 2)
    for (int k = 0; k < count; k += s) {
      const bool both_zero = known_zero(k, n) && known_zero(k + s / 2, n);
      if (both_zero && idle_path) continue;
      mix_down(ms0[k].out, ms0[k + s / 2].out, n);
      if (!both_zero) ms0[k].zero_out = 0;
    }
}

void apply_volume(int n) {
  int32_t vol = cconfig.sound_volume;
  if (vol == 256 || (known_zero(0, n) && vorn5_mix_idle_path)) return;
  if (vol < 0) vol = 0;
  if (vol > 256) vol = 256;
  int16_t *out = ms0[0].out;
  for (int i = 0; i < n; i++) out[i] = int16_t(vorn5_asr(int32_t(out[i]) * vol, 8));
}

void write_output(const out_format &f, uint8_t *stream, int32_t len, int n) {
  const int16_t *out = ms0[0].out;
  int32_t written = 0;
  if (known_zero(0, n) && vorn5_mix_idle_path) {
    // Silence in any format (and the zeros past what the format writes).
  } else if (f.mono22()) {
    std::memcpy(stream, out, size_t(n) * 2);
    written = n * 2;
  } else if (f.stereo44()) {
    int16_t *dst = reinterpret_cast<int16_t *>(stream);
    for (int j = 0; j < 4 * n; j++) dst[j] = out[j / 4];
    written = n * 8;
  }
  // Another format is not written: zeros rather than what the stream held.
  if (written < len) std::memset(stream + written, 0, size_t(len - written));
}

void capture_samples(const uint8_t *stream, int n) {
  if (!wexo_state.audio_capture || !capture) return;
  const int32_t bytes = n * 2;
  if (capture->pos + bytes > capture->capacity || capture->pos + bytes > VORN5_CAPTURE_LIMIT) return;
  std::memcpy(capture->data + capture->pos, stream, size_t(bytes));
  capture->pos += bytes;
  if (capture->pos > capture->length) capture->length = capture->pos;
}

// One pass of at most VORN5_MIX_MAX samples a channel.
void mix_pass(uint8_t *stream, int32_t len) {
  last_callback_len = len;
  const out_format f = requested();
  int n = f.samples(len);
  if (n < 0) n = 0;
  if (n > VORN5_MIX_MAX) n = VORN5_MIX_MAX;
  advanced_pattern = 0;
  for (mix_channel &c : ms0) update_mix_channel(&c, n);
  if (advanced_pattern) wexo_state.patterns_advanced.add(1);
  if (cconfig.console_audio_mode)
    for (int v = 0; v < 4; v++) {
      mix_channel &song = ms0[v + 4];
      if (!ms0[v].sfx || (known_zero(v + 4, n) && vorn5_mix_idle_path)) continue;
      std::memset(song.out, 0, size_t(n) * 2);
      song.zero_out = std::max(song.zero_out, int32_t(n));
    }
  sum_channels(n);
  apply_volume(n);
  if (mix_in_xm(ms0[0].out, n)) ms0[0].zero_out = 0;
  write_output(f, stream, len, n);
  if (wexo_post_mix_func hook = post_mix_hook.load()) hook(reinterpret_cast<int16_t *>(stream), len / 2);
  if (f.mono22()) capture_samples(stream, n);
}

}  // namespace

int32_t softclip(int32_t x) {
  if (x > 0x5fff) return (x - 0x6000) / 5 + 0x6000;
  if (x > -0x6000) return x;
  return (x + 0x6000) / 5 - 0x6000;
}

void mix_down(int16_t *a, const int16_t *b, int count) {
  for (int i = 0; i < count; i++) a[i] = int16_t(softclip(int32_t(a[i]) + int32_t(b[i])));
}

int wexo_sound_init(int rate, int channels) {
  for (int i = 0; i < VORN5_CHANNELS; i++) {
    ms0[i] = mix_channel{};
    // A used-up tick: the first pass renders a tick before it copies.
    ms0[i].read_pos = VORN5_TICK;
    ms0[i].voice = i % 4;
  }
  wexo_music_reset();
  wexo_debugf("wexo_sound_init mix_buffer_size: %d\n", int32_t(cconfig.mix_buffer_size));
  wexo_state.wanted_audio_rate = rate;
  wexo_state.wanted_audio_channels = channels;
  if (!cconfig.headless) wexo_sound_init_plat(rate, channels, wexo_mixer_callback);
  return 0;
}

void wexo_set_post_mix_func(wexo_post_mix_func hook) {
  wexo_lock_audio();
  post_mix_hook = hook;
  wexo_unlock_audio();
}

void wexo_mixer_callback(void *userdata, uint8_t *stream, int len) {
  if (len <= 0) return;
  if (wexo_state.audio_silence || wexo_state.paused ||
      wexo_state.audio_rate != wexo_state.wanted_audio_rate ||
      wexo_state.audio_channels != wexo_state.wanted_audio_channels) {
    std::memset(stream, 0, size_t(len));
    return;
  }
  wexo_mixer_callback_0(userdata, stream, len);
}

void wexo_mixer_callback_0(void *, uint8_t *stream, int len) {
  if (len <= 0) return;
  // Passes of at most VORN5_MIX_MAX samples a channel, whole samples each.
  const int32_t piece = VORN5_MIX_MAX * requested().bytes_per_sample();
  while (len > piece) {
    mix_pass(stream, piece);
    stream += piece;
    len -= piece;
  }
  mix_pass(stream, len);
}

void wexo_audio_rec() {
  // The call trace test drivers switch on (cartrun's log of sound calls).
  wexo_stub_line("audio: audio_rec");
  wexo_lock_audio();
  if (!capture) capture = wexo_create_buffer(VORN5_CAPTURE_START);
  if (capture) {
    capture->length = 0;
    capture->pos = 0;
    wexo_state.audio_capture = 1;
  }
  wexo_unlock_audio();
}

cfile *wexo_audio_end() {
  wexo_lock_audio();
  cfile *result = nullptr;
  if (wexo_state.audio_capture) {
    wexo_state.audio_capture = 0;
    result = capture;
  }
  wexo_unlock_audio();
  return result;
}

// Keeps at least a second of room ahead of the capture, up to the hour.
void wexo_audio_upkeep() {
  if (!wexo_state.audio_capture) return;
  wexo_lock_audio();
  if (capture && capture->capacity - capture->pos < VORN5_CAPTURE_SLACK && capture->capacity < VORN5_CAPTURE_LIMIT)
    wexo_allocate_buffer_size(capture, capture->capacity + VORN5_CAPTURE_SLACK);
  wexo_unlock_audio();
}
