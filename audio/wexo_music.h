// The engine's music handle: an XM module (engine/media) played by the
// engine's tracker player ps0 and mixed on top of the synthesizer's output
// in each mix pass, at the music fade level and the music volume. Nothing in
// the player starts XM music; the console's songs use only cmusic_stop.
//
// Invariants:
// - ps0 changes only on the main thread under the audio lock, or inside a
//   mix pass; the player is prepared for a module before its active flag is
//   set, so a pass never sees a half-prepared player.
// - wexo_current_music is the handle cmusic_play started, or null; it is
//   cleared when that handle is destroyed, and while it is null no module is
//   rendered.
// - ps0.module is the current handle's module or null.
#pragma once
#include <cstdint>

struct cfile;
struct cxm;
struct cxm_player;

struct cmusic {
  cxm *module;    // null: none loaded
  int32_t spare;  // 0
};

extern cmusic *wexo_current_music;
// The XM mix buffer of the mix pass (VORN5_MIX_MAX samples).
extern int16_t xmbuf[];

// A handle with no module; null when memory runs out.
cmusic *wexo_create_music();
// Stops the XM playback first when it is the current music; frees the
// module and the handle. Null allowed.
void wexo_destroy_music(cmusic *music);
// Replaces the handle's module with the file's (stopping it first when it
// plays). 0 when a module was read, 1 otherwise (null handle or stream too).
int cmusic_load(cmusic *music, const char *path);
int cmusic_load_from_file(cmusic *music, cfile *f);
// Plays the handle's module from order position (kept to the song), fading
// in from the current level to full over fade_ms; loop non-zero: it starts
// over at its end. Null handle or no module: nothing.
void cmusic_play(cmusic *music, int fade_ms, int position, int loop);
// Stops the XM playback when the handle is null or the current music.
void disable_music(cmusic *music);
cmusic *wexo_get_current_music();
cxm_player *wexo_get_xm_playstate();
// 1 fading in, 2 fading out, 0 otherwise: of the song while one plays, else
// of the XM music.
int wexo_music_get_fading_state();
// 1 while XM music sounds: a current handle with a module, the player
// active and the fade level or its target above 0.
int wexo_xm_music_is_playing();
// The mix pass's XM step: adds count samples of the playing module, scaled
// by the fade level and the music volume, into samples with the soft clip.
// 1 when it did; 0 when no XM music plays (samples untouched).
int mix_in_xm(int16_t *samples, int count);
// What wexo_sound_init clears: the mix buffer and the player's module.
void wexo_music_reset();
// Stops XM playback (active flag and module cleared), under the lock.
void wexo_stop_xm_playback();
