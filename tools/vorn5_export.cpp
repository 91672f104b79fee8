// The exporter of stand-alone players (see vorn5_export.h).
//
// Layout of OUTPUT.bin/ (base = the output name without folder and
// extension):
//   windows/  data.pod, base.exe, SDL2.dll
//   linux/    data.pod, base, base.png
//   base.app/Contents/  MacOS/data.pod, MacOS/base, Resources/base.icns,
//             Frameworks/SDL2.framework/ (with Versions/A and Versions/Current),
//             Info.plist
//   raspi/    data.pod, base, base_dyn, base_64, base.png
//   base_windows.zip, base_linux.zip, base_osx.zip, base_raspi.zip
// plus the extra file (-e) in each platform folder. Players get mode 0775.
//
// Every file goes through the cart module's safe writer (a temporary file
// renamed over the target), so a failed write leaves no half file and a
// link planted where a file goes is replaced, not followed.
#include "vorn5_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_text.h"
#include "vorn5_gfx.h"
#include "vorn5_machine.h"
#include "vorn5_params.h"
#include "vorn5_report.h"
#include "vorn5_zip.h"
#include "wexo.h"

namespace {

// The template pod's items and what each becomes.
enum : int32_t {
  // The values are item positions in the template pod. Position 4 has no name here and is never
  // asked for.
  TEMPLATE_WINDOWS = 0,
  TEMPLATE_SDL2_DLL = 1,
  TEMPLATE_LINUX = 2,
  TEMPLATE_MACOS = 3,
  TEMPLATE_FRAMEWORK = 5,
  TEMPLATE_RASPI = 6,
  TEMPLATE_RASPI_DYN = 7,
  TEMPLATE_RASPI_64 = 8,
};
// Each slot the platform steps write has to be listed here as well, because export_run checks this
// list before it creates the output folder. A slot left out would show up as missing only halfway
// through an export.
constexpr int32_t TEMPLATE_ITEMS_USED[] = {TEMPLATE_WINDOWS, TEMPLATE_SDL2_DLL, TEMPLATE_LINUX,  TEMPLATE_MACOS,
                                           TEMPLATE_FRAMEWORK, TEMPLATE_RASPI, TEMPLATE_RASPI_DYN, TEMPLATE_RASPI_64};

// inject_windows_icon takes the first place in the player where these sixteen bytes occur and
// measures the icon's start back from it.
constexpr uint8_t EXE_ICON_MARKER[16] = {0xE8, 0xF1, 0xFF, 0xFF, 0xE8, 0xF1, 0xFF, 0xFF,
                                         0x9C, 0x76, 0x83, 0xFF, 0x9C, 0x76, 0x83, 0xFF};
// One less than the name field, which leaves room for the closing zero.
constexpr int32_t STREAM_NAME_MAX = WEXO_VDISK_NAME_SIZE - 1;
// Keeps at most one bit of each colour byte. Both icon builders set transparent pixels to 0 as a
// whole, so for their icons the shadow colour comes out as 0 (black).
constexpr uint32_t SHADOW_COLOUR_MASK = 0x100820;

// An empty folder gives the bare name, and an existing final slash is not doubled: "a/" with "b"
// and "a" with "b" both give "a/b".
std::string export_join(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void export_print(const std::string &text) { vorn_print(text.c_str()); }

// Writes one file, printing "could not write NAME" on failure; mode 0 keeps
// the writer's usual mode.
bool export_write(const std::string &path, const void *data, size_t length, int mode) {
  // An empty file may come with a null data pointer, so the writer gets the address of a real byte
  // together with length 0.
  static const uint8_t nothing = 0;
  // chmod runs only after the write has succeeded. If it fails, the result is a failure although
  // the file is already in place.
  const bool ok = vorn5_write_file_safely(path.c_str(), length ? data : &nothing, length) == 0 &&
                  (mode == 0 || chmod(path.c_str(), mode_t(mode)) == 0);
  if (!ok) export_print(std::string("could not write ") + wexo_get_filename_without_path(path.c_str()));
  return ok;
}

// Null is accepted so that callers can pass the result of template_item straight in. The length
// test has to precede the cast, since a negative length would become a huge size_t.
bool export_write_stream(const std::string &path, cfile *stream, int mode) {
  if (!stream || stream->kind != WEXO_FILE_MEMORY || stream->length < 0) {
    export_print(std::string("could not write ") + wexo_get_filename_without_path(path.c_str()));
    return false;
  }
  return export_write(path, stream->data, size_t(stream->length), mode);
}

// A new memory stream named name (cut to what a stream name holds).
cbuffer *export_named_buffer(const std::string &name, int32_t capacity) {
  cbuffer *f = wexo_create_buffer(capacity);
  if (f) std::snprintf(f->name, sizeof f->name, "%s", name.substr(0, STREAM_NAME_MAX).c_str());
  return f;
}

// A single pass over the input, so the ampersands it inserts are not escaped again. Quotes stay as
// they are, which is enough for text between tags but not for attribute values.
std::string export_xml_escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The name is escaped once and reused. For the base "a&b" the icon entry reads "a&amp;b.icns",
// which a parser turns back into a&b.icns, the name export_macos gives the file on disk.
std::string export_plist_text(const std::string &base) {
  const std::string b = export_xml_escaped(base);
  const std::pair<const char *, std::string> keys[] = {
      {"CFBundleExecutable", b},
      {"CFBundleGetInfoString", b},
      {"CFBundleIconFile", b + ".icns"},
      {"CFBundleIdentifier", "com.vorn5_author." + b},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", b},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleShortVersionString", b},
      {"CFBundleSignature", "????"},
      {"CFBundleVersion", b},
      {"LSMinimumSystemVersion", "10.6"},
      {"NSHighResolutionCapable", "YES"},
      {"NSSupportsAutomaticGraphicsSwitching", "TRUE"},
  };
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  // Each value is written as a string element, the YES and TRUE ones too.
  for (const auto &k : keys) text += std::string("\t<key>") + k.first + "</key>\n\t<string>" + k.second + "</string>\n";
  return text + "</dict>\n</plist>\n";
}

// A framework name without its two leading characters, or empty when it
// must not become a path: empty, absolute, with a backslash or a ".."
// component.
std::string framework_relative_name(const char *name) {
  // "./Headers/x.h" becomes "Headers/x.h". The two dropped characters are not looked at, so all
  // tests apply to what is left: ".//x" leaves "/x" and is refused as absolute.
  const size_t n = std::strlen(name);
  if (n <= 2) return "";
  const std::string rel = name + 2;
  if (rel[0] == '/' || rel.find('\\') != std::string::npos) return "";
  // Compares whole components, so "a/../b" is refused while "a..b" passes. The <= lets the last
  // component, which has no slash after it, be tested too.
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0) return "";
    start = end + 1;
  }
  return rel;
}

