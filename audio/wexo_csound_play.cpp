// Raw sounds on the mixer's extra channels 8-15: the channel choice, start,
// stop and the query, and the copy of a sound's samples over a channel's
// output in each mix pass.
//
// A channel holds a sound through its raw_sound, and the sound names the
// channel back (wexo_csound.h). Starts and stops run on the main thread
// under the audio lock; the mix pass ends a sound that has run out and
// does not loop. The console's audio mode leaves channels 8-15 out of the
// sum, so in the player these sounds are stepped but not heard.
#include <algorithm>
#include <cstring>

#include "vorn5_mixer.h"
#include "vorn5_synth.h"
#include "wexo_csound.h"
#include "wexo_sound.h"

namespace {

bool idle(const mix_channel &c) { return !c.raw_sound && !c.sfx && !c.music; }

// The first idle channel of 8-15; else of 12-15 the one whose sound is the
// shortest (the lower channel on equal counts) unless that sound loops;
// else -1.
int choose_raw_channel() {
  for (int c = 8; c < VORN5_CHANNELS; c++)
    if (idle(ms0[c])) return c;
  int best = -1;
  for (int c = 12; c < VORN5_CHANNELS; c++) {
    const csound *s = ms0[c].raw_sound;
    if (s && (best < 0 || s->samples < ms0[best].raw_sound->samples)) best = c;
  }
  if (best < 0 || ms0[best].raw_sound->loop) return -1;
  return best;
}

}  // namespace

void csound_leave_channel(csound *sound) {
  if (!sound) return;
  vorn5_audio_lock lock;
  const int32_t ch = sound->channel;
  if (ch >= 0 && ch < VORN5_CHANNELS && ms0[ch].raw_sound == sound) vorn5_stop_channel(&ms0[ch]);
  // A channel that still names the sound under another number (never made
  // here) is cleared too: no channel may keep a sound that goes away.
  for (mix_channel &c : ms0)
    if (c.raw_sound == sound) vorn5_stop_channel(&c);
  sound->channel = -1;
}

void wexo_stop_sound(csound *sound) {
  if (!sound || !wexo_sound_inited) return;
  csound_leave_channel(sound);
}

void wexo_play_sound(csound *sound) {
  if (!sound || !wexo_sound_inited) return;
  vorn5_audio_lock lock;
  csound_leave_channel(sound);
  if (sound->bits != 16 || !sound->play_data) return;
  const int ch = choose_raw_channel();
  if (ch < 0) return;
  mix_channel &c = ms0[ch];
  if (c.raw_sound) c.raw_sound->channel = -1;  // the shorter sound gives way
  sound->channel = ch;
  c.raw_sound = sound;
  c.raw_pos = 0;
}

int wexo_sound_is_playing(csound *sound) {
  if (!sound) return 0;
  vorn5_audio_lock lock;
  const int32_t ch = sound->channel;
  return ch >= 0 && ch < VORN5_CHANNELS && ms0[ch].raw_sound == sound ? 1 : 0;
}

void mix_raw_sound(mix_channel *c, int n) {
  csound *s = c->raw_sound;
  if (!s || n <= 0) return;
  const int16_t *samples = static_cast<const int16_t *>(s->play_data);
  const int32_t count = s->bits == 16 && samples ? std::max(s->samples, 0) : 0;
  if (c->raw_pos < 0 || c->raw_pos > count) c->raw_pos = count;
  int done = 0;
  while (done < n) {
    const int k = std::min(n - done, count - c->raw_pos);
    if (k <= 0) break;
    std::memcpy(c->out + done, samples + c->raw_pos, sizeof(int16_t) * size_t(k));
    c->raw_pos += k;
    done += k;
    if (c->raw_pos >= count && s->loop) c->raw_pos = 0;
  }
  if (c->raw_pos >= count) vorn5_stop_channel(c);
}
