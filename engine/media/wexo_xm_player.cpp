// The tracker player. Per tick: the channels are copied into their shadows,
// tick 0 runs the row step, every channel runs the tick step and is mixed
// for the whole tick into its buffer, and the first 128 samples fade from
// the shadow (the previous tick's sound carried on) to the new sound.
//
// Pitch, note and fine values come from files and grow with the slides, so
// the sums that may pass the 32-bit range wrap through unsigned arithmetic
// and the sample products are taken in 64 bits.
#include "wexo_xm_player.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "wexo_core.h"
#include "wexo_csound.h"
#include "wexo_media_util.h"
#include "wexo_mem.h"
#include "wexo_random.h"

// Static storage starts this player all zero, so its module is null and wexo_mix_xm_chunk gives
// silence until wexo_mix_xm_init has run. That call sets loop to 0 and leaves active alone, so a
// caller that wants looping must set it afterwards.
cxm_player ps0;

namespace {

// Periods for the 12 semitones, 8 finetune steps each.
constexpr int32_t ptab[96] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814,
    808, 802, 796, 791, 785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725,
    720, 715, 709, 704, 699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646,
    640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580, 575,
    570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513,
    508, 505, 502, 498, 494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457,
};

// Other effect numbers are stored in the channel but change nothing in its sound.
enum : int32_t {
  EFFECT_ARPEGGIO = 0,
  EFFECT_PORTA_UP = 1,
  EFFECT_PORTA_DOWN = 2,
  EFFECT_TONE_PORTA = 3,
  EFFECT_VIBRATO = 4,
  EFFECT_VOLUME_SLIDE = 10,
  EFFECT_JUMP = 11,
};

inline int32_t wrap_add(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); }

inline int32_t saturate32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Floor division by 256 and the remainder 0..255.
inline void carry_fine(int64_t &note, int64_t &fine) {
  // Division rounds toward zero, so the negative side is rounded down by hand: fine -1 gives q =
  // -1, one note lower with fine 255, while -256 gives one note lower with fine 0.
  const int64_t q = fine >= 0 ? fine / 256 : -((-fine + 255) / 256);
  note += q;
  fine -= q * 256;
}

int32_t channel_count(const cxm *m) { return std::clamp(m->channels, 0, int32_t(CXM_MAX_CHANNELS)); }

// The pattern at the current position; null for an entry naming none.
const cxm_pattern *current_pattern(const cxm_player *p) {
  const cxm *m = p->module;
  if (p->position < 0 || p->position >= CXM_ORDERS || !m->patterns) return nullptr;
  const int32_t n = m->order[p->position];
  return n < m->pattern_count ? &m->patterns[n] : nullptr;
}

int32_t rows_of(const cxm_pattern *pattern) {
  if (!pattern) return CXM_ROWS;
  return std::clamp(pattern->rows, 1, int32_t(CXM_ROWS));
}

// The instrument the channel plays, or null when its number names none.
const cxm_instrument *instrument_of(const cxm_player *p, const cxm_channel *ch) {
  const cxm *m = p->module;
  if (!m->instruments || ch->instrument < 1 || ch->instrument > m->instrument_count) return nullptr;
  return &m->instruments[ch->instrument];
}

void copy_to_shadow(const cxm_channel *from, cxm_channel *to) {
  // Copies only the fields ahead of buffer, which must therefore stay the last member; a field
  // added after it would not reach the shadow. The shadow keeps its own buffer.
  std::memcpy(to, from, offsetof(cxm_channel, buffer));
}

// Returns the envelope's height for this tick and moves the envelope on by one tick, so it must
// run once per channel and tick. Without an enabled envelope it gives 64, which is full volume.
int32_t envelope_volume(const cxm_instrument *ins, cxm_channel *ch) {
  const int32_t points = std::clamp(ins->volume_points, 0, int32_t(CXM_ENVELOPE_POINTS));
  if (points == 0 || !(ins->envelope_settings[CXM_ENV_VOLUME_TYPE] & 1)) return 64;
  int32_t k = ch->envelope_point;
  const int64_t t = ch->envelope_tick;
  // At most one point is passed per tick. With points at x = 0 and 10, tick 10 moves k to the
  // second, which is the last, and its height then holds.
  if (k >= 0 && k < points - 1 && t >= ins->volume_x[k + 1]) k++;
  k = std::clamp(k, 0, points - 1);
  ch->envelope_point = k;
  ch->envelope_tick = wrap_add(ch->envelope_tick, 1);
  if (k + 1 >= points) return ins->volume_y[k];
  const int64_t x0 = ins->volume_x[k], x1 = ins->volume_x[k + 1];
  const int64_t y0 = ins->volume_y[k], y1 = ins->volume_y[k + 1];
  if (x1 == x0) return int32_t(y0);
  // Straight line between two points, using the tick from before the increment: from (0, 64) to
  // (10, 0), tick 5 gives (5 * 64 + 5 * 0) / 10 = 32. The test above keeps two points at the same
  // x from dividing by zero.
  return saturate32(((x1 - t) * y0 + (t - x0) * y1) / (x1 - x0));
}