// Makes the folders of rel under base, one component at a time (the last
// component too when whole is set).
void framework_make_folders(const std::string &base, const std::string &rel, bool whole) {
  // For "a/b/c" this makes base/a and base/a/b, and with whole set base/a/b/c as well. The mkdir
  // results are ignored, so a folder that could not be made shows up when a file in it fails to
  // write.
  for (size_t i = 0; i < rel.size(); i++)
    if (rel[i] == '/' && i > 0) wexo_mkdir(export_join(base, rel.substr(0, i)).c_str());
  if (whole) wexo_mkdir(export_join(base, rel).c_str());
}

// Does no checks of its own. Callers must have passed the bitmap through is_icon_bitmap first.
uint32_t icon_pixel(const cbitmap *icon, int x, int y) { return wexo_row32(icon, y)[x]; }

// The icon loops run to VORN5_ICON_SIZE and use 32-bit rows without asking the bitmap for its
// size, so this test has to come before them.
bool is_icon_bitmap(const cbitmap *b) {
  return b && b->pixels && b->depth == 32 && b->width == VORN5_ICON_SIZE && b->height == VORN5_ICON_SIZE;
}

// The sheet's colour at (x, y), 0 outside it.
int sheet_colour(const cbitmap *sheet, int64_t x, int64_t y) {
  // The coordinates derive from a number the user typed and may lie anywhere. The range test
  // therefore comes before they are narrowed to int and used as an index.
  if (!sheet || !sheet->pixels || x < 0 || y < 0 || x >= sheet->width || y >= sheet->height) return 0;
  return wexo_row8(sheet, int(y))[x];
}

void icon_from_sprites(const vorn5_param_list *p, cbitmap *icon) {
  const int32_t s = p->letter['s'], i = p->letter['i'], c = p->letter['c'];
  // A block wider than the sheet shows nothing more.
  const int n = s == -1 ? 1 : std::min<int32_t>(s, 16);
  // A side of s sprites, 8 pixels each. build_export_icon lets only -1 (not given) or values from
  // 1 up reach this point, so the block is 8 to 128 pixels wide.
  const int block = n * 8;
  // The margins make the usual sizes scale by whole numbers: s of 1 or 2 fills 112 pixels (14 or 7
  // times), 3 or 5 fills 120 (5 or 3 times) and 4 fills 128 (4 times). Other margins would give
  // pixels of uneven width.
  const int margin = (s == 3 || s == 5) ? 4 : s == 4 ? 0 : 8;
  const int transparent = c == -1 ? 0 : c;
  // The sheet holds 16 sprites per row, so sprite 17 starts at pixel (8, 8).
  const int64_t x0 = int64_t(i % 16) * 8, y0 = int64_t(i / 16) * 8;
  cbitmap *pixels = wexo_create_bitmap(block, block, 8), *mask = wexo_create_bitmap(block, block, 8);
  cbitmap *big = wexo_create_bitmap(VORN5_ICON_SIZE, VORN5_ICON_SIZE, 8);
  cbitmap *big_mask = wexo_create_bitmap(VORN5_ICON_SIZE, VORN5_ICON_SIZE, 8);
  // When one of the bitmaps could not be made, the icon stays fully transparent, as
  // build_export_icon left it.
  if (pixels && mask && big && big_mask) {
    for (int y = 0; y < block; y++)
      for (int x = 0; x < block; x++) {
        // Positions beyond the sheet read as colour 0. They are transparent by default but become
        // visible when -c names another colour.
        const int colour = sheet_colour(pitem->cart->sprite_sheet, x0 + x, y0 + y);
        wexo_row8(pixels, y)[x] = uint8_t(colour);
        // Transparency is kept apart from the colours because the palette index is lost once the
        // picture is converted to 32 bits. With c = 5, for example, index 0 is drawn and index 5
        // is not.
        wexo_row8(mask, y)[x] = colour != transparent ? 1 : 0;
      }
    const int size = VORN5_ICON_SIZE - 2 * margin;
    wexo_stretch_blit(pixels, big, margin, margin, size, size, 0);
    wexo_stretch_blit(mask, big_mask, margin, margin, size, size, 0);
    vorn5_convert_bitmap(big, icon, wexo_palette);
    for (int y = 0; y < VORN5_ICON_SIZE; y++)
      for (int x = 0; x < VORN5_ICON_SIZE; x++) {
        uint32_t &px = wexo_row32(icon, y)[x];
        // Visible pixels get full alpha. The others become 0 in colour and alpha alike, and
        // generate_shadow relies on that zero alpha to find where a shadow may go.
        px = wexo_row8(big_mask, y)[x] ? (px | 0xff000000u) : 0;
      }
  }
  wexo_destroy_bitmap(pixels);
  wexo_destroy_bitmap(mask);
  wexo_destroy_bitmap(big);
  wexo_destroy_bitmap(big_mask);
}

