// Console settings and the command line: the console section of config.txt
// (read line by line behind the engine's keys, written whole behind the
// engine's section), the player's command-line options, the folder rule of
// the root and cart-data folders, the working cart's untitled name and the
// prompt command "config".
//
// Invariants:
// - Every text field written here keeps its terminator inside its field: a
//   value is cut to the field (parameter, export name, URL texts, cart id) or
//   refused whole (the cart name, see process_arguments).
// - The reader never reads past the line it is given and never stores a
//   value outside the range its users index with (button scancodes 0..511,
//   joystick index 0..7, GIF length 0 or more).
// - The writer's output depends only on the current values: reading what
//   it wrote gives the same values back.
#pragma once
#include <cstdint>

struct cfile;

// The program version written at the top of the console section.
extern const char vorn5_version[];

// The defaults of the console settings (everything else in app stays 0).
void set_default_app_config();
// One config.txt line without its line end; sets the key the line begins with.
void vorn5_load_config(const char *line);
// The console section, on the engine's stream.
void vorn5_save_config(cfile *out);

// Test options of the command line: the virtual clock's step (0: the real
// clock) and the console frame limit (0: none).
extern int32_t vorn5_step_ms;
extern int32_t vorn5_frame_limit;

// The command line (the engine read its own options before). Returns 0, or
// 1 after printing why the run cannot go on ("argument too long").
int process_arguments(int argc, char **argv);
// The folder rule: a folder that is empty, missing or cannot be listed
// becomes the application-data folder followed by default_name. folder
// holds 1024 bytes.
void init_path(char *folder, const char *default_name);
// The current cart file name becomes the first free "untitled" name.
void set_untitled_filename();
// The prompt command "config" with the text after "config ".
void run_config(const char *arguments);
