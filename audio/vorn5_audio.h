// The synthesizer's operations that the console machine calls.
#pragma once

// Under the audio lock, clears every mixer channel (sound and music voices).
void wexo_stop_all_sounds();