void icon_from_label(const vorn5_param_list *p, cbitmap *icon) {
  const cbitmap *label = pitem->cart ? pitem->cart->label : nullptr;
  // A label that does not fit leaves the icon fully transparent, since the caller has already
  // cleared it.
  if (!label || !label->pixels || label->depth != 8 || label->width != VORN5_ICON_SIZE ||
      label->height != VORN5_ICON_SIZE)
    return;
  vorn5_convert_bitmap(const_cast<cbitmap *>(label), icon, wexo_palette);
  // Without -c no colour is transparent and the label stays a full square. The sprite icon differs
  // here: it takes colour 0 as transparent by default.
  const int32_t c = p->letter['c'];
  for (int y = 0; y < VORN5_ICON_SIZE; y++)
    for (int x = 0; x < VORN5_ICON_SIZE; x++) {
      uint32_t &px = wexo_row32(icon, y)[x];
      px = (c != -1 && wexo_row8(label, y)[x] == c) ? 0 : (px | 0xff000000u);
    }
}

// The data container's resource items the export rewrites: the window icon
// and the program title.
cbitmap *resource_icon() {
  // The bitmap belongs to the resource pod. Drawing into it is what carries the icon into the
  // exported resources.pod, and the change also stays in the running program's own resources.
  cbitmap *b = static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, 6, CPOD_BITMAP));
  return is_icon_bitmap(b) ? b : nullptr;
}

bool set_resource_title(const std::string &base) {
  cfile *title = static_cast<cfile *>(cpod_get_item(pstate.resource_pod, 4, CPOD_FILE));
  if (!title || title->kind != WEXO_FILE_MEMORY || title->capacity == 0) return false;
  wexo_clear_buffer(title);
  // The closing zero is counted in the length, so it is stored with the title.
  if (!cbuffer_add_data(title, base.c_str(), int32_t(base.size() + 1))) return false;
  title->pos = 0;
  return true;
}

// Returns the pod's own stream, rewound, and not a copy. Bytes changed through it are still there
// when the same slot is fetched again, and the stream is valid only while the template pod lives.
// An empty item counts as missing.
cfile *template_item(cpod *templ, int32_t slot) {
  cfile *f = static_cast<cfile *>(cpod_get_item(templ, slot, CPOD_FILE));
  if (!f || f->kind != WEXO_FILE_MEMORY || f->length <= 0 || !f->data) return nullptr;
  f->pos = 0;
  return f;
}

// The first template item missing (the framework must be a pod), or -1.
int32_t first_missing_template_item(cpod *templ) {
  for (int32_t slot : TEMPLATE_ITEMS_USED) {
    cfile *f = template_item(templ, slot);
    if (!f) return slot;
    if (slot == TEMPLATE_FRAMEWORK) {
      // Loading the framework here proves that it can be read. Otherwise a bad one would be
      // noticed only by save_osx_framework, after the Windows and Linux folders had been written.
      // The stream is rewound for that later load.
      cpod *framework = wexo_load_pod_file(f);
      f->pos = 0;
      if (!framework) return slot;
      wexo_destroy_pod(framework);
    }
  }
  return -1;
}

// A folder's entries, in byte order of their names, without names that
// begin with '.' and without links.
struct zip_listing_entry {
  std::string name;
  bool folder;
};

