// The key configuration screen: binds a keyboard key to each of the 13
// buttons in turn (player 0's six, player 1's six, pause) into
// app.button_keys, which config.txt stores at exit.
#pragma once
#include <cstdint>

struct cbitmap;

enum : int32_t { VORN5_KEYCONFIG_DONE = 13 };

// Starts at the first binding, waiting for every key to be up; keeps a copy
// of the bindings for cancelling.
void keyconfig_init();
// Leaving before the end restores the copy.
void keyconfig_close();
// A typed character (only the prompt's key handling would call it): Escape
// cancels an unfinished configuration and closes the overlay; once finished
// any character closes it.
void keyconfig_keypress(int c);
// One step of key capture.
void keyconfig_update();
// Draws the screen into a 128 x 128 bitmap.
void keyconfig_draw(cbitmap *bitmap);
