// Raw sounds in pod files (CSND): int32 sample count, bits per sample,
// frequency, the channel count (the sound's fourth word), two int32 0, then
// the samples as held in memory. The size field is 24 + the sample bytes.
// These take the place of the engine's stand-ins (wexo_pod_media.h).
#include "wexo_csound.h"
#include "wexo_pod_media.h"

using namespace podio;

namespace {

constexpr uint32_t ID_CSND = chunk_id("CSND");
constexpr int32_t HEAD_WORDS = 6;

int64_t sample_bytes(int64_t count, int32_t bits) { return count * (bits / 8); }

}  // namespace

bool cpod_read_sound(reader &r, uint32_t size, cpod *pod) {
  int32_t count, bits, frequency = 0, channels = 0, spare = 0;
  if (!read_i32(r, count) || !read_i32(r, bits)) return cpod_media_refuse("a CSND head is cut short");
  // A sound that cannot be made is passed over by the chunk's size.
  if (count < 0 || (bits != 8 && bits != 16)) {
    if (size < 8 || !skip(r, int64_t(size) - 8))
      return cpod_media_refuse("a CSND chunk of %d samples of %d bits, size %u, runs past the data", count, bits,
                               size);
    return true;
  }
  if (sample_bytes(count, bits) + 4 * (HEAD_WORDS - 2) > left(r))
    return cpod_media_refuse("a CSND chunk claims %d samples, more than the %lld bytes left", count,
                             static_cast<long long>(left(r)));
  read_i32(r, frequency);
  read_i32(r, channels);
  read_i32(r, spare);
  read_i32(r, spare);
  csound *s = wexo_create_sound(count, bits);
  if (!s) {
    if (!skip(r, sample_bytes(count, bits))) return false;
    return true;
  }
  s->channels = channels;
  if (!read_bytes(r, wexo_sound_lock(s), sample_bytes(count, bits)) || cpod_add_item(pod, CPOD_SOUND, s) < 0) {
    wexo_sound_release(s);
    wexo_destroy_sound(s);
    return false;
  }
  wexo_sound_release(s);
  csound_set_frequency(s, frequency);
  return true;
}

bool cpod_sound_writable(const void *item) {
  const csound *s = static_cast<const csound *>(item);
  return s->samples >= 0 && (s->bits == 8 || s->bits == 16) && (s->data || s->samples == 0) &&
         sample_bytes(s->samples, s->bits) <= int64_t(UINT32_MAX) - 4 * HEAD_WORDS;
}

void cpod_write_sound(writer &w, const void *item) {
  const csound *s = static_cast<const csound *>(item);
  const int64_t n = sample_bytes(s->samples, s->bits);
  put_chunk(w, ID_CSND, uint32_t(4 * HEAD_WORDS + n));
  put_i32(w, s->samples);
  put_i32(w, s->bits);
  put_i32(w, s->frequency);
  put_i32(w, s->channels);
  put_i32(w, 0);
  put_i32(w, 0);
  wexo_put(w, s->data, size_t(n));
}

void cpod_destroy_sound(void *item) { wexo_destroy_sound(static_cast<csound *>(item)); }
