// Cart browser data (see the header for the invariants).
#include "vorn5_browse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart_text.h"
#include "vorn5_forum_cache.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "wexo_core.h"
#include "wexo_file.h"
#include "wexo_image.h"
#include "wexo_string.h"

// Keeps the browser's lists of carts in memory and fills them from three sources: a folder scan,
// listing images whose pixels carry both pictures and text, and the favourites text file. The
// readers all append through add_browse_item, which grows one block per list, so item pointers
// last only until that list next changes. Favourites are loaded before the online lists, because
// each listing read marks its carts by looking them up there. Toggling a favourite changes that
// list and then writes the whole file again. Labels are owned by single items, so code that copies
// an item must give the copy its own label or none.
browse_list_record browse_list[BROWSE_MAX_LISTS];
int32_t browse_lists = 0;
int32_t list_index = BROWSE_LIST_FAVOURITES;
browse_item running_item;
browse_item dummy_browse_item;
char strip_zid_version_buffer[256];

namespace {

// The three tables run in list-number order and are indexed together by build_lists, so a new list
// needs an entry at the same place in each.
const char *const list_title[BROWSE_LISTS] = {"local", "favourites", "new", "featured",
                                               "work in progress", "jam", "lucky draw", "search"};
// These short names do more than label a list: build_lists makes the cache file name from them
// ("new" gives "forum/new.pip.png"), and the listing reader compares against "fav" and "search" to
// pick its special cases.
const char *const list_name[BROWSE_LISTS] = {"local", "fav", "new", "top", "wip", "jam", "lucky", "search"};
const char *const list_req[BROWSE_LISTS] = {"",
                                             "cat=7&orderby=favourites&uid=1",
                                             "cat=7&sub=2",
                                             "cat=7&sub=2&orderby=rating",
                                             "cat=7&sub=3",
                                             "cat=7&sub=8",
                                             "cat=7&orderby=lucky",
                                             ""};

// The kiosk flag of the command line.
int kiosk_mode() { return app.kiosk[0]; }


// Bytes a typed text may hold: everything but 0-15, 27 and 128-255.
bool is_input_byte(unsigned char c) { return c >= 16 && c != 27 && c < 128; }

void lower_ascii(char *s) {
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s = char(*s + 32);
}

// Gives an empty string when the path cannot be built. The list readers and the savers test for an
// empty path before they open anything.
std::string appdata(const char *name) {
  char out[WEXO_PATH_SIZE];
  if (wexo_prefix_with_appdata_path(name, out) != 0) return std::string();
  return out;
}

// Null until browse_lists is set, which lets update_list_favourites do nothing before the lists
// exist.
browse_list_record *favourites_list() {
  return browse_lists ? &browse_list[BROWSE_LIST_FAVOURITES] : nullptr;
}

// A cart's title from its file name: the base name without its last
// extension, cut at a '.' three characters before the end ("x.vn.png" and
// "x.vn" both give "x").
void title_from_name(const char *path, char *title) {
  char base[WEXO_PATH_SIZE];
  wexo_split_filename(path, nullptr, base, nullptr);
  const size_t n = std::strlen(base);
  // The length test keeps at least one character in front of the '.': "x.vn" has four bytes and
  // becomes "x", while a bare ".vn" has three and is left as it is.
  if (n >= 4 && base[n - 3] == '.') base[n - 3] = 0;
  browse_copy_text(title, base, BROWSE_TEXT);
}

void free_label(browse_item *item) {
  if (item->label) wexo_destroy_bitmap(item->label);
  item->label = nullptr;
}

// Removes item i of the list: its label freed, the items behind it moved
// down, the freed last place zeroed, the cursor kept on an item.
void remove_item(browse_list_record *list, int i) {
  browse_item *items = list->items_data;
  free_label(&items[i]);
  // Moves only the items behind i: with 5 items and i = 2, that is 5 - 1 - 2 = 2 items.
  std::memmove(&items[i], &items[i + 1], sizeof(browse_item) * size_t(list->count - 1 - i));
  // After the move the last place still holds a copy of the final item, label pointer included.
  // Zeroing it leaves one owner for that label.
  std::memset(&items[list->count - 1], 0, sizeof(browse_item));
  list->count--;
  if (list->cursor > list->count - 1) list->cursor = list->count > 0 ? list->count - 1 : 0;
}

std::string label_path(const char *zid) {
  return appdata((std::string("forum/labels/") + zid + ".png").c_str());
}

// The cell's 128 x 128 picture as colour indices into a new 8-bit label.
cbitmap *label_from_cell(const cbitmap *image, int x0, int y0) {
  // The cell is first cut out into a 32-bit bitmap of its own, because the conversion call takes
  // whole bitmaps and no offset into the listing.
  cbitmap *rgb = wexo_create_bitmap(128, 128, 32);
  cbitmap *label = wexo_create_bitmap(128, 128, 8);
  if (rgb && label) {
    for (int y = 0; y < 128; y++) std::memcpy(wexo_row32(rgb, y), wexo_row32(image, y0 + y) + x0, 128 * 4);
    vorn5_convert_bitmap(rgb, label, wexo_palette);
  }
  if (rgb) wexo_destroy_bitmap(rgb);
  return label;
}

// One text row of a listing cell: the green byte of each pixel up to the
// first zero, at most 127 characters.
void cell_text(const cbitmap *image, int x0, int y, char *out) {
  // x0 counts pixels, not bytes. A pixel of 0x00006100 yields 0x61, the letter 'a'; out needs room
  // for BROWSE_TEXT bytes.
  const uint32_t *row = wexo_row32(image, y) + x0;
  int n = 0;
  for (; n < BROWSE_TEXT - 1; n++) {
    const char c = char((row[n] >> 8) & 0xff);
    if (!c) break;
    out[n] = c;
  }
  out[n] = 0;
}

// Steps 2 and 3 of browse_init: the eight lists, each with room for one item.
void build_lists() {
  // Set before any list is filled: the listing reader ends in update_list_favourites, which finds
  // no favourites list while this is 0 and would leave every cart unmarked.
  browse_lists = BROWSE_LISTS;
  // Overwrites the records without freeing what they held, so this may run only once. Both callers
  // test browse_lists first.
  for (browse_list_record &l : browse_list) l = browse_list_record{};
  for (int i = 0; i < BROWSE_LISTS; i++) {
    browse_list_record *l = &browse_list[i];
    l->items = wexo_create_buffer(int32_t(sizeof(browse_item)));
    l->items_data = l->items ? reinterpret_cast<browse_item *>(l->items->data) : nullptr;
    l->header_rows = 0;
    browse_copy_text(l->title, list_title[i], sizeof l->title);
    l->icon = kiosk_mode() ? BROWSE_ICON_HEADER : BROWSE_ICON_TAB + i;
    l->name = list_name[i];
    browse_copy_text(l->query, list_req[i], sizeof l->query);
    // List 1 is read before lists 2 to 7, so their carts can be checked against the favourites as
    // they load. List 0 stays empty here; populate_browse_list_from_directory is what reads a
    // folder into a list.
    if (i == BROWSE_LIST_FAVOURITES) {
      populate_browse_list_from_text_file(l, appdata("favourites.txt").c_str());
      browse_copy_text(l->query, "cat=7&orderby=favourites&uid=1", sizeof l->query);
    } else if (i >= 2) {
      const std::string cached = appdata((std::string("forum/") + l->name + ".pip.png").c_str());
      // When the cached image is absent the list is still empty, so it comes back with just its
      // "[update]" or "[search]" row.
      populate_browse_list_from_png_file(l, cached.c_str(), 0);
      if (i == BROWSE_LIST_SEARCH) l->query[0] = 0;
    }
  }
}

// The favourites calls of the pause menu and the install command work on
// the favourites list even when the browser was never opened: they build
// the lists first, so a save never writes an unread (empty) list over the file.
browse_list_record *ensure_favourites() {
  if (!browse_lists) build_lists();
  return favourites_list();
}

}  // namespace

