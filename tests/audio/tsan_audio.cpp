// The synthesizer under the thread sanitizer: SDL's dummy audio device runs
// the mix pass on its own thread while the main thread, for a few seconds,
// starts and stops sfx, starts, fades and stops songs, writes sound data and
// the audio registers, changes both volumes, captures, destroys and makes
// cart records, plays, stops, loops and destroys raw sounds, and plays and
// stops XM music. Any report ends the run with status 66.
//
// Built from the synthesizer's, the media extras', the cart record's and the
// engine's sources compiled with -fsanitize=thread; the console machine is
// only its record.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "vorn5_audio.h"
#include "vorn5_cart.h"
#include "vorn5_machine.h"
#include "vorn5_mixer.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_csound.h"
#include "wexo_music.h"
#include "wexo_xm.h"

vorn5_pstate pstate;

namespace {

void noisy_bank(vorn5_cart *cart, std::mt19937 &rng) {
  for (sfx_record &s : cart->sfx) {
    s.speed = 1 + int(rng() % 12);
    s.filter_bits = int(rng() % 256) & 0xfe;
    for (sfx_note &n : s.notes) {
      n.pitch = int(rng() % 64);
      n.waveform = int(rng() % 8);
      n.volume = int(rng() % 8);
      n.effect = int(rng() % 8);
      n.custom = rng() % 4 == 0;
    }
  }
  for (int p = 0; p < 8; p++)
    for (int v = 0; v < 4; v++) cart->music[p].sfx[v] = int(rng() % 70);
}

csound *square_sound(std::mt19937 &rng) {
  csound *s = wexo_create_sound(int32_t(50 + rng() % 2000), 16);
  int16_t *d = static_cast<int16_t *>(wexo_sound_lock(s));
  for (int32_t i = 0; i < s->samples; i++) d[i] = int16_t((i / 20) % 2 ? 3000 : -3000);
  s->loop = int32_t(rng() % 2);
  return s;
}

// A module of one pattern with a note on row 0, built in memory (its
// instrument's sample is one zero: the player runs, silently).
cmusic *square_music() {
  cmusic *music = wexo_create_music();
  cxm *m = wexo_create_xm();
  cxm_allocate(m, 1, 1);
  m->song_length = 1;
  m->channels = 1;
  m->speed = 3;
  m->bpm = 125;
  m->instruments[1].volume = 64;
  m->patterns[0].rows = 64;
  m->patterns[0].cells[0][0][0] = 49;
  m->patterns[0].cells[0][0][1] = 1;
  music->module = m;
  return music;
}

void hook(int16_t *samples, int count) {
  for (int i = 0; i < count; i += 64) samples[i] = int16_t(samples[i] / 2);
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  cconfig.headless = 0;
  cconfig.mix_buffer_size = 256;
  cconfig.console_audio_mode = 1;
  wexo_set_post_mix_func(hook);
  wexo_sound_init(22050, 1);
  if (!wexo_audio_device) {
    std::fprintf(stderr, "tsan_audio: no dummy audio device: %s\n", SDL_GetError());
    return 1;
  }
  std::mt19937 rng(12345);
  vorn5_cart *cart = wexo_create_vorn5_cart();
  noisy_bank(cart, rng);
  csound *sounds[10];
  for (csound *&s : sounds) s = square_sound(rng);
  cmusic *music = square_music();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  long steps = 0;
  while (std::chrono::steady_clock::now() < end) {
    steps++;
    switch (rng() % 16) {
      case 0: wexo_play_sfx_ex(&cart->sfx[rng() % 64], int(rng() % 32), int(rng() % 8), cart, int(rng() % 5) - 1); break;
      case 1: wexo_play_sfx(&cart->sfx[rng() % 64], cart); break;
      case 2: wexo_stop_sfx(&cart->sfx[rng() % 64]); break;
      case 3: wexo_release_looping_vorn5_channel(int(rng() % 5) - 1); break;
      case 4: wexo_play_vorn5_song(cart, int(rng() % 8), int(rng() % 300)); break;
      case 5: cmusic_stop(0, int(rng() % 300)); break;
      case 6: wexo_stop_vorn5_song(cart); break;
      case 7: {
        // What the console's byte writer does to a playing bank: whole fields.
        sfx_record &s = cart->sfx[rng() % 64];
        s.notes[rng() % 32].pitch = int(rng() % 64);
        s.speed = int(rng() % 20);
        s.loop_end = int(rng() % 32);
        cart->pattern_flags[rng() % 64] = int(rng() % 8);
        break;
      }
      case 8: pstate.cart_state.audio_registers[rng() % 4] = int(rng() % 256); break;
      case 9:
        wexo_set_sound_volume(int(rng() % 257));
        wexo_set_music_volume(int(rng() % 257));
        break;
      case 10:
        if (rng() % 2) wexo_audio_rec();
        else wexo_audio_end();
        break;
      case 11: {
        // A cart record destroyed while it plays (its destructor stops its
        // voices), and a new one in its place.
        vorn5_cart *next = wexo_create_vorn5_cart();
        noisy_bank(next, rng);
        wexo_destroy_vorn5_cart(cart);
        cart = next;
        break;
      }
      case 12:
        wexo_get_vorn5_mixer_state(int(rng() % 5) - 1, wexo_get_time());
        wexo_get_sfx_playing_note(&cart->sfx[rng() % 64]);
        wexo_music_is_playing();
        break;
      case 13: {
        // Raw sounds on channels 8-15; the loop flag is changed without
        // the lock, as a program may.
        csound *&s = sounds[rng() % 10];
        switch (rng() % 5) {
          case 0: wexo_play_sound(s); break;
          case 1: wexo_stop_sound(s); break;
          case 2: s->loop = int32_t(rng() % 2); break;
          case 3:
            wexo_destroy_sound(s);
            s = square_sound(rng);
            break;
          default: wexo_sound_is_playing(s); wexo_any_sound_is_playing(); break;
        }
        break;
      }
      case 14:
        switch (rng() % 4) {
          case 0: cmusic_play(music, int(rng() % 300), int(rng() % 3), int(rng() % 2)); break;
          case 1: disable_music(rng() % 2 ? music : nullptr); break;
          case 2: wexo_music_get_fading_state(); break;
          default:
            wexo_destroy_music(music);
            music = square_music();
            break;
        }
        break;
      default:
        wexo_update_music_fading();
        wexo_audio_upkeep();
        SDL_Delay(1);
        break;
    }
  }
  for (csound *s : sounds) wexo_destroy_sound(s);
  wexo_destroy_music(music);
  wexo_stop_all_sounds();
  wexo_audio_end();
  wexo_sound_exit();
  wexo_destroy_vorn5_cart(cart);
  std::printf("tsan_audio: %ld steps, no report\n", steps);
  return 0;
}
