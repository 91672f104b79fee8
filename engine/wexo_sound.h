// The sound services of the engine: the recursive audio lock, the audio
// device, and the synthesizer entry points that the engine's frame loop and
// exit call. The device and the lock belong to the platform layer; the
// synthesizer (audio/) supplies the mixer callback it opens the device with.
#pragma once
#include <cstdint>

// The open audio device (0 when none); set by wexo_sound_init_plat.
extern uint32_t wexo_audio_device;
// 1 once the audio device is open (the sound volume setter looks at it).
extern int wexo_sound_inited;
// Takes one level of the recursive audio lock and returns the new depth; the
// first level locks the audio device so the mixer callback cannot run.
// Main thread only.
int wexo_lock_audio();
// Undoes one level; the device is unlocked when the depth returns to 0.
void wexo_unlock_audio();
int wexo_audio_lock_depth();
// Closes the open audio device (releasing the lock's hold on it) and clears
// wexo_sound_inited. The player never calls it (the device stays open until
// the process ends); tests that open devices one after another do.
void wexo_close_audio_device();

// The device callback: fills len bytes of the stream.
using wexo_audio_callback_func = void (*)(void *userdata, uint8_t *stream, int len);
// Opens the audio device, unless mix_buffer_size is 0 or less: signed 16-bit
// little-endian samples at the rate and channel count asked for,
// mix_buffer_size samples a buffer, the callback given; the platform converts
// to the hardware's format. Logs the opening, records the obtained rate and
// channel count in wexo_state (0 when the open fails), unpauses the device and
// sets wexo_sound_inited. A device still open (after an engine restart) is
// unpaused instead. Always 0.
int wexo_sound_init_plat(int rate, int channels, wexo_audio_callback_func callback);
// Pauses the open device, if any, and leaves it open: when it returns the
// callback has finished its last pass and runs no more. 0.
int wexo_sound_exit_plat();
// The engine's exit calls it: wexo_sound_exit_plat; 0.
int wexo_sound_exit();

// Starts a fade of the music to silence over fade_ms (0: stop now).
void cmusic_stop(int unused, int fade_ms);
// One step of the music fade; the frame loop calls it once per pass.
void wexo_update_music_fading();
// The synthesizer's main-thread upkeep; the frame loop calls it once per pass
// beside the music fade (it reserves room for the audio capture).
void wexo_audio_upkeep();