// Moves the pitch towards the target by parameter / 16 of a semitone and stops on it. The fine
// pitch must be carried into the note before the comparison: from note 48 to 50 with parameter 32,
// the slide of 512 becomes two whole notes and arrives at once.
void tone_portamento(cxm_channel *ch) {
  const int64_t slide = 16 * int64_t(ch->parameter);
  if (ch->note < ch->portamento_target) {
    ch->fine = wrap_add(ch->fine, slide);
    unify_note_identity(ch);
    if (ch->note >= ch->portamento_target) {
      ch->note = ch->portamento_target;
      ch->fine = 0;
    }
  } else if (ch->note > ch->portamento_target || ch->fine != 0) {
    ch->fine = wrap_add(ch->fine, -slide);
    unify_note_identity(ch);
    if (ch->note <= ch->portamento_target) {
      ch->note = ch->portamento_target;
      ch->fine = 0;
    }
  }
}

// Starts a new tick; false when a song without loop has ended.
bool start_tick(cxm_player *p) {
  cxm *m = p->module;
  const int32_t channels = channel_count(m);
  if (p->position >= m->song_length) {
    // A jump normally takes effect when the following row is read. After the song's last row no
    // such row comes, so a jump still pending is carried out here; a target outside the song goes
    // to position 0.
    cxm_channel *jump = nullptr;
    for (int32_t c = 0; c < channels && !jump; c++)
      if (p->channels[c].effect == EFFECT_JUMP) jump = &p->channels[c];
    if (jump) {
      p->position = jump->parameter >= 0 && jump->parameter < m->song_length ? jump->parameter : 0;
      jump->effect = jump->previous_effect = jump->previous_parameter = 0;
      p->row = p->tick = 0;
    } else if (p->loop) {
      p->position = 0;
    } else {
      p->active = 0;
      return false;
    }
  }
  // Must come before the row and tick steps: the shadow needs the old volume, step and sample
  // position to carry on the previous sound.
  for (int32_t c = 0; c < channels; c++) copy_to_shadow(&p->channels[c], &p->channels[c + CXM_MAX_CHANNELS]);

  p->jump_target = -1;
  if (p->tick == 0) {
    for (int32_t c = 0; c < channels; c++) update_channel_row(p, &p->channels[c]);
    // The jump was found while reading the row after it, so the channels are read again from row 0
    // of the new position.
    if (p->jump_target != -1) {
      p->position = p->jump_target;
      p->row = p->tick = 0;
      for (int32_t c = 0; c < channels; c++) update_channel_row(p, &p->channels[c]);
    }
  }

  for (int32_t c = 0; c < channels; c++) {
    cxm_channel *ch = &p->channels[c];
    cxm_channel *shadow = &p->channels[c + CXM_MAX_CHANNELS];
    update_channel_tick(p, ch);
    cxm_mix_channel(p, ch, nullptr, p->samples_per_tick);
    cxm_mix_channel(p, shadow, nullptr, CXM_FADE_SAMPLES);
    // The weights add up to 128, hence the shift by 7. With 1000 in the shadow and 200 in the new
    // sound, i = 32 gives (1000 * 96 + 200 * 32) / 128 = 800.
    for (int32_t i = 0; i < CXM_FADE_SAMPLES; i++)
      ch->buffer[i] = int16_t((shadow->buffer[i] * (CXM_FADE_SAMPLES - i) + ch->buffer[i] * i) >> 7);
  }

  p->produced = 0;
  // The counters move on before the tick is delivered, so tick, row and position already name the
  // next tick while the buffers hold this one. The end of the song is noticed at the next
  // start_tick.
  if (++p->tick >= p->speed) {
    p->tick = 0;
    if (++p->row >= rows_of(current_pattern(p))) {
      p->row = 0;
      p->position++;
    }
  }
  return true;
}

}  // namespace