// room must be at least 1, as room - 1 would wrap around for 0. The length scan stops at room - 1,
// so src needs no terminator within that range, and memmove allows src and dst to overlap. With a
// room of 128, a text of 200 bytes keeps its first 127.
void browse_copy_text(char *dst, const char *src, size_t room) {
  const size_t n = src ? strnlen(src, room - 1) : 0;
  std::memmove(dst, src ? src : "", n);
  dst[n] = 0;
}

// ------------------------------------------------------------ lists

void browse_init() {
  running_item = browse_item{};
  wexo_debug("browse_init\n");
  if (browse_lists) return;
  build_lists();
}

// Returns a zeroed item for the caller to fill, or null with the count unchanged when the block
// cannot grow. Growing may move the block, so pointers taken earlier from this list must not be
// used afterwards.
browse_item *add_browse_item(browse_list_record *list, int before_carts) {
  if (!list || !list->items) return nullptr;
  const int64_t bytes = int64_t(sizeof(browse_item)) * (list->count + 1);
  // The limit keeps the byte count well inside int32_t before the cast below it.
  if (bytes > 0x40000000 || wexo_allocate_buffer_size(list->items, int32_t(bytes)) != 0) return nullptr;
  list->items_data = reinterpret_cast<browse_item *>(list->items->data);
  browse_item *items = list->items_data;
  int place = list->count;
  // With before_carts the new item goes in front of the first cart, behind any rows that precede
  // it: for a header and two carts the place is 1. A list without carts gets it at the end.
  if (before_carts) {
    for (int i = 0; i < list->count; i++) {
      if (items[i].kind == BROWSE_KIND_CART) {
        std::memmove(&items[i + 1], &items[i], sizeof(browse_item) * size_t(list->count - i));
        place = i;
        break;
      }
    }
  }
  // After the shift this place still holds the old item's bytes. Without the clearing, two items
  // would point at the same label.
  std::memset(&items[place], 0, sizeof(browse_item));
  list->count++;
  return &items[place];
}

