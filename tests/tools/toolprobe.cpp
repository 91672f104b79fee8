// build/toolprobe COMMAND ARGS...   (tests only)
//
// The dormant tools' test driver. It runs the engine headless under the
// title "toolprobe" (application-data folder and log.txt in
// $XDG_DATA_HOME/toolprobe), with the palette of the data.pod beside it,
// and the console machine in exec mode so console messages go to standard
// output.
//
//   favourites IN OUT        IN read into the empty favourites list; its
//                            items printed; the list written to OUT
//   listing NAME FILE        browse_init, then FILE read into the list
//                            named NAME (not appending): "result R", items
//   more NAME FILE FILE2     as listing, then FILE2 appended
//   folder ROOT [CURRENT]    list 0 read from root cart folder ROOT and
//                            current folder CURRENT; the items
//   toggle NAME FILE INDEX   as listing, then item INDEX of that list
//                            toggled as a favourite; the favourites printed
//   ingame ZID FILE [--fail-writes]
//                            browse_init, the running cart (ZID, FILE)
//                            toggled from the pause menu; the favourites
//                            printed (--fail-writes: every disk write fails)
//   hex FILE OUT             FILE as "[cart]" text into OUT
//   unhex TEXT OUT           the "[cart]" text of the file TEXT as bytes into OUT
//   forum sfx CART N         the "[sfx]" text of sfx 0..N-1 of the cart file
//   forum patterns CART M    the "[sfx]" text of patterns 0..M-1 and their sfx
//   forum gfx PNG            the "[gfx]" text of the picture (its colours
//                            matched to the 32 console colours)
//   forum read FILE          the first "[sfx]" and "[gfx]" of FILE read and
//                            written again (the sfx form first)
//   stringify FILE DEPTH     the script FILE run in a fresh script state, each
//                            value it returns serialized with maximum DEPTH,
//                            joined by "; ", then a newline
//   export CONTAINER CART ARGS [--fail-writes]
//                            CONTAINER read as the console's data container
//                            (its palette set), CART as the working cart, the
//                            working directory as the root cart folder, then
//                            export_bin(ARGS); status 1 unless it printed
//                            "ok", or when the pod compression setting
//                            changed
//
// The forum texts print without a newline.
// Items print one a line as "KIND ICON CATSUB|ZID|MID|AUTHOR|FILE|TITLE|PAL"
// (ICON by get_icon_for_item; PAL the 16 label-palette bytes as 32 hex
// digits, "-" without a label).
// Exit status: 0 done; 1 failed, with one line "toolprobe: ..." on
// standard error; 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "machine_setup.h"
#include "vlauxlib.h"
#include "vlua.h"
#include "vorn5_browse.h"
#include "vorn5_cart.h"
#include "vorn5_forum.h"
#include "vorn5_gfx.h"
#include "vorn5_serialize.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_text.h"
#include "vorn5_export.h"
#include "vorn5_report.h"
#include "wexo.h"

