// The console machine record `pstate`: one global for the whole program.
//
// It holds the frame and CPU counters, the screen and display bitmaps, the
// data-container pods, the code tabs, folders and file names, the machine
// mode and pending command, the decoded draw state, the button state, the
// audio registers, the cart parameters and menu labels, the machine cart, the
// 64 KiB memory mirror, the runtime's memory and frame-rate state, and a few
// front-end and tool fields, in that order.
//
// Invariants:
// - Everything a reboot clears (the current cart file name up to the tools'
//   editor state) is the one group `cart_state`; it is reset by value
//   (vorn5_reset_cart_state), never by a byte fill, because some of its words
//   are atomics the audio thread reads.
// - `audio_registers` and `music_channel_mask` are relaxed atomic words: the
//   audio thread reads them without a lock. Every other field belongs to the
//   main thread.
// - No field is freed while the program runs; the pointers are made at start-up
//   and replaced only by the operations that install carts.
#pragma once
#include <cstdint>

#include "vorn5_cart.h"
#include "wexo_atomic.h"
#include "wexo_bitmap.h"

struct cpod;
struct ctext;
struct dbmp;

// The decoded registers 0x5f00-0x5f7f that the primitives and the print engine
// read directly. `camera_x`, `camera_y`, `line_x` and `line_y` hold signed
// 16-bit values; every other field a register byte 0-255 unless said.
struct vorn5_draw_state {
  int32_t draw_pal[16];        // 0x5f00: low nibble the colour drawn, bit 4 transparent
  int32_t screen_pal[16];      // 0x5f10: the display stage's palette
  int32_t secondary_pal[16];   // 0x5f60
  int32_t clip_x0, clip_y0, clip_x1, clip_y1;  // 0x5f20: x1 and y1 exclusive
  int32_t pen_col;             // 0x5f25
  int32_t cursor_x, cursor_y;  // 0x5f26, 0x5f27
  int32_t print_home_x;        // 0x5f24: where a print newline returns
  int32_t print_line_h;        // the print engine's line advance (no register)
  int32_t camera_x, camera_y;  // 0x5f28-0x5f2b
  int32_t screen_draw_mode;    // 0x5f2c
  int32_t bitplane_byte;       // 0x5f5e
  int32_t bitplane_write_mask; // low nibble of 0x5f5e
  int32_t bitplane_read_mask;  // high nibble of 0x5f5e
  int32_t fill_pattern;        // 0x5f31-0x5f33: bits 0-15 the pattern, 16-23 its flags
  int32_t line_x, line_y;      // 0x5f3c-0x5f3f
  int32_t line_invalid;        // 0x5f35
  int32_t colour_fillp_flag;   // 0x5f34
  int32_t devkit_mouse_activity;  // mouse activity flags: bit 0 x moved, 1 y moved, 2 buttons
};

// Buttons of eight players; tables are [player][button].
struct vorn5_button_state {
  int32_t btn_current[8][8];   // 1 while the button is down this sample
  int32_t btn_previous[8][8];
  int32_t btn_blocked[8][8];   // 1 from block_buttons until seen released
  int32_t btn_pulse[8][8];     // 1 for the update in which btnp is true
  int32_t btn_mouse[4];        // the two wheel counts, then the two relative motions
  int32_t btn_forced[8];       // a mask of buttons reported down; -1 none
  int32_t btn_countdown[8][8]; // frames until the next auto-repeat pulse
};

// Everything a reboot clears, in record order.
struct vorn5_cart_state {
  // Files and identity.
  char cart_file[1024];        // file name of the working cart
  char hash_at_save[41];
  char hash_at_run[41];
  char hash_at_load[41];
  int32_t text_cart_error;     // 1 future version, 2 code over 64 KiB
  char cartdata_id[1024];      // empty: cartdata() not called
  int32_t cartdata_words[64];  // RAM 0x5e00-0x5eff
  char running_zid[1024];      // listing id of the running cart; empty for local carts
  char cart_string[1024];      // the running cart's file name relative to the root folder
  char last_data_path[1024];   // file last used by reload or cstore

  // Machine state.
  int32_t machine_mode;        // 0 stopped, 1 running, 2 boot, 3 splash
  int32_t editor_view;         // always 0 in the player
  int32_t export_state;
  int32_t sound_editor_state[2];
  int32_t pending_command;     // 0 none, 1 run, 2 suspend, 3/5 reboot, 4 suspend with error, 6 reset
  int32_t cart_program;        // the program last compiled is a cart, not a command line
  int32_t view_change_pending;
  int32_t disk_wait_frames;    // frames the cart waits with the disk icon
  int32_t reload_timer;        // set to 150 by a reload of another file, counted down per frame
  char completion_buffer[256];
  int32_t completion_count;