browse_item *get_browse_item(browse_list_record *list, int index) {
  if (list && list->items_data && index >= 0 && index < list->count) return &list->items_data[index];
  // The dummy is zeroed again on each miss, so whatever an earlier caller wrote into it is gone.
  // It is shared, so its contents do not survive the next miss.
  dummy_browse_item = browse_item{};
  return &dummy_browse_item;
}

void clear_browse_list(browse_list_record *list) {
  if (!list) return;
  // The labels must be freed before the items are zeroed, since the items hold the only pointers
  // this list has to them. The cursor and header_rows are left for the caller to set.
  for (int i = 0; i < list->count; i++) free_label(&list->items_data[i]);
  if (list->items_data) std::memset(list->items_data, 0, sizeof(browse_item) * size_t(list->count));
  list->count = 0;
}

// Returns the first item that matches either way, or -1. A null or empty argument matches nothing,
// and the file name counts only for entries with neither zid nor mid, so a listed cart is not
// taken for a local one with the same file.
int find_item_index(browse_list_record *list, const char *zid, const char *file) {
  if (!list || !list->items_data) return -1;
  for (int i = 0; i < list->count; i++) {
    const browse_item &it = list->items_data[i];
    if (zid && *zid && !std::strcmp(it.zid, zid)) return i;
    if (file && *file && !it.zid[0] && !it.mid[0] && !std::strcmp(it.file, file)) return i;
  }
  return -1;
}

bool compare_alphabetical(const browse_item &a, int pos_a, const browse_item &b, int pos_b) {
  const bool fa = a.kind == BROWSE_KIND_FOLDER, fb = b.kind == BROWSE_KIND_FOLDER;
  if (fa != fb) return fa;
  // Titles compare by byte value, so capitals come before small letters. The ".." row is sorted
  // like any other folder and leads those whose names start with a letter or digit.
  const int c = std::strcmp(a.title, b.title);
  if (c) return c < 0;
  return pos_a > pos_b;
}

// ------------------------------------------------------------ local folder

