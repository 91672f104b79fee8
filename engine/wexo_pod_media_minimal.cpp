// The pod sides of raw sounds and node synths for programs that link the
// engine without the libraries that hold those records (engine tests,
// tools): a chunk of theirs is refused with a log line, an item of their
// types cannot be written, and one that is deleted is reported and left.
// The definitions of audio_sound and media take their place at link time.
#include "wexo_core.h"
#include "wexo_pod_media.h"

__attribute__((weak)) bool cpod_read_sound(podio::reader &, uint32_t, cpod *) {
  return cpod_media_refuse("CSND chunks are not supported by this build");
}
__attribute__((weak)) bool cpod_sound_writable(const void *) { return false; }
__attribute__((weak)) void cpod_write_sound(podio::writer &, const void *) {}
__attribute__((weak)) void cpod_destroy_sound(void *sound) {
  if (sound) wexo_debug("cpod: cannot destroy a sound item in this build\n");
}

__attribute__((weak)) bool cpod_read_synth(podio::reader &, cpod *) {
  return cpod_media_refuse("CSYN chunks are not supported by this build");
}
__attribute__((weak)) bool cpod_synth_writable(const void *) { return false; }
__attribute__((weak)) void cpod_write_synth(podio::writer &, const void *) {}
__attribute__((weak)) void cpod_destroy_synth(void *synth) {
  if (synth) wexo_debug("cpod: cannot destroy a synth item in this build\n");
}
