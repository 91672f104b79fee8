// The print engine: console text drawn into a bitmap with the console font
// or a custom font in console memory, its control codes, wrapping,
// scrolling, one-off sounds and prints suspended over frames (see
// vorn5_print.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

struct cbitmap;

enum : int32_t {
  VORN5_FONT_BYTES = 2048,        // 256 glyphs of 8 row bytes
  VORN5_CUSTOM_FONT = 0x5600,     // the custom font's place in console memory
  VORN5_PRINT_WRAP = 0x10,        // vorn5_print_text flags: wrap at the clip's right edge
  VORN5_PRINT_SCROLL = 0x20,      //   newlines through the front-end's cursor newline, scrolling
};

// The print in progress. Positions are the cursor's (draw state); the rest
// is the print's own state, set up from the attribute registers at its start.
struct vorn5_print_context {
  char *text;                 // owned copy: length + 4 bytes, zero-filled, a newline appended
                              // unless 0x5f36 bit 2 is set; null while no print is pending
  char *cur;                  // next character
  char *end;                  // end of the text passed in (before the appended newline)
  const uint8_t *font;        // glyph table in use: the console font or console memory 0x5600
  int32_t scroll;             // newlines through the front-end's cursor newline; scroll at the bottom
  int32_t wrap;               // wrap at right_x
  int32_t right_x;
  int32_t home_x, home_y;     // where a newline and \^g return
  int32_t fg_col, bg_col;
  cbitmap *target;
  int32_t line_h;             // the tallest character of the line so far
  int32_t wait_frames;        // frames still to wait before printing goes on
  int32_t wide, tall, stripey, dotty, border, solid, invert;
  int32_t char_w, wide_char_w, char_h;  // codes below 128, codes 128-255, all
  int32_t saved_x, saved_y;   // the cursor before the last drawn character
  int32_t last_char_w;        // for backspace
  int32_t tab_w;              // 0: from the font
  int32_t decorate;           // the next character is a decoration
  int32_t repeat;             // times left to process the current character
  int32_t offset_x, offset_y;
  int32_t char_delay;         // frames to wait after each character
};

extern vorn5_print_context print_context;
// The console font, built from the data container's font pod on the first
// print; glyph c is bytes 8c..8c+7, bit k of a row byte is pixel k.
extern uint8_t bitwise_font_dat[VORN5_FONT_BYTES];
// The largest cursor x the print reached (the print binding reads it).
extern int32_t print_max_x;

// Prints length bytes of text into target. flags: VORN5_PRINT_WRAP,
// VORN5_PRINT_SCROLL; colours: low nibble foreground, high nibble
// background. 0 when the whole text was printed, non-zero when the print
// waits for frames (continue_print_text goes on with it).
int vorn5_print_text(cbitmap *target, const char *text, size_t length, int flags, int colours);
// Goes on with a suspended print at the start of a frame: 0 when none is
// pending or it has finished now; 1 while it still waits (the wait is
// counted down first: "\^2" text appears two frames later), or non-zero
// when it suspended again. No script runs this frame while non-zero.
int continue_print_text();
// The attribute registers 0x5f58-0x5f5b into the context: the font, the
// switches, the sizes and offsets.
void reset_print_context();
void init_print_context();    // the record zeroed (start-up)
void destroy_print_buffer();  // the pending print's text freed: nothing is pending
void reload_font();           // called when the attribute registers were reset; nothing to do
// Builds bitwise_font_dat from pstate's font pod (blank glyphs without one),
// then the header of glyph 0: 4, 8, 6, 0, 0 and the pod's bytes 5-7.
void init_bitwise_font();
// Tab width: tab_w, else font byte 6, else 16.
int get_active_print_tab_w();
