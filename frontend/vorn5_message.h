// Overlay messages: the one-line bar at the bottom of the window, its boxed
// forms for the two devkit notices, the weaker hover line, the mute toggle
// and the volume bar.
//
// Invariants:
// - The message text and the hover text are always zero-terminated within
//   their 256 bytes: every setter copies at most 255 bytes of its text.
// - Texts from carts and files are only ever copied or passed as arguments;
//   the only formats are the program's own.
// - There is one message at a time: a setter replaces text, times and colour
//   together, so a new message slides in afresh.
// - The bar shows while the time is below the end time; the fields keep
//   their values afterwards.
#pragma once
#include <cstdint>

struct cbitmap;

// show_message, show_message_2 (vorn5_frontend.h) and their "_ex" twins end
// 400 ms after their duration, the slide-out included. These return the end
// time.
int32_t show_message_ex(const char *text, int ms);
void show_message_2_ex(const char *format, int ms, int a, int b);
// Formats into the hover text, unless a message shows for more than 10 ms more.
void show_message_hover(const char *format, int a, int b);
// A message set directly: colour 15, shown from now for exactly ms.
void show_direct_message(const char *text, int ms);
// The sound on/off toggle (ctrl-m and the pause menu).
void toggle_mute();
// The volume bar for level (0..256): " volume:", eight cells, "(ctrl-/+)",
// 31 characters, shown at once for 1900 ms.
void show_volume_message(int level);
// The 31 characters of the volume bar for level, into out (32 bytes).
void format_volume_text(int level, char *out);
// The bar's slide offset at now: 10 to 0 while sliding in, 0 to 10 while
// sliding out, 0 between and for a start time of 0.
int message_slide_offset(int32_t now);
// The message stage of the draw: the bar, a devkit box or the hover text on
// the bitmap (null: nothing).
void draw_message_bar(cbitmap *target);
