// Operating-system services: platform start-up, signals, the clipboard,
// showing pages and folders in the desktop, downloads, threads.
#pragma once
#include <cstdint>

int wexo_system_init();
int wexo_system_exit();
// Prints "SDL Error: %s" when the platform has an error text, then clears it.
void checkSDLError();
// The platform's name of a scancode, upper case, in a static buffer; "?" when none.
const char *wexo_get_key_name(int scancode);

// SIGTERM and SIGINT end the run through the normal shut-down: the handler
// only records the signal, the event pump turns it into wexo_quit.
void wexo_install_signal_handlers();
// The signal received since the last call (0 when none), cleared.
int wexo_take_quit_signal();

int wexo_set_clipboard_text(const char *text);
int wexo_set_clipboard_text_preemptive(const char *text);
// A new engine block with the clipboard text (empty when there is none).
char *wexo_get_clipboard_text();
int wexo_has_clipboard_text();
int wexo_save_clipboard_to_file(const char *path);
int wexo_load_clipboard_from_file(const char *path);

// Shows a web address (http: or https:, percent-encoded) or a folder or file
// path in the desktop environment (xdg-open, one argument, no shell).
// Returns the program's exit status, -1 when it could not be started.
int wexo_launch_html(const char *target);
// The percent-encoded form of a web address into out (room bytes).
void wexo_create_osx_launch_html_string(const char *url, char *out, int room);
// Fetches an http:// or https:// address into a file with curl (argument
// vector, no shell, no .curlrc read). 1 for an address that is too long or of another kind;
// otherwise curl's exit status (0 done, non-zero failed), -1 when curl could
// not be started.
int wexo_wget(const char *url, const char *destination);
// The same with curl's limits: the whole transfer ends after max_seconds
// (--max-time) and a file said to be larger than max_bytes is refused
// (--max-filesize); 0 leaves a limit out.
int wexo_wget_limited(const char *url, const char *destination, int32_t max_seconds, int64_t max_bytes);
int wexo_wget_ex(const char *url, const char *destination);
// Runs the download on its own thread, then on_load(destination) when it
// succeeded, else on_error(destination).
int wexo_wget_with_callbacks(const char *url, const char *destination, void (*on_load)(const char *),
                             void (*on_error)(const char *));

struct cthread {
  void *handle;  // the platform thread, null when it did not start
};
cthread *wexo_create_thread(int (*function)(void *), void *data = nullptr);
int wexo_destroy_thread(cthread *thread);  // detaches: the thread runs on to its end
extern cthread *download_thread;