std::vector<zip_listing_entry> zip_listing(const std::string &folder) {
  std::vector<zip_listing_entry> entries;
  cfind find;
  for (int r = wexo_find_first(folder.c_str(), nullptr, &find, WEXO_FIND_DIRECTORIES | WEXO_FIND_FILES); r == 0;
       r = wexo_find_next(&find)) {
    if (find.name[0] == '.') continue;
    struct stat st;
    const std::string path = export_join(folder, find.name);
    // lstat looks at the entry itself, not at what a link points to, so a link can neither pull
    // outside files into the archive nor lead the recursion in a circle.
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
      wexo_debugf("export: %s left out of the archive (a link)\n", path.c_str());
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    entries.push_back({find.name, S_ISDIR(st.st_mode)});
  }
  wexo_find_close(&find);
  // Sorting makes the order of the entries independent of the order in which the file system lists
  // them.
  std::sort(entries.begin(), entries.end(), [](const zip_listing_entry &a, const zip_listing_entry &b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return entries;
}

// By this rule "game", "game_64" and "game.exe" are executable, while "data.pod" and "Info.plist"
// are not. Only the name counts, not the file's mode on disk.
bool zip_entry_is_executable(const std::string &name) {
  return name.find('.') == std::string::npos || name.find(".exe") != std::string::npos;
}

// The output's base name: the name without folder and extension; empty
// when it could not name files safely.
std::string export_base_name(const char *output, std::string &folder_part) {
  char folder[WEXO_PATH_SIZE], name[WEXO_PATH_SIZE], extension[WEXO_PATH_SIZE];
  wexo_split_filename_ex(output, folder, name, extension, 1);
  folder_part = folder;
  const std::string base = name;
  // Two dots in a row are refused anywhere, so "a..b" fails as well. The base ends up in folder
  // names, file names and zip entries, which is why it is tested once here, before the first of
  // them is built.
  if (base.empty() || base.find("..") != std::string::npos || base.find('\\') != std::string::npos ||
      base.find_first_not_of('.') == std::string::npos)
    return "";
  return base;
}

// One export's state, released together at its end.
struct export_job {
  // Borrowed from the caller, unlike the pods and buffers below, which the job owns.
  const vorn5_param_list *params = nullptr;
  // base is the bare output name; bin is the path of the folder that receives everything.
  std::string base, bin;
  cpod *templ = nullptr;
  cpod *dat = nullptr;
  cbuffer *dat_bytes = nullptr;
  cbuffer *icon_png = nullptr;

  // Runs on each early return of export_run too, when some of the pointers are still null.
  ~export_job() {
    wexo_destroy_pod(templ);
    wexo_destroy_pod(dat);
    wexo_fclose(dat_bytes);
    wexo_fclose(icon_png);
  }

  std::string at(const std::string &rel) const { return export_join(bin, rel); }

  bool write_dat(const std::string &folder) const { return export_write_stream(at(folder + "/data.pod"), dat_bytes, 0); }
  // A missing item arrives as null and is reported by export_write_stream as a file that could not
  // be written.
  bool write_player(const std::string &path, int32_t slot) const {
    return export_write_stream(at(path), template_item(templ, slot), 0775);
  }
  bool write_icon_png(const std::string &path) const { return export_write_stream(at(path), icon_png, 0); }
  // True also when no extra file was given or found. Only a failed write stops the platform.
  bool extras(const std::string &folder) const { return save_extras(at(folder).c_str(), params->e_text) == 0; }

  // Has to come first in each platform step, as it makes the folder the other writes go into. The
  // screen is redrawn at once because the whole export runs within one call.
  void begin_platform(const std::string &folder) const {
    wexo_mkdir(at(folder).c_str());
    vorn_print_col((bin_shown() + "/" + folder).c_str(), 14);
    show_vorn5_screen();
  }
  std::string bin_shown() const { return base + ".bin"; }
};

bool export_windows(export_job &job) {
  job.begin_platform("windows");
  // The extra file goes first, so if it has the same name as one of the export's own files, the
  // export's file replaces it.
  if (!job.extras("windows") || !job.write_dat("windows")) return false;
  cfile *exe = template_item(job.templ, TEMPLATE_WINDOWS);
  // Changes the player inside the template pod. write_player then fetches the same item again and
  // so writes it with the new icon.
  inject_windows_icon(resource_icon(), exe);
  return job.write_player("windows/" + job.base + ".exe", TEMPLATE_WINDOWS) &&
         export_write_stream(job.at("windows/SDL2.dll"), template_item(job.templ, TEMPLATE_SDL2_DLL), 0);
}

bool export_linux(export_job &job) {
  job.begin_platform("linux");
  return job.extras("linux") && job.write_dat("linux") && job.write_player("linux/" + job.base, TEMPLATE_LINUX) &&
         job.write_icon_png("linux/" + job.base + ".png");
}

bool export_macos(export_job &job) {
  const std::string app_folder = job.base + ".app";
  job.begin_platform(app_folder);
  if (!job.extras(app_folder)) return false;
  const std::string contents = app_folder + "/Contents";
  // Parents are listed before their children, and the empty entry makes Contents itself.
  for (const char *sub : {"", "/MacOS", "/Resources", "/Frameworks", "/Frameworks/SDL2.framework",
                          "/Frameworks/SDL2.framework/Versions", "/Frameworks/SDL2.framework/Versions/A"})
    wexo_mkdir(job.at(contents + sub).c_str());
  if (!job.write_dat(contents + "/MacOS") || !job.write_player(contents + "/MacOS/" + job.base, TEMPLATE_MACOS))
    return false;
  const std::string icns = job.at(contents + "/Resources/" + job.base + ".icns");
  if (save_icns(resource_icon(), icns.c_str()) != 0) return false;
  const int framework = save_osx_framework(job.at(contents + "/Frameworks/SDL2.framework").c_str(),
                                           template_item(job.templ, TEMPLATE_FRAMEWORK));
  // A negative result means the framework pod could not be read, which nothing has reported yet.
  // For a positive one export_write has already printed the file's name.
  if (framework < 0) vorn_print_2("** missing template item %d", TEMPLATE_FRAMEWORK, 0);
  return framework == 0 && create_plist_file(job.at(contents + "/Info.plist").c_str(), job.base.c_str()) == 0;
}

bool export_raspi(export_job &job) {
  job.begin_platform("raspi");
  return job.extras("raspi") && job.write_dat("raspi") && job.write_player("raspi/" + job.base, TEMPLATE_RASPI) &&
         job.write_player("raspi/" + job.base + "_dyn", TEMPLATE_RASPI_DYN) &&
         job.write_player("raspi/" + job.base + "_64", TEMPLATE_RASPI_64) &&
         job.write_icon_png("raspi/" + job.base + ".png");
}

// Has to run after the platform steps, because it packs the folders as they are on disk.
bool export_zips(export_job &job) {
  const std::pair<std::string, std::string> zips[] = {
      {"windows", "_windows"}, {"linux", "_linux"}, {job.base + ".app", "_osx"}, {"raspi", "_raspi"}};
  for (const auto &z : zips) {
    const std::string name = job.base + z.second + ".zip";
    // The app keeps its own name as the top folder, so unpacking gives the bundle itself. For the
    // base "foo" the prefixes are "foo_windows/", "foo_linux/", "foo.app/" and "foo_raspi/".
    const std::string prefix = z.first == job.base + ".app" ? z.first + "/" : job.base + "_" + z.first + "/";
    vorn_print_col((job.bin_shown() + "/" + name).c_str(), 12);
    show_vorn5_screen();
    if (generate_zip_file(job.at(name).c_str(), job.at(z.first).c_str(), prefix.c_str()) != VORN5_ZIP_DONE) {
      export_print("** export error: couldn't write zip " + name);
      return false;
    }
  }
  return true;
}

// Steps 3 on of the export, after the arguments passed their checks.
void export_run(export_job &job) {
  const vorn5_param_list *p = job.params;
  cbitmap *icon = resource_icon();
  if (!icon) {
    export_print("** export error: no icon in the resources");
    return;
  }
  // Icon and title must both be in the resource pod before generate_dat_file saves that pod, or
  // the players would carry the old ones. The shadow comes second because it is cast from the
  // finished icon.
  build_export_icon(p, icon);
  generate_shadow(icon);

  cfile *container = static_cast<cfile *>(cpod_get_item(pstate.data_pod, VORN5_EXPORT_TEMPLATE_ITEM, CPOD_FILE));
  if (container && container->kind == WEXO_FILE_MEMORY) {
    // Rewound before the load and again after it, because the stream belongs to the data pod and
    // the next export reads it from the start.
    container->pos = 0;
    job.templ = wexo_load_pod_file(container);
    container->pos = 0;
  }
  if (!job.templ) {
    export_print("** export error: no player template");
    return;
  }
  const int32_t missing = first_missing_template_item(job.templ);
  if (missing >= 0) {
    vorn_print_2("** missing template item %d", missing, 0);
    return;
  }

  std::string folder_part;
  job.base = export_base_name(p->names[0], folder_part);
  if (job.base.empty()) {
    export_print(std::string("** export error: bad output name ") + p->names[0]);
    return;
  }
  // With an export target set, the folder in the output name is used as given; otherwise it is
  // taken below the current folder. The parts are joined without separators, so each must bring
  // its own final slash.
  const std::string folder = app.export_target[0] ? folder_part
                                                  : std::string(pstate.root_folder) + pstate.current_folder + folder_part;
  job.bin = folder + job.base + ".bin";
  if (!set_resource_title(job.base)) {
    export_print("** export error: no title in the resources");
    return;
  }
  job.dat = generate_dat_file(p);
  if (!job.dat) return;
  // The container and the PNG are built once in memory, so each platform folder gets the same
  // bytes.
  job.dat_bytes = wexo_create_buffer(0x10000);
  job.icon_png = wexo_create_buffer(0x4000);
  if (!job.dat_bytes || !job.icon_png || wexo_save_pod_file(nullptr, job.dat, job.dat_bytes) != WEXO_POD_SAVED ||
      wexo_encode_png(icon, job.icon_png, -1) != 0) {
    export_print("** export error: out of memory");
    return;
  }
  // The first change on disk. The refusals above return before it and leave nothing behind.
  wexo_mkdir(job.bin.c_str());
  vorn_print_col(job.bin_shown().c_str(), 12);
  pstate.cart_state.draw_state.pen_col = 12;
  // The chain stops at the first failing platform, and "ok" is printed only when all steps
  // succeeded. Files already written are left in place.
  if (!export_windows(job) || !export_linux(job) || !export_macos(job) || !export_raspi(job) || !export_zips(job))
    return;
  vorn_print_col("ok", 6);
}

// The pod compression switched on while the container's pods are written,
// and put back however the writing ends.
struct compress_pods_on {
  // The caller's setting, restored by the destructor so that the early returns of
  // generate_dat_file are covered too.
  int32_t saved;
  compress_pods_on() : saved(cconfig.compress_pods) { cconfig.compress_pods = 1; }
  ~compress_pods_on() { cconfig.compress_pods = saved; }
};

// Takes over the item: on success it is part of the pod, on failure it is closed here, so the
// caller must not close it in either case. Null gives false, which lets a builder's result be
// passed in directly.
bool dat_add(cpod *dat, cbuffer *item) {
  if (!item) return false;
  item->pos = 0;
  if (cpod_add_item(dat, CPOD_FILE, item) < 0) {
    wexo_fclose(item);
    return false;
  }
  return true;
}

cbuffer *dat_pod_item(cpod *pod, const char *name) {
  cbuffer *f = export_named_buffer(name, 0x10000);
  if (f && wexo_save_pod_file(nullptr, pod, f) != WEXO_POD_SAVED) {
    wexo_fclose(f);
    return nullptr;
  }
  return f;
}

// The cart's flattened image as a stream named name; null when it does not
// build (reason printed) or memory runs out.
cbuffer *dat_cart_item(const vorn5_cart *cart, const std::string &name, int further) {
  cbuffer *f = export_named_buffer(name, VORN5_CART_32K_BYTES);
  if (!f) return nullptr;
  if (save_cart_to_file_as_32k_flattened_block(cart, f) != 0) {
    // The working cart is passed with further 0 and gets no number. For the others the number is
    // the cart's place in the argument list.
    vorn_print("failed: code block too large");
    if (further) vorn_print_2("  (cart #%d)", further, 0);
    wexo_fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

int save_cart_to_file_as_32k_flattened_block(const vorn5_cart *cart, cfile *stream) {
  // The flattener writes straight into the stream's memory, so the full size is allocated first
  // and the length set by hand. After a failure the length is set all the same, and the caller has
  // to discard the stream.
  if (!cart || !stream || wexo_allocate_buffer_size(stream, VORN5_CART_32K_BYTES) != 0) return 1;
  stream->length = VORN5_CART_32K_BYTES;
  stream->pos = 0;
  return save_vorn5_cart_32k_flattened(cart, stream->data);
}

cpod *generate_dat_file(const vorn5_param_list *params) {
  if (!params || !pstate.boot_cart || !pstate.resource_pod || !pstate.font_pod || !pitem->cart) {
    vorn_print("** export error: no data container");
    return nullptr;
  }
  compress_pods_on packed;
  // Three fixed items plus one per cart. names[0] is the output name, but the working cart takes
  // its place in the count: with an output and two further carts, count is 3 and the pod holds 6
  // items.
  cpod *dat = wexo_create_pod(params->count + 3);
  if (!dat) return nullptr;
  cbuffer *boot = export_named_buffer("boot.vn", 0x10000);
  bool ok = boot && wexo_save_vorn5_cart_to_file(pstate.boot_cart, boot, 0) == 0;
  // dat_add has not taken the boot stream at this point, so it must be closed here. Once dat_add
  // has been called, it closes the stream itself on failure.
  if (!ok) wexo_fclose(boot);
  // The order in the pod is boot cart, resources, font, working cart, then the further carts as
  // they were named.
  ok = ok && dat_add(dat, boot) && dat_add(dat, dat_pod_item(pstate.resource_pod, "resources.pod")) &&
       dat_add(dat, dat_pod_item(pstate.font_pod, "font.pod"));
  if (!ok) {
    vorn_print("** export error: out of memory");
    wexo_destroy_pod(dat);
    return nullptr;
  }
  // The working cart, named as its file without folder and final ".png".
  std::string head = wexo_get_filename_without_path(pstate.cart_state.cart_file);
  // "game.vn.png" becomes "game.vn". A file called just ".png" keeps its name, which would
  // otherwise be empty.
  if (head.size() > 4 && head.compare(head.size() - 4, 4, ".png") == 0) head.resize(head.size() - 4);
  if (!dat_add(dat, dat_cart_item(pitem->cart, head, 0))) {
    wexo_destroy_pod(dat);
    return nullptr;
  }
  // Starts at 1 because names[0] is the output, not a cart.
  for (int i = 1; i < params->count; i++) {
    const char *name = params->names[i];
    char path[WEXO_PATH_SIZE];
    const std::string joined = std::string(pstate.root_folder) + pstate.current_folder + name;
    vorn5_cart *cart = wexo_resolve_filename(joined.c_str(), path) == 0 ? load_vorn5_cart_any_format(path) : nullptr;
    if (!cart) {
      vorn_print_col((std::string("** ") + name + " not found").c_str(), 6);
      wexo_destroy_pod(dat);
      return nullptr;
    }
    cbuffer *item = dat_cart_item(cart, wexo_get_filename_without_path(name), i);
    // The item holds its own flattened bytes by now, so the cart can go whether or not the
    // flattening worked.
    wexo_destroy_vorn5_cart(cart);
    if (!dat_add(dat, item)) {
      wexo_destroy_pod(dat);
      return nullptr;
    }
  }
  return dat;
}

void build_export_icon(const vorn5_param_list *p, cbitmap *icon) {
  if (!is_icon_bitmap(icon)) return;
  // Cleared first, so each early return that follows leaves a transparent icon and not the one
  // from an earlier export.
  for (int y = 0; y < VORN5_ICON_SIZE; y++) std::memset(wexo_row32(icon, y), 0, VORN5_ICON_SIZE * 4);
  if (!pitem->cart) return;
  const int32_t s = p->letter['s'];
  // A size of 0 or below -1 falls back to the label even when -i is given, which keeps
  // icon_from_sprites from making bitmaps without area.
  if (p->letter['i'] != -1 && (s == -1 || s >= 1))
    icon_from_sprites(p, icon);
  else
    icon_from_label(p, icon);
}

void generate_shadow(cbitmap *icon) {
  if (!is_icon_bitmap(icon)) return;
  constexpr int N = VORN5_ICON_SIZE, R = 5;
  // The shadow is computed from this copy. Reading the icon itself would let shadow pixels already
  // written cast shadows of their own.
  std::vector<uint32_t> copy(size_t(N * N));
  for (int y = 0; y < N; y++) std::memcpy(&copy[size_t(y * N)], wexo_row32(icon, y), N * 4);
  int32_t weight[2 * R + 1][2 * R + 1];
  // The weight falls with the square of the distance: 2048 for a direct neighbour, 1024 for a
  // diagonal one, 40 at the corner (2048 / 50). The centre is set apart to avoid dividing by zero.
  for (int dy = -R; dy <= R; dy++)
    for (int dx = -R; dx <= R; dx++) weight[dy + R][dx + R] = (dx || dy) ? 2048 / (dx * dx + dy * dy) : 2048;
  for (int y = 0; y < N; y++)
    for (int x = 0; x < N; x++) {
      const uint32_t old = copy[size_t(y * N + x)];
      // Pixels with any alpha belong to the picture and stay untouched.
      if (old >> 24) continue;
      int32_t sum = 0;
      // The window is centred two pixels up and to the left, so the shadow falls two pixels down
      // and to the right of the picture.
      const int cx = x - 2, cy = y - 2;
      for (int dy = -R; dy <= R; dy++)
        for (int dx = -R; dx <= R; dx++) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= N || ny >= N || !(copy[size_t(ny * N + nx)] >> 24)) continue;
          sum += weight[dy + R][dx + R];
        }
      // A single visible pixel at the window's centre gives 20 * 2048 / 7665 = 5. With all 121
      // places visible the sum stays below 31000 and alpha reaches about 80, so the mask cuts
      // nothing off.
      const uint32_t alpha = uint32_t((20 * sum) / 7665) & 0xff;
      wexo_row32(icon, y)[x] = (alpha << 24) | (old & SHADOW_COLOUR_MASK);
    }
}

void inject_windows_icon(const cbitmap *icon, cfile *exe) {
  if (!is_icon_bitmap(icon) || !exe || exe->kind != WEXO_FILE_MEMORY || !exe->data) return;
  int64_t found = -1;
  for (int64_t at = 0; at + 17 <= exe->length && found < 0; at++)
    if (std::memcmp(exe->data + at, EXE_ICON_MARKER, sizeof EXE_ICON_MARKER) == 0) found = at;
  // Both ends of the icon's range are tested against the file before anything is written. Without
  // a marker the player keeps the icon it came with, and the export goes on.
  const int64_t start = found - VORN5_EXE_ICON_BACK;
  if (found < 0 || start < 0 || start + VORN5_EXE_ICON_BYTES > exe->length) {
    wexo_debug("export: couldn't find icon in exe\n");
    return;
  }
  uint8_t *out = exe->data + start;
  // Windows icon bitmaps store the bottom row first and each pixel as blue, green, red, alpha:
  // 0xff102030 is written as 30 20 10 ff. The loops write four bytes per pixel, which
  // VORN5_EXE_ICON_BYTES has to cover.
  for (int row = VORN5_ICON_SIZE - 1; row >= 0; row--)
    for (int x = 0; x < VORN5_ICON_SIZE; x++) {
      const uint32_t px = icon_pixel(icon, x, row);
      *out++ = uint8_t(px);
      *out++ = uint8_t(px >> 8);
      *out++ = uint8_t(px >> 16);
      *out++ = uint8_t(px >> 24);
    }
}

int save_icns(const cbitmap *icon, const char *path) {
  if (!is_icon_bitmap(icon) || !path) return 1;
  std::vector<uint8_t> out;
  out.reserve(VORN5_ICNS_BYTES);
  // Writes a four-letter type and a big-endian length. In this format the length includes these
  // eight bytes.
  auto tag = [&](const char *id, uint32_t value) {
    out.insert(out.end(), id, id + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  };
  // The file's total length: 8 for this header, 49548 for the colours and 16392 for the mask,
  // together 65948. VORN5_ICNS_BYTES has to equal that sum.
  tag("icns", VORN5_ICNS_BYTES);
  // 8 bytes of header, 4 zero bytes and three planes of 128 rows at 129 bytes each: 8 + 4 + 49536
  // = 49548.
  tag("it32", 49548);
  for (int i = 0; i < 4; i++) out.push_back(0);
  // The planes follow one another as red, green and blue. Each row is one uncompressed run, whose
  // leading byte holds its length minus one.
  for (int shift = 16; shift >= 0; shift -= 8)
    for (int y = 0; y < VORN5_ICON_SIZE; y++) {
      out.push_back(127);  // a literal run of 128 bytes
      for (int x = 0; x < VORN5_ICON_SIZE; x++) out.push_back(uint8_t(icon_pixel(icon, x, y) >> shift));
    }
  // 8 bytes of header and one mask byte for each of the 16384 pixels. Any alpha above 0 is written
  // as 255.
  tag("t8mk", 16392);
  for (int y = 0; y < VORN5_ICON_SIZE; y++)
    for (int x = 0; x < VORN5_ICON_SIZE; x++) out.push_back((icon_pixel(icon, x, y) >> 24) ? 255 : 0);
  return export_write(path, out.data(), out.size(), 0) ? 0 : 1;
}

int create_plist_file(const char *path, const char *base) {
  if (!path || !base) return 1;
  const std::string text = export_plist_text(base);
  return export_write(path, text.data(), text.size(), 0) ? 0 : 1;
}

// Returns -1 when the framework cannot be read as a pod, 1 when a file could not be written and 0
// on success; export_macos prints its own message only for -1.
int save_osx_framework(const char *folder, cfile *framework) {
  if (!folder || !framework) return -1;
  framework->pos = 0;
  cpod *pod = wexo_load_pod_file(framework);
  framework->pos = 0;
  if (!pod) return -1;
  const std::string dest = folder;
  for (const char *sub : {"Versions", "Versions/A", "Versions/Current"}) wexo_mkdir(export_join(dest, sub).c_str());
  // The names that may become paths, checked once.
  std::vector<std::pair<std::string, cfile *>> items;
  // The list holds pointers into the pod, so the pod must stay alive until the last pass is done.
  for (int32_t i = 0; i < pod->count; i++) {
    cfile *f = static_cast<cfile *>(cpod_get_item(pod, i, CPOD_FILE));
    if (!f || std::strlen(f->name) <= 1) continue;
    const std::string rel = framework_relative_name(f->name);
    if (rel.empty()) {
      wexo_debugf("export: framework item %d (%s) skipped: not a name inside the framework\n", int(i), f->name);
      continue;
    }
    items.push_back({rel, f});
  }
  int result = 0;
  // The contents are written three times as real files. Links between the version folders would
  // not reach the archive, because zip_listing leaves links out.
  const std::string passes[] = {dest, export_join(dest, "Versions/A"), export_join(dest, "Versions/Current")};
  for (int pass = 0; pass < 3 && result == 0; pass++)
    for (const auto &item : items) {
      // The signature files go into the two version folders but not into the framework's top
      // level.
      if (pass == 0 && item.first.find("_CodeSignature") != std::string::npos) continue;
      cfile *f = item.second;
      // An item without data stands for a folder, so its whole name is created as one.
      if (f->length <= 0 || !f->data) {
        framework_make_folders(passes[pass], item.first, true);
        continue;
      }
      framework_make_folders(passes[pass], item.first, false);
      const int mode = f->length > VORN5_FRAMEWORK_BIG_FILE ? 0755 : 0;
      if (!export_write(export_join(passes[pass], item.first), f->data, size_t(f->length), mode)) {
        result = 1;
        break;
      }
    }
  wexo_destroy_pod(pod);
  return result;
}

// An extra file that is not named, not found, not a regular file or not readable counts as
// success. Only a copy that cannot be written returns 1 and ends the export.
int save_extras(const char *folder, const char *name) {
  if (!folder || !name || !name[0]) return 0;
  char path[WEXO_PATH_SIZE];
  const std::string joined = std::string(pstate.root_folder) + pstate.current_folder + name;
  if (wexo_resolve_filename(joined.c_str(), path) != 0) return 0;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  cbuffer *f = wexo_load_file(path);
  if (!f) return 0;
  // Saved under the resolved file's own name, without the folder the user typed.
  const bool ok = export_write(export_join(folder, wexo_get_filename_without_path(path)), f->data,
                               size_t(f->length), 0);
  wexo_fclose(f);
  return ok ? 0 : 1;
}

int save_binary_file(const char *path, cfile *stream) {
  if (!path) return 1;
  return export_write_stream(path, stream, 0) ? 0 : 1;
}

int add_to_zip_file(const char *archive, const char *folder, const char *prefix, int depth) {
  // generate_zip_file starts at depth 0, so folders nested up to VORN5_ZIP_MAX_DEPTH below the top
  // one are packed. A deeper one ends the whole archive with an error.
  if (depth > VORN5_ZIP_MAX_DEPTH) return VORN5_ZIP_TOO_DEEP;
  for (const zip_listing_entry &e : zip_listing(folder)) {
    const std::string path = export_join(folder, e.name), entry = std::string(prefix) + e.name;
    if (e.folder) {
      // The folder's own entry, marked by the final slash, goes in before its contents. The same
      // slash then serves as the prefix for the names below it.
      if (vorn5_zip_add_entry(archive, (entry + "/").c_str(), nullptr, 0) != 0) return VORN5_ZIP_WRITE_FAILED;
      const int r = add_to_zip_file(archive, path.c_str(), (entry + "/").c_str(), depth + 1);
      if (r != VORN5_ZIP_DONE) return r;
      continue;
    }
    cbuffer *f = wexo_load_file(path.c_str());
    if (!f) {
      std::printf("** export error: couldn't read: %s\n", path.c_str());
      // An unreadable file is left out with a message, and the rest of the archive is still built.
      continue;
    }
    // Set just before the file's own entry is added, with no other entry in between that could
    // take the mark.
    if (zip_entry_is_executable(e.name)) mz_set_executable_bit_on_next_file();
    const int r = vorn5_zip_add_entry(archive, entry.c_str(), f->data, size_t(f->length));
    wexo_fclose(f);
    if (r != 0) return VORN5_ZIP_WRITE_FAILED;
  }
  return VORN5_ZIP_DONE;
}

int generate_zip_file(const char *archive, const char *folder, const char *prefix) {
  mz_set_force_create_new_file();
  // The top folder gets an entry of its own. The prefix must end in a slash, since add_to_zip_file
  // puts names directly behind it.
  if (vorn5_zip_add_entry(archive, prefix, nullptr, 0) != 0) return VORN5_ZIP_WRITE_FAILED;
  return add_to_zip_file(archive, folder, prefix, 0);
}

void show_vorn5_screen() {
  cbitmap *display = pstate.display_bitmap[0];
  // The copy is skipped when the two depths differ, but the page is still shown and messages are
  // still handled.
  if (display && wexo_back_page && display->depth == wexo_back_page->depth)
    wexo_blit(display, wexo_back_page, 0, 0, 0, 0, display->width, display->height);
  wexo_blit_back_page();
  wexo_handle_messages();
}

void export_bin(const char *args) {
  const vorn5_param_list *p = extract_parameters(args);
  if (!p) return;
  if (p->count == 0) {
    vorn_print("no output file");
    return;
  }
  // Without -i the icon can come only from the label, so a cart without one is refused before any
  // work starts.
  if (p->letter['i'] == -1 && !(pitem->cart && pitem->cart->label)) {
    vorn_print("no icon found");
    vorn_print("please capture a label or use -i");
    return;
  }
  // count includes the output name, yet it equals the number of carts, because the working cart is
  // always exported too: an output and three further names make four carts.
  if (p->count > VORN5_EXPORT_MAX_CARTS) {
    vorn_print("too many carts! max: 16");
    return;
  }
  if (p->count > 1) vorn_print_2("exporting %d carts", p->count, 0);
  // The job lives until this function returns, and its destructor then frees whatever export_run
  // had built, however far that got.
  export_job job;
  job.params = p;
  export_run(job);
}