void populate_browse_list_from_directory(browse_list_record *list, const char *folder) {
  if (!list) return;
  list->header_rows = 0;
  const char *current = pstate.current_folder;
  if (current[0]) {
    browse_item *up = add_browse_item(list, 0);
    if (up) {
      up->icon = BROWSE_ICON_PARENT;
      up->kind = BROWSE_KIND_FOLDER;
      browse_copy_text(up->title, "..", BROWSE_TEXT);
    }
  }
  std::string dir = pstate.root_folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += folder ? folder : "";
  // Stored file names start from pstate.current_folder, while the scan uses the folder argument,
  // so both should name the same place. With "games" current, "a.vn" is stored as "games/a.vn".
  std::string prefix = current;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  cfind state;
  for (int more = wexo_find_first(dir.c_str(), "*", &state, WEXO_FIND_DIRECTORIES | WEXO_FIND_FILES) == 0; more;
       more = wexo_find_next(&state) == 0) {
    const char *name = state.name;
    // Skips hidden entries as well as "." and ".."; the parent row was added above by hand.
    if (name[0] == '.') continue;
    const bool is_dir = S_ISDIR(state.mode);
    // The test ignores case and accepts ".vn" anywhere in the name, so "A.VN.PNG" is listed too.
    if (!is_dir && !wexo_strcasestr(name, ".vn")) continue;
    browse_item *it = add_browse_item(list, 0);
    if (!it) break;
    browse_copy_text(it->file, (prefix + name).c_str(), BROWSE_TEXT);
    it->kind = BROWSE_KIND_CART;
    if (is_dir) {
      it->icon = BROWSE_ICON_FOLDER;
      it->kind = BROWSE_KIND_FOLDER;
      browse_copy_text(it->title, name, BROWSE_TEXT);
    } else {
      title_from_name(name, it->title);
    }
  }
  wexo_find_close(&state);

  // A sort over positions that never move: folders first, then titles, and
  // the later of two equal titles first.
  std::vector<int> order(size_t(list->count));
  // Positions are sorted instead of items, so the comparison can use each item's original place to
  // settle equal titles.
  for (int i = 0; i < list->count; i++) order[size_t(i)] = i;
  const browse_item *items = list->items_data;
  std::sort(order.begin(), order.end(),
            [items](int a, int b) { return compare_alphabetical(items[a], a, items[b], b); });
  std::vector<browse_item> sorted(size_t(list->count));
  for (size_t i = 0; i < order.size(); i++) sorted[i] = items[order[i]];
  // The copy back is a plain reordering: each label pointer lands in exactly one place, so nothing
  // needs to be freed or duplicated.
  if (list->count) std::memcpy(list->items_data, sorted.data(), sizeof(browse_item) * sorted.size());
  update_list_favourites(list);
}

// ------------------------------------------------------------ listing images

