// The synthesizer's sound control: what the console machine, the boot, the
// sound export, the cart record's destructor and the engine call to play,
// stop and ask about sound. Every operation runs on the main thread and
// takes the recursive audio lock for its whole work, unless it says so.
#pragma once
#include <cstdint>

struct mixer_state_record;
struct sfx_record;
struct vorn5_cart;

// Starts the sfx on channel 0-15, or -1: one the allocation chooses (in
// console audio mode a sound voice 0-3, else one of 8-15), from note offset
// for length notes (0: no limit; negative: no limit), playing from bank.
// A null sfx stops that channel, or for -1 every sound voice (console audio
// mode) or every channel. Returns the channel used, or -1.
int wexo_play_sfx_ex(sfx_record *sfx, int offset, int length, vorn5_cart *bank, int channel);
// Stops the sfx wherever it plays, then starts it on a chosen channel with
// its own length: no limit when it loops, else 32 notes, or its loop start
// when only that is set.
void wexo_play_sfx(sfx_record *sfx, vorn5_cart *bank);
// Stops every channel that plays the sfx; null: every channel that is not
// a song voice.
void wexo_stop_sfx(sfx_record *sfx);
// Clears the loop flag of channel 0-15 (-1: of all), so a looping sfx plays
// on past its loop end. Other values do nothing.
void wexo_release_looping_vorn5_channel(int channel);
// Starts the bank's song at pattern 0-63 on the song voices, fading in from
// silence over fade_ms.
void wexo_play_vorn5_song(vorn5_cart *bank, int pattern, int fade_ms);
// Stops the song voices playing from that bank (null: every song voice).
void wexo_stop_vorn5_song(vorn5_cart *bank);
// Clears every channel (sound and song voices).
void wexo_stop_all_sounds();
// The volumes (0-256): the sound volume is stored only once the audio
// device is open; the music volume at once. No lock.
void wexo_set_sound_volume(int volume);
void wexo_set_music_volume(int volume);

// What the voices play: whether a song or XM music (wexo_music.h) plays;
// the pattern of the first song voice of the bank (null: of any bank), -1
// when none; the sfx on channel 0-15 (null when idle); the note reached by
// the first channel playing the sfx (-1: none); the largest tick of the
// song voices that play an sfx.
int wexo_music_is_playing();
int wexo_vorn5_song_is_playing(const vorn5_cart *bank);
sfx_record *wexo_get_vorn5_channel_sfx(int channel);
int wexo_get_sfx_playing_note(const sfx_record *sfx);
int wexo_get_vorn5_song_ticks();
// Whether any channel plays the sfx; whether any channel has an sfx or a
// raw sound.
int wexo_sfx_is_playing(const sfx_record *sfx);
int wexo_any_sound_is_playing();
// Draws one line a channel on the engine's back page in the bold built-in
// font, line i at y 8i: "chan N P S T" with P 'P' when it plays anything,
// S 'S' when it is a song voice with an sfx or a raw sound ('-' otherwise),
// T its ticks left.
void debug_vorn5_channels();
// Where channel 0-15 (-1: the first song voice with an sfx) was at engine
// time time_ms, from the history of the latest mix pass: a record owned
// here, overwritten by the next call; all zero when there is none.
const mixer_state_record *wexo_get_vorn5_mixer_state(int channel, int32_t time_ms);

// The music fade: fade_vol (vorn5_mixer.h) and the fade under way.
struct vorn5_fade_state {
  int32_t fade0, fade1;   // level at the start, target level (0 to 0x10000)
  int32_t start_t, len;   // engine time of the start, length in ms
};
extern vorn5_fade_state vorn5_fade;
// Starts a fade of the music level from `from` to `to` over len_ms (0 or
// less: at once), and applies its first step.
void vorn5_start_fade(int32_t from, int32_t to, int32_t len_ms);

// Starts capturing the mixed output into memory (vorn5_mixer.h).
void wexo_audio_rec();
