// The sound export and the audio recordings: a cart's sound effects rendered
// offline through the mixer into WAV or raw sample files (signed 16-bit
// little-endian mono at 22050 Hz, one 366-byte tick at a time), and the
// mixer's capture saved as a WAV file. do_export and save_stream_wav are
// declared with the other front-end operations (vorn5_frontend.h).
#pragma once
#include <cstdint>

struct cfile;
struct sfx_record;
struct vorn5_cart;

enum : int32_t {
  VORN5_EXPORT_TICK_BYTES = 366,  // one mixer tick: 183 samples
  VORN5_WAV_HEADER_BYTES = 44,
};

// The 44-byte header template; its two size fields are filled in before each
// write (vorn5_write_wav).
extern uint8_t wav_header[VORN5_WAV_HEADER_BYTES];

// Ticks an offline render of the sfx lasts: 32 times its speed, 32 when the
// speed is 0 or less.
int32_t vorn5_sfx_render_ticks(const sfx_record *sfx);
// Renders sfx index (0-63) of the cart on its own into out, tick by tick:
// every voice and the music stopped first, the recursive audio lock held and
// the audio-silence flag set for the whole render, both released before the
// return, every voice stopped again. 0 done; 1 when a write into out fell
// short (the render still runs to its end).
int vorn5_render_sfx(vorn5_cart *cart, int index, cfile *out);
// Writes a WAV file of the samples (header, then the bytes) safely: under a
// temporary name in the target's folder, renamed over the target once every
// byte is written. 0 done; 1 the file could not be made; 2 a write fell
// short. Nothing is left under either name on failure.
int vorn5_write_wav(const char *path, const uint8_t *samples, int32_t length);

// The export of the working cart's sound effects under a path pattern: all 64
// when its file name holds "%d" (the first one replaced by the number), else
// sfx 0; each a raw file or a WAV file by whichever of ".raw" and ".wav" (any
// letter case) comes last in the file name. Prints "sfx N :: ticks M" per
// sfx, failures ("could not open file", "could not write file") and
// "wrote N files". music_pattern is -1 in the player. 0 when every file was
// written, 1 otherwise.
int export_sfx(const char *pattern, int music_pattern);
// Prints "sfx N :: ticks M" and renders sfx index of the working cart into
// out (vorn5_render_sfx).
int export_raw(cfile *out, int index, int music_pattern);
// A WAV file of sfx index of the working cart, or with index -2 of the
// capture (ending it; "no recording in progress" when none runs). 0 done, 1
// after a printed failure.
int export_wav(const char *path, int index, int music_pattern);
// Import is not part of the player: nothing.
void do_import();
