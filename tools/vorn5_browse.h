// Cart browser data: the item and list records, the eight lists, the local
// folder reader, the listing-image reader, favourites.txt, favourite marks,
// labels by listing id with their colour maps, and the string rules.
//
// Nothing in the player enters the browser yet; the favourites calls are
// the ones the pause menu and the install command will use.
//
// Invariants:
// - every text field of a browse_item is zero-terminated inside its 128
//   bytes (a list title inside 32, a search text inside 64);
// - list i's items live back to back in the data block of its memory stream
//   (browse_list[i].items_data, taken again after every growth); count
//   items are in use, and the bytes of the block past them are zero;
// - an item's label belongs to it: freed when the item is removed, its list
//   is cleared or a listing image replaces the list;
// - a listing id names a file ("forum/labels/<zid>.png", the cart cache)
//   only when it passes vorn5_is_safe_id;
// - favourites.txt and stored labels are written to a temporary file in
//   the same folder and renamed over the old one: a failed write leaves the
//   old file whole.
#pragma once
#include <cstdint>

#include "wexo_bitmap.h"
#include "wexo_stream.h"

enum : int32_t {
  BROWSE_TEXT = 128,
  BROWSE_MAX_LISTS = 16,
  BROWSE_LISTS = 8,
  BROWSE_LIST_LOCAL = 0,
  BROWSE_LIST_FAVOURITES = 1,
  BROWSE_LIST_SEARCH = 7,
  // Item kinds.
  BROWSE_KIND_CART = 1,
  BROWSE_KIND_FOLDER = 2,
  BROWSE_KIND_UPDATE = 3,
  BROWSE_KIND_LOAD_MORE = 5,
  BROWSE_KIND_SEARCH = 6,
  // Icons (front-end sprite numbers).
  BROWSE_ICON_ONLINE = 176,
  BROWSE_ICON_TEXT_CART = 177,
  BROWSE_ICON_HEADER = 178,
  BROWSE_ICON_PNG_CART = 180,
  BROWSE_ICON_FOLDER = 181,
  BROWSE_ICON_PARENT = 185,
  BROWSE_ICON_TAB = 187,  // + list number
  // Listing image.
  LISTING_WIDTH = 1024,
  LISTING_HEIGHT = 544,
  LISTING_CELLS = 32,
  // Favourites file.
  FAVOURITES_MAX_LINES = 2048,
  FAVOURITES_LINE = 512,  // 511 characters and the terminator
};

struct browse_item {
  int32_t icon;
  char title[BROWSE_TEXT];
  char author[BROWSE_TEXT];
  char file[BROWSE_TEXT];   // a local cart: relative to the root cart folder
  char zid[BROWSE_TEXT];    // listing id, may end in "-<revision>"
  char mid[BROWSE_TEXT];
  int32_t catsub;
  cbitmap *label;           // 128 x 128, 8-bit, or null
  uint8_t label_pal[16];    // the colour each draw slot shows
  uint8_t ext_slots[16];    // the draw slot that shows extended colour 128 + i
  int32_t kind;
  int32_t favourite;
};

struct browse_list_record {
  cbuffer *items;
  browse_item *items_data;
  const char *name;
  char query[1024];
  int32_t icon;
  char title[32];
  int32_t count;
  int32_t cursor;
  int32_t header_rows;
  int64_t scroll;           // 16.16, 7 units a row
  int32_t text_entry;       // 0 none, 1 opened, 2 typing, 3 letter wheel
  char search[64];
  int32_t search_cursor;
};

extern browse_list_record browse_list[BROWSE_MAX_LISTS];
extern int32_t browse_lists;  // 0 until browse_init built them
extern int32_t list_index;    // the current list; starts at 1 (favourites)
extern browse_item running_item;
extern browse_item dummy_browse_item;
extern char strip_zid_version_buffer[256];

// Builds the eight lists once (favourites from favourites.txt, the online
// lists from their cached listing images); later calls only clear running_item.
// Copies at most room - 1 bytes of src (null: empty) and terminates.
void browse_copy_text(char *dst, const char *src, size_t room);

void browse_init();

// Appends the listing of the root cart folder + folder (the caller empties
// the list first): ".." when the current folder is not empty, folders, then
// files whose names hold ".vn"; sorted folders first, then by title.
void populate_browse_list_from_directory(browse_list_record *list, const char *folder);
// 0 read, 1 no image (the list kept; an empty list other than favourites
// gets its header), 2 wrong size (the list unchanged).
int populate_browse_list_from_png_file(browse_list_record *list, const char *path, int append);
void populate_browse_list_from_text_file(browse_list_record *list, const char *path);
// 1 written; 0 when the file could not be written (logged, old file kept).
int save_browse_list_to_file(browse_list_record *list, const char *path);
void save_browse_favourites();
void reload_favourites();

int find_item_index(browse_list_record *list, const char *zid, const char *file);
browse_item *add_browse_item(browse_list_record *list, int before_carts);
// The item of that list's own range, else the zeroed dummy_browse_item.
browse_item *get_browse_item(browse_list_record *list, int index);
void clear_browse_list(browse_list_record *list);

browse_item *browse_toggle_favourite_0(const char *zid, const char *file);
void browse_toggle_favourite();
browse_item *browse_toggle_favourite_ingame(const char *zid, const char *file);
int is_favourite(const char *zid, const char *file);
void update_list_favourites(browse_list_record *list);

// Made by the cart file readers.
cbitmap *create_label_from_file(const char *path);
cbitmap *create_label_from_cart_zid(const char *zid);
void save_forum_cart_label(browse_item *item);
void extract_label_palette(browse_item *item);

char *strip_zid_version(const char *zid);
void sanitise_title_string(char *text);
void sanitise_author_string(char *text);
void sanitise_browse_item(browse_item *item);
void clean_vorn5_string(char *text);
void trim_trailing_space(char *text);
void get_title_from_filename(browse_item *item, const char *path);
int get_icon_for_item(const browse_item *item);
// The first byte of each of 128 pixels as a zero-filled 1024-byte text.
void get_string_from_rgb(const uint32_t *pixels, char *out);
// Strict weak order of the folder listing: folders first, then title
// bytes, then the later original position first (pos_a, pos_b).
bool compare_alphabetical(const browse_item &a, int pos_a, const browse_item &b, int pos_b);
