// Code tabs, the tab map of chunk lines, and the include flattener and
// loader (see vorn5_code_tabs.h).
#include "vorn5_code_tabs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn5_cart.h"
#include "vorn5_report.h"
#include "vorn5_machine.h"
#include "vorn5_tokenizer.h"
#include "wexo_ctext.h"
#include "wexo_glyphs.h"
#include "wexo_mem.h"
#include "wexo_stream.h"
#include "wexo_undo.h"

const char vorn5_tab_separator[] = "\n-->8\n";
uint32_t vorn5_code_tabs_generation = 0;

namespace {

constexpr size_t kSeparatorLength = sizeof vorn5_tab_separator - 1;
constexpr size_t kIncludedTextRoom = 0x20000;
constexpr size_t kIncludedFileMax = 0x1ffff;
constexpr size_t kPathRoom = 1024;

ctext *tab(int i) { return i >= 0 && i < VORN5_CODE_TABS ? pstate.code_tabs[i] : nullptr; }

// The last tab that holds text or is the current one (0 when none).
int last_visible_tab() {
  int last = 0;
  for (int i = 0; i < VORN5_CODE_TABS; i++)
    if (vorn5_code_tab_text(i)[0] != '\0' || i == pstate.current_tab_index) last = i;
  return last;
}

size_t count_newlines(const char *s) {
  size_t n = 0;
  for (; *s != '\0'; s++) n += *s == '\n';
  return n;
}

}  // namespace

void vorn5_create_code_tabs() {
  vorn5_code_tabs_generation++;
  for (int i = 0; i < VORN5_CODE_TABS; i++) {
    if (pstate.code_tabs[i] == nullptr) pstate.code_tabs[i] = wexo_create_ctext(nullptr, VORN5_CODE_TAB_ROOM);
  }
  pstate.current_tab_index = 0;
  pstate.current_tab = pstate.code_tabs[0];
}

void vorn5_destroy_code_tabs() {
  vorn5_code_tabs_generation++;
  for (ctext *&t : pstate.code_tabs) {
    wexo_destroy_ctext(t);
    t = nullptr;
  }
  pstate.current_tab = nullptr;
}

const char *vorn5_code_tab_text(int i) {
  ctext *t = tab(i);
  return t != nullptr && t->text != nullptr ? t->text : "";
}

void vorn5_set_code_tab_text(int i, const char *text, size_t len) {
  ctext *t = tab(i);
  if (t == nullptr || t->text == nullptr) return;
  if (len > size_t(t->capacity)) len = size_t(t->capacity);
  std::memcpy(t->text, text, len);
  t->text[len] = '\0';
  t->cursor = t->sel_start = t->sel_end = 0;
  t->scroll_x = t->scroll_y = 0;
  t->preferred_x = 0;
  // A new text starts a new history: loads do not pile up undo steps.
  wexo_clear_undo_stack(t->undo);
  wexo_backup_ctext(t);
}

void merge_code_from_tabs() {
  vorn5_cart *cart = pitem[0].cart;
  if (cart == nullptr || cart->code == nullptr) return;
  const int last = last_visible_tab();
  size_t len = 0;
  auto append = [&](const char *s, size_t n) {
    if (n > VORN5_MERGED_CODE_MAX - len) n = VORN5_MERGED_CODE_MAX - len;  // cut at the code block
    std::memcpy(cart->code + len, s, n);
    len += n;
  };
  for (int i = 0; i < VORN5_CODE_TABS; i++) {
    const char *text = vorn5_code_tab_text(i);
    append(text, std::strlen(text));
    if (i < last) append(vorn5_tab_separator, kSeparatorLength);
  }
  cart->code[len] = '\0';
}

void split_code_to_tabs() {
  const vorn5_cart *cart = pitem[0].cart;
  const char *p = cart != nullptr && cart->code != nullptr ? cart->code : nullptr;
  for (int i = 0; i < VORN5_CODE_TABS; i++) {
    if (p == nullptr) {  // past the last separator: an empty tab
      vorn5_set_code_tab_text(i, "", 0);
      continue;
    }
    const char *sep = i < VORN5_CODE_TABS - 1 ? std::strstr(p, vorn5_tab_separator) : nullptr;
    vorn5_set_code_tab_text(i, p, sep != nullptr ? size_t(sep - p) : std::strlen(p));
    p = sep != nullptr ? sep + kSeparatorLength : nullptr;
  }
}

