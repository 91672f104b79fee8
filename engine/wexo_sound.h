// The sound services the engine itself calls. The audio lock belongs to the
// engine; the music and device functions belong to the synthesizer.
#pragma once
#include <cstdint>

// The open audio device (0 when none); set by whoever opens it.
extern uint32_t wexo_audio_device;
// Takes one level of the recursive audio lock and returns the new depth; the
// first level locks the audio device so the mixer callback cannot run.
// Main thread only.
int wexo_lock_audio();
// Undoes one level; the device is unlocked when the depth returns to 0.
void wexo_unlock_audio();
int wexo_audio_lock_depth();
// Closes the open audio device (releasing the lock's hold on it).
void wexo_close_audio_device();

// Starts a fade of the music to silence over fade_ms (0: stop now).
void cmusic_stop(int unused, int fade_ms);
// One step of the music fade; the frame loop calls it once per pass.
void wexo_update_music_fading();
// Closes the audio device; 0.
int wexo_sound_exit();