int populate_browse_list_from_png_file(browse_list_record *list, const char *path, int append) {
  if (!list || !list->items) return 1;
  cbitmap *image = path && *path ? wexo_load_png(path) : nullptr;
  // A wrong size is refused before anything of the list changes.
  if (image && (image->width != LISTING_WIDTH || image->height != LISTING_HEIGHT || image->depth != 32)) {
    wexo_destroy_bitmap(image);
    return 2;
  }
  const bool favourites = list->name && !std::strcmp(list->name, "fav");
  int result = 0;
  if (!append) {
    // A failed load must not cost the user what is already listed, so favourites and lists with
    // items stay as they are. An empty list goes on and receives its header row, then returns 1
    // below.
    if (!image && (favourites || list->count > 0)) return 1;
    if (!favourites) {
      clear_browse_list(list);
      browse_item *header = add_browse_item(list, 0);
      if (header) {
        const bool search = list->name && !std::strcmp(list->name, "search");
        header->icon = BROWSE_ICON_HEADER;
        browse_copy_text(header->title, search ? "[search]" : "[update]", BROWSE_TEXT);
        header->kind = search ? BROWSE_KIND_SEARCH : BROWSE_KIND_UPDATE;
        list->header_rows = 1;
      }
      if (!image) return 1;
    } else {
      list->header_rows = 0;
    }
  } else {
    if (!image) return 1;
    // The old "[load more]" row goes first, so the new page follows directly on the last cart; a
    // full page adds a fresh row at the end.
    if (list->count > 0 && list->items_data[list->count - 1].kind == BROWSE_KIND_LOAD_MORE)
      remove_item(list, list->count - 1);
  }

  bool empty_cell = false;
  for (int i = 0; i < LISTING_CELLS; i++) {
    // Cells lie 8 to a row, each 128 pixels of picture with 8 rows below it for text. Cell 10
    // starts at x = 256, y = 136, so its numbers are in row 264 and its title in row 265.
    const int x = (i % 8) * 128, y = (i / 8) * 136;
    char numbers[BROWSE_TEXT];
    cell_text(image, x, y + 128, numbers);
    int id = 0, mid = 0, catsub = 0;
    // A cell counts as filled only with three numbers and a non-zero id. An unused cell does not
    // end the loop, so later cells are still read.
    if (std::sscanf(numbers, "%d %d %d", &id, &mid, &catsub) != 3 || id == 0) {
      empty_cell = true;
      continue;
    }
    browse_item *it = add_browse_item(list, 0);
    if (!it) break;
    it->catsub = catsub;
    cell_text(image, x, y + 129, it->title);
    cell_text(image, x, y + 130, it->author);
    cell_text(image, x, y + 131, it->zid);
    cell_text(image, x, y + 132, it->mid);
    // The fallbacks come before sanitise_browse_item on purpose: a mid of 0 is first written as
    // "0" and then emptied there.
    if (!it->zid[0]) std::snprintf(it->zid, BROWSE_TEXT, "%d", id);
    if (!it->mid[0]) std::snprintf(it->mid, BROWSE_TEXT, "%d", mid);
    sanitise_browse_item(it);  // the title and author rules; a mid of "0" is none
    it->kind = BROWSE_KIND_CART;
    it->label = label_from_cell(image, x, y);
    extract_label_palette(it);
  }
  // Only a page with all 32 cells filled suggests that more may follow; one unused cell is taken
  // as the end of the listing.
  if (!empty_cell && list->count > 1) {
    browse_item *more = add_browse_item(list, 0);
    if (more) {
      more->icon = BROWSE_ICON_HEADER;
      browse_copy_text(more->title, "[load more]", BROWSE_TEXT);
      more->kind = BROWSE_KIND_LOAD_MORE;
      more->label = wexo_create_bitmap(128, 128, 8);
    }
  }
  wexo_destroy_bitmap(image);
  if (!favourites) update_list_favourites(list);
  return result;
}

// ------------------------------------------------------------ favourites file

void populate_browse_list_from_text_file(browse_list_record *list, const char *path) {
  // Adds to the list without clearing it. Reading the same file again therefore changes little:
  // lines whose cart is already listed are dropped as duplicates below, and entries not in the
  // file stay.
  if (!list || !list->items) return;
  cfile *f = path && *path ? wexo_fopen(path, "rb") : nullptr;
  if (!f) {
    wexo_debugf("could not load favourites file: %s\n", path ? path : "");
    return;
  }
  char line[FAVOURITES_LINE];
  for (int n = 0; n < FAVOURITES_MAX_LINES && wexo_fgets_sensitive(line, FAVOURITES_LINE, f); n++) {
    // Lines that do not start with '|' are ignored, though they still count towards the line
    // limit.
    if (line[0] != '|') continue;
    // Zeroed for each line, so a line with too few bars leaves its remaining fields empty instead
    // of holding text from the line before.
    char fields[6][BROWSE_TEXT] = {};
    const char *p = line + 1;
    for (int k = 0; k < 6 && p; k++) {
      const char *bar = std::strchr(p, '|');
      const size_t len = bar ? size_t(bar - p) : std::strlen(p);
      const size_t keep = len < BROWSE_TEXT - 1 ? len : BROWSE_TEXT - 1;
      std::memcpy(fields[k], p, keep);
      fields[k][keep] = 0;
      p = bar ? bar + 1 : nullptr;
    }
    browse_item *it = add_browse_item(list, 0);
    if (!it) break;
    it->kind = BROWSE_KIND_CART;
    browse_copy_text(it->zid, fields[0], BROWSE_TEXT);
    browse_copy_text(it->mid, fields[1], BROWSE_TEXT);
    // The conversion skips the padding around the number; an empty or non-numeric field gives 0.
    if (std::sscanf(fields[2], "%d", &it->catsub) != 1) it->catsub = 0;
    browse_copy_text(it->author, fields[3], BROWSE_TEXT);
    browse_copy_text(it->file, fields[4], BROWSE_TEXT);
    browse_copy_text(it->title, fields[5], BROWSE_TEXT);
    sanitise_browse_item(it);
    char zid[BROWSE_TEXT], file[BROWSE_TEXT];
    browse_copy_text(zid, it->zid, BROWSE_TEXT);
    browse_copy_text(file, it->file, BROWSE_TEXT);
    // Kept only when the first match is the new item itself: an earlier
    // entry of the same cart, or an entry that nothing identifies, goes.
    if (find_item_index(list, zid, file) != list->count - 1) remove_item(list, list->count - 1);
    else it->icon = get_icon_for_item(it);
  }
  wexo_fclose(f);
}

