// Console paths: paths inside the root folder, written with '/' and
// relative to the console's current folder, made absolute and clean, and
// turned into host paths; and the file dropped on the window.
#pragma once

enum : int { VORN5_DROPPED_FILE_MAX = 262144 };

// The absolute console path of source into destination (1,024 bytes):
// relative to the current folder unless it begins with '/', "." skipped,
// ".." dropping the last name, repeated '/' as one; a path that cancels out
// is empty. Returns destination, or null with it empty when a name passes
// 256 characters or the result 1,023.
char *normalise_vorn5_path(const char *source, char *destination);
// The host path of a console path (null counts as empty) in a static
// buffer: the root folder with the normalised path in place of its final
// '/'. Null when the path does not normalise or the result would pass
// 1,023 characters.
const char *resolve_to_host_filename(const char *path);
// Handles the pending dropped file (the engine's dropped-file path) and
// clears it: carts are refused, pictures up to 128 by 128 and other files
// up to 256 KiB go to the cart through the serial channels.
void handle_dropped_file();
void handle_dropped_file_html();
// Prints the four channels of music pattern 0 of the working cart.
void debug_pattern_dat(const char *label);
