// The working cart: how a cart file becomes the console's current cart
// (load, install), the compatibility patches of old format versions, the
// repair of the region the sprite sheet and the map share, saving, the
// backups made on the way, and the change tests of the info command.
// load_working_cart itself is declared with the cart record (vorn5_cart.h).
#pragma once

struct vorn5_cart;

// Installs cart as the working cart under a file name (null: the cart's
// sandboxed cstore name): the old working cart is destroyed, the cart is
// patched and repaired, both hashes are set, its code goes into the code
// tabs, and the bytes its sandboxed cstore file marks are laid over it. A
// null cart does nothing.
void prepare_loaded_cart(vorn5_cart *cart, const char *name);
// Map rows 32-63 and sprite rows 64-127 made one: the map when any of its
// cells there is non-zero, else the sprite sheet.
void sync_shared_data_on_load(vorn5_cart *cart);
// The legacy compatibility patches by the cart's format version; a record
// is patched once (its legacy_patched flag).
void apply_legacy_changes(vorn5_cart *cart);

// Saves the working cart as name (the cart extension added), after a raw
// copy of a different file it would replace: 0 done; 1 refused or failed,
// with the working cart, its file name and hashes as they were.
int save_working_cart(const char *name);
// Saves under the current cart file name and reports the result at the
// prompt (to_prompt) or as an overlay message.
void do_quick_save(int to_prompt);
void do_quick_load();

// A backup of a cart file in the application-data folder's backup/: a copy
// of the file's bytes (raw_copy) or the working cart written in the form
// the name tells, named by the file's name after a time stamp (stamped).
// 0 written; 1 when nothing could be written.
int save_backup_ex(const char *path, int raw_copy, int stamped);
int save_backup(const char *path, int raw_copy);
int save_backup_on_run();

// Nothing counts as unsaved in the player: both 0.
int detect_unsaved_changes();
int unsaved_changes_confirmation();
// 1 when the current cart file on disk holds another cart than the working
// cart (its hash is none of the current, at-save and at-load hashes).
int detect_external_changes();