int save_browse_list_to_file(browse_list_record *list, const char *path) {
  if (!list || !path || !*path) return 0;
  std::string text;
  char line[6 * BROWSE_TEXT + 64];
  for (int i = 0; i < list->count; i++) {
    const browse_item &it = list->items_data[i];
    // Header, update and folder rows are not favourites and are left out. A list without carts
    // still writes a file, an empty one.
    if (it.kind != BROWSE_KIND_CART) continue;
    // The padding only lines up the columns; sanitise_browse_item trims it again on reading. The
    // title comes last, and its own '|' characters were turned into '_' by sanitise_title_string,
    // so they cannot split the line.
    std::snprintf(line, sizeof line, "|%-20s |%-20s |%-6d |%-16s |%-20s |%s\n", it.zid, it.mid, it.catsub, it.author,
                  it.file, it.title);
    text += line;
  }
  if (vorn5_write_file_safely(path, text.data(), text.size()) == 0) return 1;
  wexo_debugf("could not save favourites file: %s\n", path);
  return 0;
}

void save_browse_favourites() {
  browse_list_record *fav = ensure_favourites();
  if (fav) save_browse_list_to_file(fav, appdata("favourites.txt").c_str());
}

void reload_favourites() {
  browse_list_record *fav = ensure_favourites();
  // Merges the file into the list in memory instead of replacing it.
  if (fav) populate_browse_list_from_text_file(fav, appdata("favourites.txt").c_str());
}

// ------------------------------------------------------------ favourite marks

browse_item *browse_toggle_favourite_0(const char *zid, const char *file) {
  // Returns the new item, or null both when the cart was removed and when nothing could be added,
  // so callers save in either case. zid and file must not point into the favourites list, because
  // adding an item can move its block before they are copied.
  browse_list_record *fav = ensure_favourites();
  if (!fav) return nullptr;
  const int found = find_item_index(fav, zid, file);
  if (found >= 0) {
    remove_item(fav, found);
    return nullptr;
  }
  browse_item *it = add_browse_item(fav, 1);
  if (!it) return nullptr;
  it->kind = BROWSE_KIND_CART;
  browse_copy_text(it->zid, zid, BROWSE_TEXT);
  if (file) {
    browse_copy_text(it->file, file, BROWSE_TEXT);
    if (file[0]) get_title_from_filename(it, file);
  }
  return it;
}

void browse_toggle_favourite() {
  if (!browse_lists || list_index < 0 || list_index >= browse_lists) return;
  browse_list_record *list = &browse_list[list_index];
  if (list->cursor < 0 || list->cursor >= list->count) return;
  // A copy: adding a favourite may move the items of the favourites list.
  const browse_item selected = list->items_data[list->cursor];
  if (selected.kind != BROWSE_KIND_CART) return;
  browse_item *added = browse_toggle_favourite_0(selected.zid, selected.file);
  if (added) {
    *added = selected;
    // The struct copy also took over the label pointer of the selected item, which still belongs
    // to the other list. The new item gets its own bitmap with the same pixels.
    added->label = wexo_create_bitmap(128, 128, 8);
    if (added->label && selected.label && selected.label->width == 128 && selected.label->height == 128 &&
        selected.label->depth == 8)
      std::memcpy(added->label->pixels, selected.label->pixels, 128 * 128);
    if (added->zid[0]) save_forum_cart_label(added);
    extract_label_palette(added);
  }
  if (list->cursor > list->count - 1) list->cursor = list->count - 1;
  if (list->cursor < 0) list->cursor = 0;
  // Runs after the change so that the cart gains or loses its mark in the list on screen; for the
  // favourites list itself the call returns at once.
  update_list_favourites(list);
  save_browse_favourites();
}