int32_t get_delta(int32_t note, int32_t fine) {
  int64_t n = note, f = fine;
  carry_fine(n, f);
  if (n < 0) return 1;
  // The remainder keeps the shift below 32 bits for very high notes.
  const int32_t octave = int32_t((n / 12) % 32);
  // Eight table entries per semitone, so fine 0..255 picks one by f / 32. Each octave halves the
  // period and doubles the step: note 48 with fine 0 uses 907 at octave 4 and gives about 0.353
  // source samples per output sample.
  const double x = ptab[(n % 12) * 8 + f / 32] * 16.0 * 64.0 / double(uint32_t(1) << octave);
  const double step = 916317184.0 / x / 44742.0 * 65536.0 * 256.0 + 0.5;
  // Clamped while still a double, because converting one outside the integer's range is undefined.
  return int32_t(std::clamp(step, double(INT32_MIN), double(INT32_MAX)));
}

// Note 48 with fine 300 becomes note 49 with fine 44; fine -20 becomes note 47 with fine 236.
void unify_note_identity(cxm_channel *ch) {
  int64_t n = ch->note, f = ch->fine;
  carry_fine(n, f);
  ch->note = int32_t(uint32_t(uint64_t(n)));
  ch->fine = int32_t(f);
}

void update_channel_row(cxm_player *p, cxm_channel *ch) {
  static const uint8_t empty[5] = {0, 0, 0, 0, 0};
  const cxm_pattern *pattern = current_pattern(p);
  const int32_t c = std::clamp(ch->index, 0, int32_t(CXM_MAX_CHANNELS) - 1);
  // Tests the stored row count, so a pattern of 0 rows reads as an empty cell for the one row it
  // lasts.
  const uint8_t *cell = pattern && p->row >= 0 && p->row < pattern->rows ? pattern->cells[c][p->row] : empty;

  ch->previous_effect = ch->effect;
  ch->previous_parameter = ch->parameter;
  const int32_t saved_effect = ch->previous_effect, saved_parameter = ch->previous_parameter;
  // The number sticks: a cell without one goes on with the channel's last instrument.
  if (cell[CXM_INSTRUMENT]) ch->instrument = cell[CXM_INSTRUMENT];
  const bool no_instrument = ch->instrument == 0;
  if (no_instrument && cell[CXM_EFFECT] != EFFECT_JUMP) return;

  if (cell[CXM_EFFECT]) ch->effect = cell[CXM_EFFECT];
  // Parameter 0 reuses the last one: effect 1 with 4, then effect 1 with 0, keeps sliding by 4
  // until a cell with neither ends it.
  if (cell[CXM_PARAMETER]) ch->parameter = cell[CXM_PARAMETER];
  if (!cell[CXM_EFFECT] && !cell[CXM_PARAMETER]) ch->effect = ch->parameter = 0;

  const int32_t note = cell[CXM_NOTE];
  if (note >= CXM_NOTE_OFF) {
    // Cuts the new sound at once; the old one still fades out, since the shadow holds the former
    // volume.
    ch->volume = 0;
  } else if (note && ch->effect == EFFECT_TONE_PORTA) {
    // The sample plays on without a restart; only the target and the envelope change.
    ch->portamento_target = note;
    ch->envelope_point = ch->envelope_tick = 0;
  } else if (note) {
    ch->note = note;
    if (!no_instrument) {
      const cxm_instrument *ins = instrument_of(p, ch);
      ch->fine = ch->sample_position = ch->position_fraction = 0;
      ch->envelope_point = ch->envelope_tick = ch->vibrato_phase = 0;
      // A number that names no instrument leaves the channel silent.
      ch->volume = ins ? ins->volume : 0;
    }
  }
  // Applied after the note so that it overrides the instrument's own volume: 80 gives 64, and 0
  // leaves the volume as it is.
  if (cell[CXM_VOLUME]) ch->volume = cell[CXM_VOLUME] - 16;
  // Uses the effect of the row before, so the jump's own row plays to its end. Clearing the effect
  // keeps the jump from being taken twice.
  if (saved_effect == EFFECT_JUMP) {
    p->jump_target = saved_parameter;
    ch->effect = ch->previous_effect = ch->previous_parameter = 0;
  }
}