  // Draw state, audio and buttons.
  vorn5_draw_state draw_state;
  int64_t heap_bytes;          // charged bytes of the script heap
  vorn5_button_state button_state;
  int32_t mainloop_kind;       // 0 none, 1 the cart's own _mainloop, 2 the footer's
  wexo_shared_i32 music_channel_mask;
  wexo_shared_i32 audio_registers[4];  // RAM 0x5f40-0x5f43

  // Cart parameters and menu.
  char run_param[1025];
  char next_param[1025];
  char menu_labels[6][64];     // entries 1-5 are used
  int8_t menu_selected[6];     // the pause-menu choice per entry, 0 none

  // Machine cart and memory.
  vorn5_cart *machine_cart;    // whose records back 0x0000-0x42ff
  uint8_t ram_mirror[0x10000];

  // Runtime.
  int32_t compiling;
  int32_t devkit_notice_shown;
  int32_t token_overhead;      // 12 bytes per token of the running cart
  int32_t hold_frame;
  int32_t fps_strikes;         // 0-5
  int32_t last_fps_drop;       // engine ms
  int32_t cpu_load_prev;
  int32_t cpu_load;
  int32_t fps_samples[30];     // oldest first
  int32_t current_fps;         // 60, 30 or 15
  int32_t target_fps;          // 30 or 60
  int32_t cpu_marks[3];
  int32_t time_marks[3];
  int32_t buttons_read;
  int32_t cartdata_dirty;
  int32_t cartdata_saved_at;
  int32_t alloc_retry;
  int32_t gc_strikes;
  int32_t suppress_traceback;
};

// The full console's editor values, which the player never touches.
struct vorn5_editor_state {
  int32_t current_sprite;
  int32_t sprite_editor[8];
  int32_t map_editor[6];
  int32_t sound_editor[13];
  int32_t common[2];
};

// The editors' undo and clipboard state (reset by start-up and reboot).
struct vorn5_tool_clipboard {
  int32_t clip_kind;           // 1 notes, 2 sound effects, 3 patterns
  int32_t move_pending;
  int32_t move_first;          // -1 when none
  int32_t move_last;
  cbitmap *note_clipboard;     // 6 x 32
  vorn5_cart *sound_clipboard;
};

// The prompt's file listing.
struct vorn5_listing_state {
  int32_t state;               // 0 idle, 1 folders, 2 between, 3 files
  int32_t lines_waiting;
  int32_t page;
  int32_t scroll;
  char pattern[256];
  int32_t show_all;            // the listed path ended in '*': files of every name
};

struct vorn5_pstate {
  // Frame and CPU counters.
  int32_t frame_count;
  int32_t ticks;               // 1/60 s
  int32_t api_cycles;          // charged by API functions since the last flip
  int32_t refund_allowed;
  int32_t skipped_cycles;

  // Bitmaps and machine flags.
  cbitmap *screen_bitmap;      // what the primitives draw into
  cbitmap *display_bitmap[4];
  cbitmap *output_bitmap;
  cbitmap *tool_bitmap;
  cbitmap *prompt_screen;       // the prompt's screen saved on leaving the cart browser (made on first use)
  int32_t frame_started;
  int32_t reset_glitch_counter;  // while above 0, writes to 0x4300-0x5eff are dropped
  int32_t exec_mode;

  // Data container.
  cpod *data_pod;
  vorn5_cart *boot_cart;
  cpod *resource_pod;
  cpod *font_pod;

  cbitmap *scratch_bitmap_1x1;
  cbitmap *scratch_bitmap_8x8;
  cbitmap *tool_clip_bitmap;
  vorn5_editor_state editor_state;
  dbmp *sheet_dbmp;            // 128 x 128: the sprite sheet's undo record
  dbmp *map_dbmp;              // 128 x 128: the map's
  dbmp *sfx_dbmp[64];          // 8 x 32 each: a sound effect's notes (restore_sfx)

  // Code tabs.
  ctext *code_tabs[16];
  ctext *current_tab;
  int32_t current_tab_index;
  int32_t code_tab_setting;    // the code editor's tab setting (no reader in the player)

  // Folders.
  char root_folder[1024];
  char current_folder[1024];
  char cdata_folder[1024];

  vorn5_cart_state cart_state;

  vorn5_tool_clipboard tool_clipboard;

  // Front-end and prompt.
  vorn5_listing_state listing_state;
  int32_t overlay;             // 0 none, 1 key configuration, 2 cart browser
  char save_question[1024];    // host path the overwrite question of save asked about; empty: none
  int32_t save_notice;
  int32_t overlay_timer;
  char assert_message[256];
  uint8_t key_queue[256];
  int32_t key_count;
  int32_t display_index;       // 0-3
  int32_t icon_frame_count;    // the disk icon's animation frame
  char output_name[64];
};

extern vorn5_pstate pstate;

// Clears the cart-state group by value (the reboot's clear).
void vorn5_reset_cart_state();
// Clears the whole record by value (the front-end's start-up clear).
void vorn5_clear_machine_record();
