// File names, paths, the program / application-data / desktop folders,
// existence tests, folder listings and dates.
//
// Paths live in buffers of WEXO_PATH_SIZE bytes (at most 1023 characters).
// A builder whose result would not fit fails: it returns non-zero and leaves
// an empty text, never a cut path.
#pragma once
#include <cstdint>
#include <ctime>

#include <dirent.h>

enum : int32_t { WEXO_PATH_SIZE = 1024 };

// Splits a path into its folder (with the trailing '/'), its name and its
// extension (with the dot; with the double flag ".vn.png" counts as one).
// Each output may be null and holds WEXO_PATH_SIZE bytes; a path of 1024
// characters or more leaves all three empty.
void wexo_split_filename_ex(const char *path, char *folder, char *name, char *extension, int double_extension);
void wexo_split_filename(const char *path, char *folder, char *name, char *extension);
// The text after the last '.' (no dot), or empty.
void wexo_get_filename_extension(const char *path, char *out);
// Just after the last '/' or '\'.
const char *wexo_get_filename_without_path(const char *path);
// The folder part with its separator (a static buffer); null for null.
const char *wexo_get_path_without_filename(const char *path);
int wexo_fix_backslashes(char *text);
// Cleans a folder text (see the engine's desktop_path rule) into out, or a
// static buffer when out is null; returns out.
char *wexo_fix_path_string(const char *text, char *out);
// The absolute form of a path ('.', '..', '~' and empty parts resolved).
// 0, or -1 when it would not fit (out empty).
int wexo_resolve_filename(const char *path, char *out);
// wexo_resolve_filename followed by '/'; the length before the '/', or -1.
int wexo_unroll_filename(const char *path, char *out);
// 1 when the path's name (without folder and extensions) is a reserved device
// name: CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any case.
int wexo_is_reserved_device_name(const char *path);
int wexo_is_legal_filename(const char *path);
char wexo_int6_to_ascii(int v);
int wexo_ascii_to_int6(int c);

// out = folder + name. 0 on success; -1 (out empty) when it would not fit.
int wexo_prefix_with_program_path(const char *name, char *out);
// The application-data folder: the home option, else $XDG_DATA_HOME/<title>
// (default ~/.local/share/<title>), made with its parents; the name alone
// when neither HOME nor XDG_DATA_HOME gives a folder.
int wexo_prefix_with_appdata_path(const char *name, char *out);
// The desktop: the desktop_path setting (made), else the XDG desktop folder
// (XDG_DESKTOP_DIR of user-dirs.dirs) when it exists, else ~/Desktop when it
// exists, else the home folder; the name alone without HOME.
int wexo_prefix_with_desktop_path(const char *name, char *out);
// The user's log folder: $XDG_STATE_HOME (default ~/.local/state), made with
// its parents; -1 when there is none.
int wexo_prefix_with_state_path(const char *name, char *out);
int wexo_prefix_with_current_path(const char *name, char *out);
// The running executable's real path (the kept program path), and its folder
// with the trailing '/'.
const char *wexo_program_path();
const char *wexo_program_folder();

int wexo_mkdir(const char *path);  // one folder, mode 0755
// Makes the folder and the missing folders above it; 0 when it exists after.
int wexo_mkdir_parents(const char *path, int mode);
int wexo_remove(const char *path);
int wexo_file_exists(const char *path);       // opens for reading through wexo_fopen
int wexo_directory_exists(const char *path);

enum : int32_t { WEXO_FIND_DIRECTORIES = 0x4000, WEXO_FIND_FILES = 0x8000 };
struct cfind {
  char folder[256];
  char name[256];
  int32_t mode;     // file-system mode bits of the current entry
  int32_t size;
  int64_t mtime;    // seconds
  char suffix[256];
  int32_t suffix_len;
  int32_t mask;     // mode bits of the entries wanted
  DIR *dir;
};
// "*" followed by a suffix filters by suffix ignoring case. 0 and the first
// (next) match filled in, or 1 at the end or when the folder does not open.
int wexo_find_first(const char *folder, const char *pattern, cfind *state, int32_t mask);
int wexo_find_next(cfind *state);
int wexo_find_close(cfind *state);

struct cdatetime {
  int32_t year, month, day, hour, minute, second;
};
void wexo_get_datetime(cdatetime *out, int local);
int32_t wexo_get_date(int32_t *year, int32_t *month, int32_t *day);
void wexo_print_date(time_t t, char *out);  // at most 32 bytes