void update_channel_tick(cxm_player *p, cxm_channel *ch) {
  // The pitch is taken before the effects run, so a slide is heard from the next tick on. Arpeggio
  // changes only this copy: parameter 0x37 plays the note, then 3 and 7 semitones above it, and
  // leaves the channel's note alone.
  int32_t n = ch->note;
  const int32_t f = ch->fine;
  if (p->tick != 0) {
    switch (ch->effect) {
      case EFFECT_ARPEGGIO:
        if (p->tick % 3 == 1) n = wrap_add(n, ch->parameter >> 4);
        if (p->tick % 3 == 2) n = wrap_add(n, ch->parameter & 15);
        break;
      case EFFECT_PORTA_UP: ch->fine = wrap_add(ch->fine, 16 * int64_t(ch->parameter)); break;
      case EFFECT_PORTA_DOWN: ch->fine = wrap_add(ch->fine, -16 * int64_t(ch->parameter)); break;
      case EFFECT_TONE_PORTA: tone_portamento(ch); break;
      case EFFECT_VOLUME_SLIDE:
        ch->volume = int32_t(std::clamp<int64_t>(int64_t(ch->volume) - ch->parameter, 0, 63));
        break;
      default: break;
    }
  }
  const cxm_instrument *ins = instrument_of(p, ch);
  if (!ins) return;

  int32_t offset = 0;
  if (ch->effect == EFFECT_VIBRATO) {
    // A triangle wave of 2048 phase steps, which also advances on tick 0. Phase 0 gives offset 0,
    // 512 gives -32 and 1536 gives +32 per unit of depth, so depth 8 swings one semitone each way.
    // With speed 4 a cycle takes 16 ticks.
    ch->vibrato_phase = int32_t((int64_t(ch->vibrato_phase & 2047) + 32 * (ch->parameter >> 4)) % 2048);
    const int32_t g = (ch->vibrato_phase + 512) % 2048;
    const int32_t h = g < 1024 ? g : 2048 - g;
    offset = (ch->parameter & 15) * (512 - h) / 16;
  }
  ch->step = get_delta(wrap_add(n, ins->relative_note), wrap_add(f, int64_t(offset) - ins->finetune / 2));
  ch->envelope_volume = envelope_volume(ins, ch);
}

void cxm_mix_channel(cxm_player *p, cxm_channel *ch, int16_t *buffer, int32_t count) {
  int16_t *out = buffer ? buffer : ch->buffer;
  count = std::clamp(count, 0, int32_t(CXM_TICK_SAMPLES));
  // Envelope 64 times volume 64 is 4096, which the shift by 12 below turns into unchanged
  // loudness.
  const int64_t gain = int64_t(ch->envelope_volume) * ch->volume;
  const cxm_instrument *ins = instrument_of(p, ch);
  // A silent channel's sample position stands still, so raising the volume later resumes where it
  // stopped.
  if (gain == 0 || !ins) {
    std::memset(out, 0, size_t(count) * sizeof(int16_t));
    return;
  }
  if (ins->hook) {
    // The hook also receives the shadow channels, with the fade's 128 samples, and must keep the
    // sample position itself.
    ins->hook(p, ch, out, count, saturate32(gain));
    return;
  }
  const int16_t *s = ins->data;
  const int64_t length = s ? ins->length : 0;
  const int64_t loop_end = int64_t(ins->loop_start) + ins->loop_length;
  const bool looped = ins->loop_length != 0 && (ins->type & CXM_TYPE_LOOP) != 0;
  const bool noise = ins->bits == 8;
  int64_t pos = ch->sample_position;
  uint32_t fraction = uint32_t(ch->position_fraction) & 0xffffff;
  const uint32_t step = uint32_t(ch->step);
  int32_t i = 0;
  if (pos < 0 || pos >= length) {
    ch->volume = 0;
  } else {
    while (i < count) {
      int32_t value;
      if (noise) {
        value = int32_t(wexo_random(32000));
      } else {
        const int32_t r = int32_t(fraction >> 16);
        // The extra sample at the end of the data makes pos + 1 readable at the last position.
        // With r = 64, samples 100 and 200 give 125.
        value = ((256 - r) * s[pos] + r * s[pos + 1]) >> 8;
      }
      out[i++] = int16_t(uint16_t(uint64_t((gain * value) >> 12)));
      fraction += step;
      // The bits above the 24-bit fraction are whole samples: a step of 0x1800000 (1.5) moves on
      // by 1, then by 2.
      pos += fraction >> 24;
      fraction &= 0xffffff;
      // With loop start 100 and loop length 50, position 152 becomes 102.
      if (looped && pos >= loop_end) pos -= ins->loop_length;
      if (pos >= length) {
        // Keeps the channel silent until a row sets its volume again.
        ch->volume = 0;
        break;
      }
    }
  }
  std::memset(out + i, 0, size_t(count - i) * sizeof(int16_t));
  ch->sample_position = int32_t(std::clamp<int64_t>(pos, 0, INT32_MAX));
  ch->position_fraction = int32_t(fraction);
}

