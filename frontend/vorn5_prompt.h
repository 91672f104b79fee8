// The pieces of the console's command prompt that the player carries: the
// print cursor's carriage return and the screen scroll (which the print
// engine uses), the command history, tab completion and command aliases
// (which nothing in the player calls), and the full console's hooks that are
// empty here.
//
// Invariants:
// - The screen scrolls only while no running cart turned scrolling off
//   (machine mode 1, a cart program, bit 0x40 of RAM 0x5f36); every scroll
//   charges 0x10000 cycles. Row copies stay inside the screen bitmap for any
//   row count.
// - command_history holds 257 zero-terminated lines of at most 255
//   characters; line 0 is the line being edited, 1..commands the earlier
//   commands, newest first; commands stays within 0..256.
#pragma once
#include <cstdint>

enum : int32_t { VORN5_HISTORY_LINES = 257, VORN5_HISTORY_LINE_BYTES = 256 };

extern char command_history[VORN5_HISTORY_LINES][VORN5_HISTORY_LINE_BYTES];
extern int32_t commands;

// Print cursor newline: cursor_y grows by the line advance; more than 122
// rows below the camera the screen scrolls up 6 rows.
void cursor_cr();
// Scrolls the current screen up n rows (n >= 128 clears it) and moves the
// cursor with it.
void scroll_immediate_mode_screen(int n);

// Stores a command line as the newest history line (not an empty one, nor a
// repeat of the newest); line 0 is emptied.
void store_command(const char *line);
// Completes the word after the last blank of history line 0 from the files
// of its folder.
void tab_completion();
// "help" for "man", "ls" for "dir", else the text itself.
const char *dealias(const char *command);
// Printed width in characters: 1 per byte below 128, 2 from 128.
int visual_strlen(const char *text);
// Prints the case-insensitive search of pattern in text.
void test_strstr(const char *text, const char *pattern);
// A test post-mix hook: reports the length and zeroes every second sample.
void blah(int16_t *samples, int count);

// Clears the editors' state block and the code-tab setting (a cart load).
void init_editor_state();

// Hooks of the full console, empty in the player (those with a result give 0).
void open_filesystem();
void do_file_test();
void draw_command_string();
void update_periodic_backups();
void draw_help_tip();
void set_view(int view);
void move_keyboard_cursor();
void draw_code_tab_preview();
void invalidate_capacity_cache();
void invalidate_ctext_colors();
void set_code_tab(int tab);
void calculate_dormant_tokens();
void map_deselect();
int load_splash_bmp();
void flush_activity_log_buffer();
void log_activity();
void update_window_title();
void timer_start();
int timer_end();
