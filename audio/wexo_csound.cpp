#include "wexo_csound.h"

#include <new>

#include "wexo_mem.h"
#include "wexo_sound.h"

csound *wexo_create_sound(int32_t count, int32_t bits) {
  if (count < 0 || (bits != 8 && bits != 16)) return nullptr;
  void *record = wexo_malloc(sizeof(csound));
  if (!record) return nullptr;
  csound *s = new (record) csound{};
  s->data = wexo_malloc(size_t(count) * size_t(bits / 8));
  if (!s->data) {
    s->~csound();
    wexo_free(record);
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
  csound_leave_channel(sound);
  wexo_free(sound->data);
  sound->~csound();
  wexo_free(sound);
  wexo_items_created--;
}

void *wexo_sound_lock(csound *sound) { return sound ? sound->data : nullptr; }

void wexo_sound_release(csound *) {}

void csound_set_frequency(csound *sound, int32_t hz) {
  if (sound) sound->frequency = hz;
}

void csound_set_volume(csound *sound, int32_t volume) {
  if (sound && wexo_sound_inited) sound->volume = volume;
}

int32_t wexo_get_sound_position() { return 0; }
void wexo_set_sound_position() {}
int32_t wexo_sound_status() { return 0; }

// Programs that link the raw sounds without the synthesizer (the media tools)
// have no mixer channel to play them on: nothing plays, nothing to stop. The
// synthesizer's definitions take the place of these at link time.
__attribute__((weak)) void wexo_play_sound(csound *) {}
__attribute__((weak)) void wexo_stop_sound(csound *) {}
__attribute__((weak)) int wexo_sound_is_playing(csound *) { return 0; }
__attribute__((weak)) void csound_leave_channel(csound *) {}