int count_visible_tabs() { return last_visible_tab() + 1; }

// Only the visible tabs are part of the merged code, and the last of them
// has no separator after it: a line beyond it (the footer) lies in no tab.
// The include table's adjustment follows; the player's table is empty.
int find_tab_line(int line, int *tab_out) {
  *tab_out = 0;
  int r = line - VORN5_CHUNK_HEADER_LINES;
  const int last = last_visible_tab();
  int i = 0;
  for (;; i++) {
    // In the player flattening leaves a compiled text unchanged, so a
    // tab's flattened newlines are its own.
    const int n = int(count_newlines(vorn5_code_tab_text(i)));
    const int lines = i < last ? n + 2 : n + 1;  // the tab's lines and its separator
    if (r - lines <= 0) break;
    if (i == last) return 0;
    r -= lines;
  }
  *tab_out = i;
  for (int j = 0; j < last_included_files(); j++) {
    const int start = included_start(j), end = included_end(j);
    if (start < r && r <= end) {
      char note[300];
      std::snprintf(note, sizeof note, "%s line %d\n", included_name(j) ? included_name(j) : "", r - start);
      vorn_print_col(note, 9);
      return start + 1;  // the include line itself
    }
    if (end < r) r -= end - start - 1;
  }
  return r;
}

int vorn5_flatten_includes(const char *source, char *dest, size_t room) {
  if (room == 0) return 1;
  dest[0] = '\0';
  if (source == nullptr || source[0] == '\0') return 0;
  size_t len = 0;
  const char *line = source;
  for (const char *p = get_first_token(source);; p = get_next_token(p)) {
    const int32_t code = get_token();
    if (code != VTOK_NEWLINE && code != VTOK_END_OF_TEXT) continue;
    const char *q = line;
    while (*q == ' ' || *q == '\t') q++;
    if (std::strncmp(q, "#include ", 9) == 0) {
      dest[0] = '\0';
      vorn_print_col("can not #include", 6);
      return 1;
    }
    const size_t n = size_t(p - line);
    if (n >= room - len) {
      dest[0] = '\0';
      vorn_print_col("program too large", 6);
      return 1;
    }
    std::memcpy(dest + len, line, n);
    len += n;
    dest[len] = '\0';
    line = p;
    if (code == VTOK_END_OF_TEXT) return 0;
  }
}

// The include table: the player keeps it empty.
int last_included_files() { return 0; }
int included_start(int) { return 0; }
int included_end(int) { return 0; }
const char *included_name(int) { return nullptr; }

int get_include_filename(const char *argument, char *path_out, int *tab_out, char *name_out) {
  *tab_out = -1;
  path_out[0] = '\0';
  while (*argument == ' ' || *argument == '\t') argument++;
  size_t n = std::strlen(argument);
  while (n > 0 && (argument[n - 1] == ' ' || argument[n - 1] == '\t' || argument[n - 1] == '\r' ||
                   argument[n - 1] == '\n'))
    n--;
  if (n > 255) n = 255;
  char name[256];
  std::memcpy(name, argument, n);
  name[n] = '\0';
  if (char *colon = std::strchr(name, ':')) {
    *tab_out = int(std::strtol(colon + 1, nullptr, 16));
    *colon = '\0';
  }
  if (name_out != nullptr) std::strcpy(name_out, name);
  int w;
  if (name[0] == '/') {
    w = std::snprintf(path_out, kPathRoom, "%s/%s", pstate.root_folder, name + 1);
  } else {
    // Beside the current cart: its file name up to the last "/".
    const char *file = pstate.cart_state.cart_file;
    const char *slash = std::strrchr(file, '/');
    int folder = slash != nullptr ? int(slash - file) : 0;
    w = std::snprintf(path_out, kPathRoom, "%.*s/%s", folder, file, name);
  }
  if (w < 0 || size_t(w) >= kPathRoom) {
    path_out[0] = '\0';
    return 1;
  }
  return 0;
}