browse_item *browse_toggle_favourite_ingame(const char *zid, const char *file) {
  browse_item *added = browse_toggle_favourite_0(zid, file);
  // A cart with a zid takes its details from running_item. A local cart keeps the file and the
  // title that browse_toggle_favourite_0 gave it.
  if (added && zid && zid[0]) {
    *added = running_item;
    added->label = nullptr;  // the running cart's label stays with it
    added->kind = BROWSE_KIND_CART;
  }
  save_browse_favourites();
  return added;
}

int is_favourite(const char *zid, const char *file) {
  return find_item_index(ensure_favourites(), zid, file) >= 0 ? 1 : 0;
}

void update_list_favourites(browse_list_record *list) {
  browse_list_record *fav = favourites_list();
  if (!list || !fav || list == fav) return;
  for (int i = 0; i < list->count; i++) {
    browse_item &it = list->items_data[i];
    // The mark is a stored result, not a live lookup, so this has to run again whenever the
    // favourites or the list change.
    it.favourite = find_item_index(fav, it.zid, it.file) >= 0 ? 1 : 0;
  }
}

// ------------------------------------------------------------ labels

cbitmap *create_label_from_cart_zid(const char *zid) {
  // The id becomes part of a file path, so it is checked before any path is built.
  if (!vorn5_is_safe_id(zid)) return nullptr;
  // The cached cart itself is tried first; the stored label picture is used only when that gives
  // no label.
  cbitmap *label = create_label_from_file(appdata(get_forum_cart_filename(zid)).c_str());
  if (label) return label;
  cbitmap *picture = wexo_load_png(label_path(zid).c_str());
  if (!picture) return nullptr;
  if (picture->width == 128 && picture->height == 128 && picture->depth == 32) {
    label = wexo_create_bitmap(128, 128, 8);
    if (label) vorn5_convert_bitmap(picture, label, wexo_palette);
  }
  wexo_destroy_bitmap(picture);
  return label;
}

void save_forum_cart_label(browse_item *item) {
  if (!item || !item->label || !vorn5_is_safe_id(item->zid)) return;
  const std::string path = label_path(item->zid);
  // An existing label file is kept, so the first one saved for an id stays.
  if (path.empty() || wexo_file_exists(path.c_str())) return;
  // The parent folder has to exist before its subfolder. The results are not checked here, since a
  // missing folder shows up as a failed save below.
  wexo_mkdir(appdata("forum").c_str());
  wexo_mkdir(appdata("forum/labels").c_str());
  const std::string temp = appdata("forum/labels/") + "." + item->zid + ".png.tmp";
  if (wexo_save_png(temp.c_str(), item->label) == 0 && std::rename(temp.c_str(), path.c_str()) == 0) return;
  std::remove(temp.c_str());
  wexo_debugf("could not save label: %s\n", path.c_str());
}

