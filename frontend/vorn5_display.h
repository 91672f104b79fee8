// The display output stage: the console screen turned into engine-palette
// indices (screen palette, palette modes, screen draw modes), and the picture
// operations the draw hook applies to the back page after it (the
// extended-palette glitch, the TV frame, the extra displays, the whole-screen
// transformation), plus the reset glitch that damages memory before a re-run.
#pragma once
#include <cstdint>

struct cbitmap;
struct vorn5_pstate;
struct vorn5_cart;

// A cart program is running (not the prompt's command line, not nothing).
int vorn5_program_runs();

// Everything the conversion reads from the machine, gathered once.
struct vorn5_display_input {
  int32_t screen_pal[16];      // entries of 0x5f10-0x5f1f
  uint8_t secondary_pal[16];   // bytes 0x5f60-0x5f6f
  uint8_t scanline_bits[16];   // bytes 0x5f70-0x5f7f
  int32_t palette_mode;        // byte 0x5f5f
  int32_t draw_mode;           // register 0x5f2c
  int32_t machine_running;     // machine mode 1 and a program runs
};

// Converts the top-left 128 x 128 of src (colour bytes, any value) into dst
// (engine-palette indices 0-15 and 128-143). Returns 1 when the palette mode
// was one that starts the extended-palette glitch (16, 32 under its
// conditions, 48-63). Draw modes are not applied here. Both bitmaps 8-bit and
// at least 128 x 128; otherwise nothing happens and 0 is returned.
int vorn5_display_convert(const cbitmap *src, cbitmap *dst, const vorn5_display_input &in);

// Transforms the top-left 128 x 128 of an 8-bit bitmap in place (bit 6 of the
// mode ignored; stretches, mirrors, flips and quarter turns, combined in a
// fixed order). Smaller or other-depth bitmaps are left alone.
void apply_draw_mode(cbitmap *bitmap, int mode);

// Extended-palette glitch: starts once per cart start (deadline 0), lasts
// 150 ms. draw_extpal_glitch distorts with the engine time; the _at form
// takes the time so that it can be checked at any moment.
void activate_extpal_glitch();
int extpal_glitch_running(int32_t now_ms);
void draw_extpal_glitch(cbitmap *bitmap);
void draw_extpal_glitch_at(cbitmap *bitmap, int32_t now_ms);

// The memory accesses and random numbers the reset glitch's damage goes
// through; the default set is the console machine's and the engine's.
struct vorn5_glitch_ops {
  uint32_t (*random)(uint32_t n);
  void (*poke)(int address, int value);
  void (*memcpy)(int dest, int src, int len);
  void (*memset)(int dest, int value, int len);
  int (*peek)(int address);
};
// Advances the reset glitch by one console frame.
void update_reset_glitch();
void update_reset_glitch_with(const vorn5_glitch_ops &ops);

// TV frame. vorn5_tv_frame_ramps rewrites palette entries 16-79, 144-207
// (from the 128 x 128 work picture and the frame picture, a 32-bit bitmap;
// null or too small skips the picture light) in a 768-byte palette.
void vorn5_tv_frame_ramps(const cbitmap *work, uint8_t *palette, const cbitmap *picture);
// Frames the back page (at least 128 x 128, 8-bit) with the resource palette
// and picture of pstate's resource pod; installs the palette.
void draw_tv_frame(cbitmap *back_page);
void draw_tv_frame_with(cbitmap *back_page, uint8_t *palette, const cbitmap *picture);
// Releases the TV frame's work bitmap (end of the run).
void vorn5_display_shutdown();

// The extra displays step of the draw hook: the multi-display layout copies
// displays 1-3 into their cells of the back page, or display 0 is selected
// and the others cleared.
void draw_extra_displays(cbitmap *back_page);