const char *find_tab_content(const char *text, int n, int *length_out) {
  if (text == nullptr || n < 0) return nullptr;
  const char *p = text;
  for (int i = 0; i < n; i++) {
    p = std::strstr(p, vorn5_tab_separator);
    if (p == nullptr) return nullptr;
    p += kSeparatorLength;
  }
  const char *sep = std::strstr(p, vorn5_tab_separator);
  *length_out = int(sep != nullptr ? sep - p : std::strlen(p));
  return p;
}

namespace {

// A text file's bytes as UTF-8: its byte-order mark read (UTF-8 skipped;
// 2- and 4-byte units, either order), a unit whose bytes other than the
// character's are not zero written as "_x" and its bytes in hex, carriage
// returns dropped, and a newline added. out has 3 x len + 2 bytes: the
// most a unit grows to ("_x" and two digits per byte of a 2-byte unit).
void decode_text_file(const uint8_t *b, size_t len, char *out) {
  size_t unit = 1, at = 0;
  bool big = false;
  if (len >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) {
    at = 3;
  } else if (len >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xfe && b[3] == 0xff) {
    unit = 4, big = true, at = 4;
  } else if (len >= 4 && b[0] == 0xff && b[1] == 0xfe && b[2] == 0 && b[3] == 0) {
    unit = 4, at = 4;
  } else if (len >= 2 && b[0] == 0xfe && b[1] == 0xff) {
    unit = 2, big = true, at = 2;
  } else if (len >= 2 && b[0] == 0xff && b[1] == 0xfe) {
    unit = 2, at = 2;
  }
  size_t n = 0;
  for (; at + unit <= len; at += unit) {
    const uint8_t *u = b + at;
    const uint8_t c = big ? u[unit - 1] : u[0];
    bool wide = false;
    for (size_t k = 0; k < unit; k++) wide |= (big ? k != unit - 1 : k != 0) && u[k] != 0;
    if (wide) {
      out[n++] = '_';
      out[n++] = 'x';
      for (size_t k = 0; k < unit; k++) n += size_t(std::snprintf(out + n, 3, "%02x", u[k]));
    } else if (c != '\r') {
      out[n++] = char(c);
    }
  }
  out[n++] = '\n';
  out[n] = '\0';
}

}  // namespace

char *load_included_text(const char *path, int tab) {
  char *out = static_cast<char *>(wexo_malloc(kIncludedTextRoom));
  if (out == nullptr) return nullptr;
  size_t len = 0;
  if (vorn5_cart *cart = load_vorn5_cart_any_format(path)) {
    const char *code = cart->code != nullptr ? cart->code : "";
    int n = int(std::strlen(code));
    if (tab >= 0) code = find_tab_content(code, tab, &n);
    if (code != nullptr) {
      len = size_t(n) < size_t(VORN5_CODE_TAB_ROOM) ? size_t(n) : size_t(VORN5_CODE_TAB_ROOM);
      std::memcpy(out, code, len);
    }
    wexo_destroy_vorn5_cart(cart);
    if (code == nullptr) {
      wexo_free(out);
      char message[64];
      std::snprintf(message, sizeof message, "could not find tab %d", tab);
      vorn_print_col(message, 6);
      return nullptr;
    }
  } else {
    cfile *f = wexo_fopen(path, "rb");
    if (f == nullptr) {
      wexo_free(out);
      return nullptr;
    }
    uint8_t *bytes = static_cast<uint8_t *>(wexo_malloc(kIncludedFileMax));
    char *utf8 = static_cast<char *>(wexo_malloc(3 * kIncludedFileMax + 2));
    size_t got = bytes != nullptr ? wexo_fread(bytes, 1, kIncludedFileMax, f) : 0;
    wexo_fclose(f);
    if (bytes == nullptr || utf8 == nullptr) {
      wexo_free(bytes);
      wexo_free(utf8);
      wexo_free(out);
      return nullptr;
    }
    decode_text_file(bytes, got, utf8);
    // At most 65,535 console characters and the terminator.
    convert_escaped_to_glyphs(utf8, out, VORN5_CODE_TAB_ROOM + 1);
    len = std::strlen(out);
    wexo_free(bytes);
    wexo_free(utf8);
  }
  out[len++] = '\n';
  out[len] = '\0';
  return out;
}
