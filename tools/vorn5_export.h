// The exporter of stand-alone players: the working cart (and up to 15
// further carts) turned into player folders for Windows, Linux, macOS and
// Raspberry Pi, each packed into a zip archive, under OUTPUT.bin/ beside the
// cart. The players, the SDL2 library and framework come from the template
// pod, item 7 of the console's data container; the icon is made from the
// cart's label or sprites.
//
// Invariants: every file is written inside OUTPUT.bin/ (names taken from the
// template are checked before they become paths; zip entry names are made of
// the output's base name and names listed in the folders written); an export
// either prints "ok" or has printed why it stopped; the engine's pod
// compression setting is the same after the export as before it, on every
// path. Nothing in the player calls export_bin.
#pragma once
#include <cstdint>

struct cbitmap;
struct cfile;
struct cpod;
struct vorn5_cart;
struct vorn5_param_list;

enum : int32_t {
  VORN5_EXPORT_MAX_CARTS = 16,
  VORN5_EXPORT_TEMPLATE_ITEM = 7,       // of the data container
  VORN5_ICON_SIZE = 128,
  VORN5_ICNS_BYTES = 65948,
  VORN5_EXE_ICON_BACK = 14632,          // the exe's icon pixels start this far before the marker
  VORN5_EXE_ICON_BYTES = 128 * 128 * 4,
  VORN5_ZIP_MAX_DEPTH = 32,
  VORN5_FRAMEWORK_BIG_FILE = 0x100000,  // framework files above this get mode 0755
};

// The whole export of the argument string ("OUTPUT [CART...] [-i N] [-s N]
// [-c N] [-e FILE]"), its progress and errors printed on the console's text
// output.
void export_bin(const char *args);

// The data container of the players: items 0-3 the boot cart, the resource
// pod, the font pod and the working cart, then each further name. Null after
// printing why.
cpod *generate_dat_file(const vorn5_param_list *params);

// The icon (128 x 128, 32 bits) from the working cart's sprites (-i, -s,
// -c) or label; all clear when neither gives one.
void build_export_icon(const vorn5_param_list *params, cbitmap *icon);
// Every clear pixel gets a soft dark shadow of the opaque ones around it.
void generate_shadow(cbitmap *icon);
// The icon's pixels into the Windows player's icon block (found by its
// marker); the stream is left as it was, with a log line, when there is none.
void inject_windows_icon(const cbitmap *icon, cfile *exe);
// The macOS icon file: 0, or 1 when it cannot be written.
int save_icns(const cbitmap *icon, const char *path);
// The macOS property list: 0, or 1 when it cannot be written.
int create_plist_file(const char *path, const char *base);
// The framework pod's files under folder (and its Versions/A and
// Versions/Current): 0; 1 after printing a file that could not be written;
// -1 when the stream is not a pod.
int save_osx_framework(const char *folder, cfile *framework);
// The extra file (root cart folder + current folder + name) into folder
// under its own name; a missing file is skipped. 0, or 1 when it could not
// be written.
int save_extras(const char *folder, const char *name);
// The stream's whole data as the file: 0, or 1 after "could not write NAME"
// (also for a null stream, which writes nothing).
int save_binary_file(const char *path, cfile *stream);
// Sizes the stream to 32 KiB and builds the cart's image with includes
// flattened into it: the image builder's result (0 done).
int save_cart_to_file_as_32k_flattened_block(const vorn5_cart *cart, cfile *stream);

// Result codes of the archive writers.
enum : int { VORN5_ZIP_DONE = 0, VORN5_ZIP_TOO_DEEP = 1, VORN5_ZIP_WRITE_FAILED = 2 };
// Adds the folder's tree to the archive under the entry prefix (ending in
// '/'), entries in byte order of their names.
int add_to_zip_file(const char *archive, const char *folder, const char *prefix, int depth);
// The same into a new archive, which starts with the prefix's own entry.
int generate_zip_file(const char *archive, const char *folder, const char *prefix);

// Shows the console's first display and pumps the window's messages once,
// so that progress printed during the export is seen.
void show_vorn5_screen();