void extract_label_palette(browse_item *item) {
  // A finished map has label_pal[1] equal to 1, because slots 0 and 1 are never given away. That
  // makes a second call, or a call on an item copied with its map, do nothing.
  if (!item || !item->label || item->label_pal[0] || item->label_pal[1]) return;
  const cbitmap *label = item->label;
  if (label->depth != 8) return;
  int32_t count[256] = {};
  for (int y = 0; y < label->height; y++) {
    const uint8_t *row = wexo_row8(label, y);
    for (int x = 0; x < label->width; x++) count[row[x]]++;
  }
  // The pixel count of a whole label, used as the mark for "taken": a slot with this count loses
  // against any less used slot.
  const int32_t full = 128 * 128;
  int32_t used[16];
  for (int k = 0; k < 16; k++) {
    item->label_pal[k] = uint8_t(k);
    used[k] = count[k];
  }
  for (int k : {0, 1, 6, 7}) used[k] = full;
  for (int i = 0; i < 16; i++) {
    if (!count[128 + i]) continue;
    // Extended colour 128 + i keeps slot i if the label has no pixel of colour i. Otherwise it
    // takes over the least used slot: for colour 130 with colour 2 in use, 40 pixels of colour 3
    // and none of colour 4, the target is 4, so ext_slots[2] = 4 and label_pal[4] = 130.
    int target = i;
    if (used[i] != 0) {
      // The least used slot, the lowest on ties; 0, 1, 6 and 7 are never
      // candidates, even once every other slot is taken.
      target = 2;
      for (int k = 3; k < 16; k++)
        if (k != 6 && k != 7 && used[k] < used[target]) target = k;
    }
    used[target] = full;
    item->ext_slots[i] = uint8_t(target);
    item->label_pal[target] = uint8_t(128 + i);
  }
}

// ------------------------------------------------------------ strings

char *strip_zid_version(const char *zid) {
  browse_copy_text(strip_zid_version_buffer, zid, sizeof strip_zid_version_buffer);
  if (char *dash = std::strchr(strip_zid_version_buffer, '-')) *dash = 0;
  return strip_zid_version_buffer;
}

void trim_trailing_space(char *text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Replaces bytes one for one, so the length stays the same; a tab or newline becomes a space.
void clean_vorn5_string(char *text) {
  if (!text) return;
  lower_ascii(text);
  for (char *p = text; *p; p++)
    if (!is_input_byte(static_cast<unsigned char>(*p))) *p = ' ';
}

void sanitise_title_string(char *text) {
  if (!text) return;
  trim_trailing_space(text);
  clean_vorn5_string(text);
  for (char *p = text; *p; p++)
    if (*p == '|') *p = '_';
}

void sanitise_author_string(char *text) {
  if (!text) return;
  // Trimming has to come first: the padding of a favourites line would otherwise turn into
  // underscores, "ann   " into "ann___". Inner spaces do become '_', so "Ann Lee " ends as
  // "ann_lee".
  trim_trailing_space(text);
  lower_ascii(text);
  for (char *p = text; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) *p = '_';
  if (std::strlen(text) > 16) text[16] = 0;
}

void sanitise_browse_item(browse_item *item) {
  if (!item) return;
  // Forces a terminator into each field first, because the trimming below measures the texts with
  // strlen.
  for (char *field : {item->title, item->author, item->file, item->zid, item->mid}) field[BROWSE_TEXT - 1] = 0;
  trim_trailing_space(item->zid);
  trim_trailing_space(item->mid);
  trim_trailing_space(item->file);
  sanitise_author_string(item->author);
  sanitise_title_string(item->title);
  // Compared after trimming, as a padded "0   " from the favourites file would not match. An
  // emptied zid and mid let find_item_index fall back to the file name.
  if (!std::strcmp(item->zid, "0")) item->zid[0] = 0;
  if (!std::strcmp(item->mid, "0")) item->mid[0] = 0;
}

void get_title_from_filename(browse_item *item, const char *path) {
  // Fills in a missing title only; one that is already set wins.
  if (!item || !path || item->title[0]) return;
  title_from_name(path, item->title);
}

int get_icon_for_item(const browse_item *item) {
  if (!item) return 0;
  // Rows that are not carts keep the icon they were given. For carts an id decides first, and the
  // file name matters only when both zid and mid are empty.
  if (item->kind != BROWSE_KIND_CART) return item->icon;
  if (item->zid[0] || item->mid[0]) return BROWSE_ICON_ONLINE;
  return wexo_strcasestr(item->file, ".png") ? BROWSE_ICON_PNG_CART : BROWSE_ICON_TEXT_CART;
}

void get_string_from_rgb(const uint32_t *pixels, char *out) {
  // out must have room for 1024 bytes. Just the first 128 can be filled, so the text is terminated
  // even when no pixel byte is zero, and null pixels give an empty text.
  std::memset(out, 0, 1024);
  if (!pixels) return;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(pixels);
  for (int i = 0; i < 128; i++) out[i] = char(bytes[4 * i]);
}
