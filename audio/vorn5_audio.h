// The synthesizer's operations that the console machine calls.
#pragma once

struct sfx_record;
struct vorn5_cart;

// Under the audio lock, clears every mixer channel (sound and music voices).
void wexo_stop_all_sounds();
// Starts the sound effect on a sound voice (channel 0-3, or -1: one the
// synthesizer chooses) from note `start` (0-31) for `count` notes (0: no
// limit), with `bank` the cart whose sound data it plays. A null sfx stops
// that channel, or every channel for -1. Takes the audio lock itself.
void wexo_play_sfx_ex(sfx_record *sfx, int start, int count, vorn5_cart *bank, int channel);
// Stops every channel that plays that sound effect.
void wexo_stop_sfx(sfx_record *sfx);
// Stops the song voices playing from that bank (null: every song voice).
void wexo_stop_vorn5_song(vorn5_cart *bank);
// Starts the cart's music at a pattern (0-63) on the music voices, fading in
// over fade_ms.
void wexo_play_vorn5_song(vorn5_cart *cart, int pattern, int fade_ms);
// Clears the looping-allowed flag of a channel (-1: of all channels), so a
// looping sound effect plays on to its end.
void wexo_release_looping_vorn5_channel(int channel);

// What the voices play, read under the audio lock: the sound effect on a
// mixer channel (0-3 sound voices, 4-7 music voices; null when idle), the
// note position reached by the channel playing a sound effect (-1: none),
// whether a song plays, and the largest tick counter of the song's
// channels.
sfx_record *wexo_get_vorn5_channel_sfx(int channel);
int wexo_get_sfx_playing_note(const sfx_record *sfx);
int wexo_music_is_playing();
int wexo_get_vorn5_song_ticks();
// Starts capturing the mixed output into memory.
void wexo_audio_rec();
