// Online cart downloads: a cart fetched by its listing id into the cart
// cache, a listing page of the cart browser, and a cart's info file, one at
// a time on a worker thread, polled once per frame by the running machine
// (update_load_download) or by the cart browser (update_browse_download).
//
// Dormant in the player: nothing starts a download, and with an empty
// service address (config.txt service_address) no request is ever made.
//
// Invariants:
// - one download exists at a time: a start while the state is not 0 changes
//   nothing;
// - every change of app.download_state happens under one lock, and a
//   generation number is bumped at each start and cancel; a worker stores
//   its result only while the generation is its own and the state is still
//   the one it started with (1, or -1 for a silent info-file check), so a
//   cancelled worker never touches a later download;
// - the worker owns copies of its URL and destination, touches no engine
//   object (its PNG test decodes into a buffer of its own) and shares only
//   the state word with the main thread;
// - cache files are whole or absent: the worker fetches into a temporary
//   name beside the destination and renames it over the destination only
//   when the file is good (else removes it); the permanent info copy and the
//   listing copy are written through a temporary file too;
// - a fetch ends after the engine's download timeout plus 10 s, and a file
//   over 8 MiB is refused, so a silent or cancelled download always ends
//   and cannot fill the disk;
// - an id or list name becomes part of a path only through the cache-path
//   rule (vorn5_forum_cache.h): letters, digits, '_' and '-'.
#pragma once
#include <cstdint>

struct browse_item;
struct stable;

enum : int32_t {
  VORN5_DOWNLOAD_MAX_BYTES = 8 * 1024 * 1024,
  VORN5_DOWNLOAD_GRACE_SECONDS = 10,  // the fetch's limit beyond the poll's timeout
};

// The version code sent with listing and info requests (the platform
// character follows it).
inline constexpr char VORN5_SERVICE_VERSION[] = "000205c";
// The platform character sent with listing requests and stored in PNG carts.
char get_platform_char();

// The cart request URL of a listing id in a static 1024-byte buffer: the
// service address, then "/forum/get_cart.php?cat=7&play_src=%d&zid=%s";
// empty for an id shorter than 2 characters, an id that fails the id rule,
// or an empty service address.
const char *get_forum_cart_url(const char *service, const char *id);

// Starts the download of a cart into its cache path. An id shorter than 2
// characters, or one that fails the id rule, is refused at once: state 0,
// "download failed" for 1500 ms, wait frames 0; nothing is fetched.
void download_forum_cart(const char *id);
// Starts a download when none exists (state 0); otherwise does nothing.
// destination is a path (the application-data folder's cache paths).
void download_file(const char *url, const char *destination, int update_check);
// The same as a silent info-file check (state -1, update-check flag 1): a
// failure returns to state 0 without a message.
void download_file_silently(const char *url, const char *destination);
// Starts the download of a listing page: "forum/temp_NAME.pip.png" (copied
// to "forum/NAME.pip.png" when it arrives) for start index 0, else
// "forum/temp_NAME__.pip.png".
void download_list(const char *list_name, const char *query, int start_index);
// The thread function; data is the worker's own job record, which it frees.
int download_worker(void *data);
// State 0 and a new generation; the worker thread is detached and its
// record freed; the message (not null) shows for 1500 ms; wait frames 0.
void cancel_download(const char *message);
// 1 when the file exists and, for a name containing ".png", decodes as a PNG.
int check_forum_file_ok(const char *path);
// Completion callbacks of a host that downloads by itself.
void dl_on_load();
void dl_on_error();

// The per-frame poll of the running machine (while the state is above 0).
void update_load_download();
// The cart browser's poll.
void update_browse_download();
// The update check of an info file: 1 (and the update-available flag set)
// when it names a newer revision of the current cart.
int check_cart_update_nfo(const char *info_path);
// Fills a cart-browser item from an info table: 0 when either is null.
int set_item_from_nfo(browse_item *item, const stable *info);
int set_running_item_from_nfo(const stable *info);
// Replaces the selected browser item by the downloaded info and runs it.
void browse_update_cartridge_to_newer_version();