namespace {

int status = 0;
std::vector<std::string> args;

int usage(const char *why) {
  if (why) std::fprintf(stderr, "toolprobe: %s\n", why);
  std::fprintf(stderr,
               "usage: toolprobe favourites IN OUT | listing NAME FILE | more NAME FILE FILE2 |\n"
               "                 folder ROOT [CURRENT] | toggle NAME FILE INDEX | ingame ZID FILE [--fail-writes] |\n"
               "                 hex FILE OUT | unhex TEXT OUT | forum sfx CART N | forum patterns CART M |\n"
               "                 forum gfx PNG | forum read FILE | stringify FILE DEPTH |\n"
               "                 export CONTAINER CART ARGS [--fail-writes]\n");
  return 2;
}

void fail(const std::string &why) {
  std::fprintf(stderr, "toolprobe: %s\n", why.c_str());
  status = 1;
}

void print_item(const browse_item *it) {
  std::printf("%d %d %d|%s|%s|%s|%s|%s|", it->kind, get_icon_for_item(it), it->catsub, it->zid, it->mid, it->author,
              it->file, it->title);
  if (it->label) {
    for (uint8_t b : it->label_pal) std::printf("%02x", b);
  } else {
    std::printf("-");
  }
  std::printf("\n");
}

void print_list(browse_list_record *list) {
  for (int i = 0; i < list->count; i++) print_item(get_browse_item(list, i));
}

browse_list_record *list_named(const std::string &name) {
  for (int i = 0; i < browse_lists; i++)
    if (name == browse_list[i].name) return &browse_list[i];
  fail("no list named " + name);
  return nullptr;
}

// The palette of the data container beside the program (item 1, slot 1).
void load_palette() {
  const std::string path = std::string(wexo_program_folder()) + "data.pod";
  cpod *container = wexo_load_pod(path.c_str());
  cfile *f = container ? static_cast<cfile *>(cpod_get_item(container, 1, CPOD_FILE)) : nullptr;
  cpod *resources = nullptr;
  if (f) {
    f->pos = 0;
    resources = wexo_load_pod_file(f);
  }
  const uint8_t *palette = static_cast<const uint8_t *>(cpod_get_item(resources, 1, CPOD_PALETTE));
  if (palette) wexo_set_palette(palette);
  else fail("no palette in " + path);
  wexo_destroy_pod(resources);
  wexo_destroy_pod(container);
}

browse_list_record *read_listing(const std::string &name, const std::string &file) {
  browse_init();
  browse_list_record *list = list_named(name);
  if (!list) return nullptr;
  std::printf("result %d\n", populate_browse_list_from_png_file(list, file.c_str(), 0));
  return list;
}

void cmd_favourites() {
  browse_init();
  browse_list_record *fav = &browse_list[BROWSE_LIST_FAVOURITES];
  clear_browse_list(fav);
  populate_browse_list_from_text_file(fav, args[1].c_str());
  print_list(fav);
  if (!save_browse_list_to_file(fav, args[2].c_str())) fail("cannot write " + args[2]);
}

void cmd_listing() {
  if (browse_list_record *list = read_listing(args[1], args[2])) print_list(list);
}

void cmd_more() {
  browse_list_record *list = read_listing(args[1], args[2]);
  if (!list) return;
  std::printf("result %d\n", populate_browse_list_from_png_file(list, args[3].c_str(), 1));
  print_list(list);
}

void cmd_folder() {
  std::string root = args[1], current = args.size() > 2 ? args[2] : "";
  if (!root.empty() && root.back() != '/') root += '/';
  if (!current.empty() && current.back() != '/') current += '/';
  if (root.size() >= sizeof pstate.root_folder || current.size() >= sizeof pstate.current_folder)
    return fail("folder name too long");
  std::strcpy(pstate.root_folder, root.c_str());
  std::strcpy(pstate.current_folder, current.c_str());
  browse_init();
  browse_list_record *local = &browse_list[BROWSE_LIST_LOCAL];
  clear_browse_list(local);
  populate_browse_list_from_directory(local, pstate.current_folder);
  print_list(local);
}

void cmd_toggle() {
  browse_list_record *list = read_listing(args[1], args[2]);
  if (!list) return;
  list_index = int32_t(list - browse_list);
  list->cursor = std::atoi(args[3].c_str());
  browse_toggle_favourite();
  print_list(&browse_list[BROWSE_LIST_FAVOURITES]);
}

void cmd_ingame() {
  browse_init();
  std::snprintf(running_item.zid, sizeof running_item.zid, "%s", args[1].c_str());
  std::snprintf(running_item.file, sizeof running_item.file, "%s", args[2].c_str());
  running_item.kind = BROWSE_KIND_CART;
  if (args.size() > 3) wexo_fail_disk_writes = 1;
  browse_toggle_favourite_ingame(running_item.zid, running_item.file);
  wexo_fail_disk_writes = 0;
  print_list(&browse_list[BROWSE_LIST_FAVOURITES]);
}

void cmd_hex() {
  const int r = convert_binary_file_to_hex(args[1].c_str(), args[2].c_str());
  if (r != 0) fail("hex: result " + std::to_string(r));
}

// The whole file as zero-terminated text (bytes after a zero are not text).
std::string read_text(const std::string &path, bool &ok) {
  cbuffer *b = wexo_load_file(path.c_str());
  ok = b != nullptr;
  std::string text = b && b->data ? std::string(reinterpret_cast<const char *>(b->data), size_t(b->length)) : "";
  wexo_destroy_buffer(b);
  return text;
}

void cmd_unhex() {
  bool ok = false;
  const std::string text = read_text(args[1], ok);
  if (!ok) return fail("cannot read " + args[1]);
  const int r = convert_hex_to_binary_file(text.c_str(), args[2].c_str());
  if (r != 0) fail("unhex: result " + std::to_string(r));
}

void print_text(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

void cmd_forum() {
  const std::string &what = args[1];
  std::string out;
  if ((what == "sfx" || what == "patterns") && args.size() == 4) {
    vorn5_cart *cart = load_vorn5_cart_any_format(args[2].c_str());
    if (!cart) return fail("cannot load " + args[2]);
    const int n = std::atoi(args[3].c_str());
    if (what == "sfx") convert_sfxes_to_forum_code(cart, n, &out, 0);
    else convert_patterns_to_forum_code(cart, n, &out, 0);
    wexo_destroy_vorn5_cart(cart);
  } else if (what == "gfx" && args.size() == 3) {
    cbitmap *picture = wexo_load_png(args[2].c_str());
    if (!picture) return fail("cannot load " + args[2]);
    cbitmap *indexed = wexo_create_bitmap(picture->width, picture->height, 8);
    if (indexed) {
      vorn5_convert_bitmap(picture, indexed, wexo_palette);
      convert_bmp_to_forum_code(indexed, &out, 0);
    }
    wexo_destroy_bitmap(indexed);
    wexo_destroy_bitmap(picture);
  } else if (what == "read" && args.size() == 3) {
    bool ok = false;
    const std::string text = read_text(args[2], ok);
    if (!ok) return fail("cannot read " + args[2]);
    if (vorn5_cart *song = convert_forum_code_to_song(text.c_str())) {
      std::string part;
      const int patterns = song->sprite_flags[FORUM_CLIP_PATTERN_COUNT];
      if (patterns > 0) convert_patterns_to_forum_code(song, patterns, &part, 0);
      else convert_sfxes_to_forum_code(song, song->sprite_flags[FORUM_CLIP_SFX_COUNT], &part, 0);
      out += part;
      wexo_destroy_vorn5_cart(song);
    }
    if (cbitmap *picture = convert_forum_code_to_bmp(text.c_str())) {
      std::string part;
      convert_bmp_to_forum_code(picture, &part, 0);
      out += part;
      wexo_destroy_bitmap(picture);
    }
  } else {
    status = 2;
    usage(("bad forum command: " + what).c_str());
    return;
  }
  print_text(out);
}

void cmd_stringify() {
  lua_State *L = luaL_newstate();
  if (!L) return fail("no script state");
  if (luaL_loadfilex(L, args[1].c_str(), "t") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char *why = lua_tostring(L, -1);
    fail(why ? why : "script failed");
    lua_close(L);
    return;
  }
  const int depth = std::atoi(args[2].c_str());
  std::string out;
  for (int i = 1; i <= lua_gettop(L); i++) {
    if (i > 1) out += "; ";
    stringify_object(L, i, out, 0, depth);
  }
  out += '\n';
  print_text(out);
  lua_close(L);
}

bool export_said_ok = false;
void watch_export(const char *text, int) {
  if (std::strcmp(text, "ok") == 0) export_said_ok = true;
}

void release_container() {
  wexo_destroy_vorn5_cart(pstate.boot_cart);
  wexo_destroy_pod(pstate.resource_pod);
  wexo_destroy_pod(pstate.font_pod);
  wexo_destroy_pod(pstate.data_pod);
  pstate.boot_cart = nullptr;
  pstate.resource_pod = pstate.font_pod = pstate.data_pod = nullptr;
}

cfile *container_item(int n) {
  cfile *f = static_cast<cfile *>(cpod_get_item(pstate.data_pod, n, CPOD_FILE));
  if (f) f->pos = 0;
  return f;
}

void cmd_export() {
  pstate.data_pod = wexo_load_pod(args[1].c_str());
  if (!pstate.data_pod) return fail("cannot read the container " + args[1]);
  if (cfile *f = container_item(0)) pstate.boot_cart = wexo_load_vorn5_cart_from_file(f, 0);
  if (cfile *f = container_item(1)) pstate.resource_pod = wexo_load_pod_file(f);
  if (cfile *f = container_item(2)) pstate.font_pod = wexo_load_pod_file(f);
  if (const uint8_t *palette = static_cast<const uint8_t *>(cpod_get_item(pstate.resource_pod, 1, CPOD_PALETTE)))
    wexo_set_palette(palette);
  char cwd[WEXO_PATH_SIZE];
  if (!getcwd(cwd, sizeof cwd - 1)) return fail("no working directory");
  std::snprintf(pstate.root_folder, sizeof pstate.root_folder, "%s/", cwd);
  pstate.current_folder[0] = '\0';
  vorn5_cart *cart = load_vorn5_cart_any_format(args[2].c_str());
  if (!cart) {
    release_container();
    return fail("cannot read the cart " + args[2]);
  }
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = cart;
  std::snprintf(pstate.cart_state.cart_file, sizeof pstate.cart_state.cart_file, "%s", args[2].c_str());
  const int32_t compress = cconfig.compress_pods;
  if (args.size() > 4) wexo_fail_disk_writes = 1;
  vorn5_print_watch = watch_export;
  export_bin(args[3].c_str());
  vorn5_print_watch = nullptr;
  wexo_fail_disk_writes = 0;
  release_container();
  if (cconfig.compress_pods != compress) return fail("the pod compression setting changed");
  if (!export_said_ok) status = 1;
}

struct command {
  const char *name;
  size_t min_operands, max_operands;
  void (*run)();
};
const command kCommands[] = {
    {"favourites", 2, 2, cmd_favourites}, {"listing", 2, 2, cmd_listing}, {"more", 3, 3, cmd_more},
    {"folder", 1, 2, cmd_folder},         {"toggle", 3, 3, cmd_toggle},   {"ingame", 2, 3, cmd_ingame},
    {"hex", 2, 2, cmd_hex},               {"unhex", 2, 2, cmd_unhex},     {"forum", 2, 3, cmd_forum},
    {"stringify", 2, 2, cmd_stringify},
    {"export", 3, 4, cmd_export},
};

const command *find_command() {
  for (const command &c : kCommands)
    if (args[0] == c.name && args.size() >= c.min_operands + 1 && args.size() <= c.max_operands + 1) {
      if (args[0] == "ingame" && args.size() == 4 && args[3] != "--fail-writes") return nullptr;
      if (args[0] == "export" && args.size() == 5 && args[4] != "--fail-writes") return nullptr;
      return &c;
    }
  return nullptr;
}

}  // namespace

int wexo_main_init(int, char **) {
  wexo_set_application_title("toolprobe");
  wexo_init();
  wexo_srand(0);
  machine_test_setup();
  pstate.exec_mode = 1;
  pstate.cart_state.machine_mode = 0;
  load_palette();
  if (!status) find_command()->run();
  wexo_quit = 1;
  return 0;
}

int wexo_main_update() {
  wexo_quit = 1;
  return 0;
}

int wexo_main_draw() { return 0; }

int wexo_main_exit() {
  std::fflush(stdout);
  for (int i = 0; i < browse_lists; i++) {
    clear_browse_list(&browse_list[i]);
    wexo_destroy_buffer(browse_list[i].items);
    browse_list[i].items = nullptr;
  }
  machine_test_teardown();
  return 0;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  if (args.empty()) return usage(nullptr);
  if (!find_command()) return usage(("bad command: " + args[0]).c_str());
  char *engine_argv[] = {argv[0], const_cast<char *>("-x"), const_cast<char *>("-foreground_sleep_ms"),
                         const_cast<char *>("0"), const_cast<char *>("-background_sleep_ms"), const_cast<char *>("0"),
                         nullptr};
  wexo_main(6, engine_argv);
  return status;
}