int32_t wexo_mix_xm_init(cxm *module, cxm_player *p, int32_t rate) {
  if (!module || !p) return 0;
  p->module = module;
  for (int32_t c = 0; c < channel_count(module); c++) {
    std::memset(&p->channels[c], 0, sizeof p->channels[c]);
    p->channels[c].index = c;
  }
  p->speed = std::max(module->speed, 1);
  const int64_t bpm = std::max(module->bpm, int32_t(CXM_MIN_BPM));
  // At 22050 Hz and 125 BPM this is 441 samples.
  p->samples_per_tick = int32_t(std::clamp<int64_t>(int64_t(rate) * 5 / (2 * bpm), 1, CXM_TICK_SAMPLES));
  p->position = p->row = p->tick = 0;
  // Marks the tick as used up, so the first chunk starts a new one at once.
  p->produced = p->samples_per_tick;
  p->jump_target = -1;
  p->loop = 0;
  return p->samples_per_tick;
}

void mix_channels_to_target(cxm_player *p, int16_t *out, int32_t first, int32_t count) {
  first = std::clamp(first, 0, int32_t(CXM_TICK_SAMPLES));
  count = std::clamp(count, 0, int32_t(CXM_TICK_SAMPLES) - first);
  const int32_t channels = channel_count(p->module);
  for (int32_t i = 0; i < count; i++) {
    int32_t sum = 0;
    for (int32_t c = 0; c < channels; c++) sum += p->channels[c].buffer[first + i];
    // Three channels at full level just fit; louder sums are clipped.
    out[i] = int16_t(std::clamp(sum / 3, -32767, 32767));
  }
}

void wexo_mix_xm_chunk(cxm_player *p, int16_t *out, int32_t count) {
  if (!out || count <= 0) return;
  if (!p || !p->module) {
    std::memset(out, 0, size_t(count) * sizeof(int16_t));
    return;
  }
  // With 0 samples per tick the loop below would run through the song without producing anything.
  p->samples_per_tick = std::clamp(p->samples_per_tick, 1, int32_t(CXM_TICK_SAMPLES));
  p->speed = std::max(p->speed, 1);
  for (;;) {
    p->produced = std::clamp(p->produced, 0, p->samples_per_tick);
    if (p->produced < p->samples_per_tick) {
      // Ticks and chunks need not line up: right after init, 1000 samples at 441 per tick take
      // 441, 441 and 118, and the next call goes on from sample 118.
      const int32_t k = std::min(count, p->samples_per_tick - p->produced);
      mix_channels_to_target(p, out, p->produced, k);
      p->produced += k;
      out += k;
      count -= k;
      if (count == 0) return;
    }
    if (!start_tick(p)) {
      std::memset(out, 0, size_t(count) * sizeof(int16_t));
      return;
    }
  }
}

int32_t wexo_calculate_xm_length(const cxm *m) {
  if (!m || m->song_length <= 0) return 0;
  const int64_t bpm = std::max(m->bpm, int32_t(CXM_MIN_BPM));
  const int64_t speed = std::max(m->speed, 1);
  // Divides before multiplying, as a tick's length is whole samples: 125 BPM and speed 6 give 441
  // * 6 * 64 = 169344 per position. Jumps are not followed.
  return saturate32((110250 / (2 * bpm)) * speed * m->song_length * 64);
}

int32_t wexo_mix_xm(cxm *module, csound *sound) {
  if (!module || !sound || sound->bits != 16 || !sound->data || sound->samples <= 0) return 0;
  // On the heap because the sixteen tick buffers alone take 512 KB, much for a stack.
  cxm_player *p = static_cast<cxm_player *>(wexo_calloc(sizeof(cxm_player)));
  if (!p) {
    wexo_media_alloc_failed("could not allocate the player");
    return 0;
  }
  wexo_mix_xm_init(module, p, sound->frequency);
  const int32_t n = std::min(wexo_calculate_xm_length(module), sound->samples);
  wexo_mix_xm_chunk(p, static_cast<int16_t *>(sound->data), n);
  wexo_free(p);
  return n;
}
