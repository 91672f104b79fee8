#include "wexo_csound.h"

#include "wexo_mem.h"

csound *wexo_create_sound(int32_t count, int32_t bits) {
  if (count < 0 || (bits != 8 && bits != 16)) return nullptr;
  csound *s = static_cast<csound *>(wexo_malloc(sizeof(csound)));
  if (!s) return nullptr;
  s->data = wexo_malloc(size_t(count) * size_t(bits / 8));
  if (!s->data) {
    wexo_free(s);
    return nullptr;
  }
  s->samples = count;
  s->bits = bits;
  s->frequency = 22050;
  s->channels = 1;
  s->play_data = s->data;
  s->loop = 0;
  s->volume = 256;
  s->channel = -1;
  wexo_items_created++;
  return s;
}

void wexo_destroy_sound(csound *sound) {
  if (!sound) return;
  wexo_free(sound->data);
  wexo_free(sound);
  wexo_items_created--;
}

void *wexo_sound_lock(csound *sound) { return sound ? sound->data : nullptr; }

void wexo_sound_release(csound *) {}

void csound_set_frequency(csound *sound, int32_t hz) {
  if (sound) sound->frequency = hz;
}
