/*
 * Builds and takes apart file paths, locates the folders the program uses, and wraps directory
 * listings and dates. The prefix functions choose a base folder from a setting, the environment or
 * the system, join the name to it and finish in put_path, which enforces the WEXO_PATH_SIZE limit.
 * A listing keeps its state in the caller's cfind: wexo_find_first fills it, wexo_find_next
 * advances it, and wexo_find_close must follow to release the directory handle.
 * wexo_program_folder, wexo_get_path_without_filename and wexo_fix_path_string without an output
 * buffer return static storage, so a later call to the same function overwrites the earlier
 * result.
 */
#include "wexo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_stream.h"

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

void set_empty(char *s) {
  if (s) s[0] = 0;
}

// Copies text into a WEXO_PATH_SIZE buffer: 0, or -1 and an empty text when
// it does not fit.
int put_path(char *out, const std::string &text) {
  // The terminating zero needs a byte too, so 1023 characters fit and 1024 do not.
  if (text.size() >= size_t(WEXO_PATH_SIZE)) {
    out[0] = 0;
    return -1;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// An empty folder stays empty: adding a slash would turn "no folder" into the root.
std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// An XDG base folder from its variable, which must hold an absolute path, else
// its default under HOME. Empty when neither gives one.
std::string xdg_folder(const char *variable, const char *home_default) {
  const char *v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  const char *home = std::getenv("HOME");
  if (home && home[0]) return with_slash(home) + home_default;
  return std::string();
}

// An empty setting, or one that begins with a space, counts as not set. The pointer must not be
// null.
bool folder_is_set(const char *f) { return f[0] != 0 && f[0] != ' '; }

// The desktop among the XDG user folders: the XDG_DESKTOP_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), whose
// value is a quoted "$HOME/..." or absolute path (backslash escapes a
// character). Empty when the file names none this way.
std::string xdg_user_desktop(const std::string &home) {
  const std::string config = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return std::string();
  FILE *f = std::fopen((with_slash(config) + "user-dirs.dirs").c_str(), "r");
  if (!f) return std::string();
  static const char key[] = "XDG_DESKTOP_DIR=\"";
  std::string found;
  char line[WEXO_PATH_SIZE + 64];
  while (std::fgets(line, sizeof line, f)) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    // sizeof counts the key's terminating zero, hence the - 1. The key includes the opening quote,
    // so the value starts right after it.
    if (std::strncmp(p, key, sizeof key - 1) != 0) continue;
    std::string value;
    bool closed = false;
    for (p += sizeof key - 1; *p && *p != '\n'; p++) {
      if (*p == '"') {
        closed = true;
        break;
      }
      // Steps over the backslash so that the character after it is taken literally; an escaped
      // quote therefore does not end the value.
      if (*p == '\\' && p[1] && p[1] != '\n') p++;
      value += *p;
    }
    // Without a closing quote the line is malformed or was cut by the buffer; a value found
    // earlier stands.
    if (!closed) continue;
    // $HOME is replaced only as a whole first part: with home "/home/u", "$HOME/Desk" becomes
    // "/home/u/Desk", while "$HOMER/Desk" is left as it is and then fails the absolute test below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/') && !home.empty())
      value = home + value.substr(5);
    // The last complete line wins, even when its value is not absolute and so clears an earlier
    // one.
    found = value[0] == '/' ? value : std::string();
  }
  std::fclose(f);
  return found;
}

}  // namespace

// Finds the extension first, then the name start, and copies the three ranges. With the double
// flag "img/cat.vn.png" has its last dot at 10 and the one before at 7, giving "img/", "cat" and
// ".vn.png"; without it the name is "cat.vn" and the extension ".png".
void wexo_split_filename_ex(const char *path, char *folder, char *name, char *extension, int double_extension) {
  set_empty(folder);
  set_empty(name);
  set_empty(extension);
  if (!path) return;
  size_t len = std::strlen(path);
  if (len >= size_t(WEXO_PATH_SIZE)) {
    wexo_debug("wexo_split_filename_ex: file_name too long\n");
    return;
  }
  // Tracking both characters keeps a dot in a folder name from starting an extension: in "a.b/c"
  // the last hit is the slash, so there is none.
  long last = -1;  // the last '.' or '/'
  for (size_t i = 0; i < len; i++)
    if (path[i] == '.' || path[i] == '/') last = long(i);
  long ext = -1;
  if (last >= 0 && path[last] == '.') {
    ext = last;
    if (double_extension)
      for (long i = last - 1; i >= 0 && path[i] != '/'; i--)
        if (path[i] == '.') {
          ext = i;
          break;
        }
  }
  long name_end = ext >= 0 ? ext : long(len);
  long name_start = 0;
  for (long i = name_end - 1; i >= 0; i--)
    if (path[i] == '/') {
      name_start = i + 1;
      break;
    }
  if (folder) {
    std::memcpy(folder, path, size_t(name_start));
    folder[name_start] = 0;
  }
  if (name) {
    std::memcpy(name, path + name_start, size_t(name_end - name_start));
    name[name_end - name_start] = 0;
  }
  // The + 1 copies the path's own terminating zero along with the extension.
  if (extension && ext >= 0) std::memcpy(extension, path + ext, len - size_t(ext) + 1);
}

void wexo_split_filename(const char *path, char *folder, char *name, char *extension) {
  wexo_split_filename_ex(path, folder, name, extension, 0);
}

void wexo_get_filename_extension(const char *path, char *out) {
  if (!out) return;
  out[0] = 0;
  if (!path) return;
  const char *dot = std::strrchr(path, '.');
  if (dot && std::strlen(dot + 1) < size_t(WEXO_PATH_SIZE)) std::strcpy(out, dot + 1);
}

const char *wexo_get_filename_without_path(const char *path) {
  if (!path) return nullptr;
  const char *after = path;
  for (const char *p = path; *p; p++)
    if (is_sep(*p)) after = p + 1;
  return after;
}

// Cuts the last component off a copy of the path. A text of one character or none comes back
// unchanged, and one too long for the buffer gives null.
const char *wexo_get_path_without_filename(const char *path) {
  static char out[WEXO_PATH_SIZE];
  if (!path) return nullptr;
  size_t len = std::strlen(path);
  if (len >= size_t(WEXO_PATH_SIZE)) return nullptr;
  std::memcpy(out, path, len + 1);
  if (len <= 1) return out;
  // Passes over the final character first, so a trailing separator does not count as the cut:
  // "/a/b/" gives "/a/", as "/a/b" does. A ':' also stops the cut, which keeps a drive prefix.
  len--;
  while (len > 0 && !is_sep(out[len - 1]) && out[len - 1] != ':') len--;
  out[len] = 0;
  return out;
}

int wexo_fix_backslashes(char *text) {
  for (char *p = text; p && *p; p++)
    if (*p == '\\') *p = '/';
  return 0;
}

// Drops bytes below 32 and from 128 up, turns backslashes into slashes, merges runs of slashes,
// trims spaces at both ends and ends a non-empty result with one slash. A quoted text such as "
// C:\games\\new " becomes "C:/games/new/". A result that does not fit comes back as an empty text.
char *wexo_fix_path_string(const char *text, char *out) {
  static char fallback[WEXO_PATH_SIZE];
  if (!out) out = fallback;
  std::string r;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
  while (*p == ' ') p++;
  for (; *p; p++) {
    unsigned char c = *p;
    if (c < 32 || c >= 128) continue;
    if (c == '\\') c = '/';
    if (c == '/' && !r.empty() && r.back() == '/') continue;
    r += char(c);
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  if (!r.empty()) r = with_slash(r);
  put_path(out, r);
  return out;
}

// Rebuilds the path part by part in r, working on the text alone without asking the file system,
// so symbolic links are not followed. For "/a/b/../c" r goes "/", "/a/", "/a/b/", back to "/a/",
// then "/a/c".
int wexo_resolve_filename(const char *path, char *out) {
  if (!path || !out) return -1;
  std::string full;
  // A leading separator or a drive letter's colon marks an absolute path; anything else is put
  // under the current folder first.
  if (is_sep(path[0]) || (path[0] && path[1] == ':')) {
    full = path;
  } else {
    char prefixed[WEXO_PATH_SIZE];
    if (wexo_prefix_with_current_path(path, prefixed) != 0) {
      out[0] = 0;
      return -1;
    }
    full = prefixed;
  }
  std::string r;
  size_t i = 0, n = full.size();
  bool first = true;
  // i may equal n, so the empty part after a trailing separator still gets its turn and the loop
  // ends after it.
  while (i <= n) {
    size_t j = i;
    while (j < n && !is_sep(full[j])) j++;
    std::string part = full.substr(i, j - i);
    bool last = j >= n;
    if (part.empty()) {
      if (first) r = "/";
    } else if (part == ".") {
    } else if (part == "..") {
      // Removes the slash at the end, then the part before it. The size tests keep the root, so
      // ".." at "/" stays at "/".
      if (r.size() > 1 && r.back() == '/') r.pop_back();
      while (r.size() > 1 && r.back() != '/') r.pop_back();
    } else if (part == "~") {
      const char *home = std::getenv("HOME");
      // Replaces everything gathered so far, including the current folder put before a relative
      // path: "~/x" ends up under HOME. Without HOME the part is dropped.
      if (home) r = std::string(home) + "/";
    } else {
      r += part;
      if (!last) r += '/';
    }
    first = false;
    i = j + 1;
  }
  if (n > 0 && is_sep(full[n - 1]) && (r.empty() || r.back() != '/')) r += '/';
  return put_path(out, r);
}

int wexo_unroll_filename(const char *path, char *out) {
  if (wexo_resolve_filename(path, out) != 0) return -1;
  size_t len = std::strlen(out);
  // Both the added slash and the zero must fit, so the resolved text may have at most 1022
  // characters.
  if (len + 1 >= size_t(WEXO_PATH_SIZE)) {
    out[0] = 0;
    return -1;
  }
  out[len] = '/';
  out[len + 1] = 0;
  return int(len);
}

int wexo_is_reserved_device_name(const char *path) {
  if (!path) return 0;
  char name[WEXO_PATH_SIZE];
  // Splitting with the double flag removes two extensions, so "con.tar.gz" is tested as "con".
  wexo_split_filename_ex(path, nullptr, name, nullptr, 1);
  size_t n = std::strlen(name);
  if (n < 3 || n > 4) return 0;
  // Room for four letters and the zero, which the loop copies too because it runs to i <= n.
  char low[5];
  for (size_t i = 0; i <= n; i++) low[i] = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + 32) : name[i];
  if (n == 3)
    return std::strcmp(low, "con") == 0 || std::strcmp(low, "prn") == 0 || std::strcmp(low, "aux") == 0 ||
           std::strcmp(low, "nul") == 0;
  return (std::strncmp(low, "com", 3) == 0 || std::strncmp(low, "lpt", 3) == 0) && low[3] >= '0' && low[3] <= '9';
}

int wexo_is_legal_filename(const char *path) { return wexo_is_reserved_device_name(path) ? 0 : 1; }

namespace {
// A character's position is its value: '.' is 0, 'A' to 'Z' 1 to 26, '0' to '4' 27 to 31, '_' 32,
// 'a' to 'z' 33 to 58 and '5' to '9' 59 to 63. Reordering the text changes what already encoded
// values mean.
const char int6_alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZ01234_abcdefghijklmnopqrstuvwxyz56789";
static_assert(sizeof(int6_alphabet) == 65, "64 characters");
}  // namespace

char wexo_int6_to_ascii(int v) { return v >= 0 && v < 64 ? int6_alphabet[v] : 0; }

// A character outside the alphabet gives 0, the same value as '.', so the result alone does not
// tell them apart.
int wexo_ascii_to_int6(int c) {
  // Zero must be turned away here: strchr would find the terminator and return position 64,
  // outside the 6-bit range.
  if (c <= 0 || c > 127) return 0;
  const char *p = std::strchr(int6_alphabet, c);
  return p ? int(p - int6_alphabet) : 0;
}

const char *wexo_program_folder() {
  static char folder[WEXO_PATH_SIZE];
  const char *p = wexo_program_path();
  folder[0] = 0;
  if (!p || !p[0]) return folder;
  size_t cut = 0;  // just after the last separator; the first character is not examined
  for (size_t i = 1; p[i]; i++)
    if (is_sep(p[i])) cut = i + 1;
  // No separator after the first character, as in "/app", or a folder too long for the buffer:
  // both give the root.
  if (cut == 0 || cut >= size_t(WEXO_PATH_SIZE)) {
    std::strcpy(folder, "/");
    return folder;
  }
  std::memcpy(folder, p, cut);
  folder[cut] = 0;
  return folder;
}

int wexo_prefix_with_program_path(const char *name, char *out) {
  return put_path(out, std::string(wexo_program_folder()) + (name ? name : ""));
}

int wexo_prefix_with_appdata_path(const char *name, char *out) {
  std::string folder;
  if (folder_is_set(cconfig.home_path)) {
    folder = cconfig.home_path;
    // The result is ignored because mkdir also fails when the folder already exists.
    wexo_mkdir(folder.c_str());
  } else {
    std::string base = xdg_folder("XDG_DATA_HOME", ".local/share");
    if (!base.empty()) {
      folder = with_slash(base) + wexo_state.app_title;
      wexo_mkdir_parents(folder.c_str(), 0755);
    }
  }
  if (folder.empty()) return put_path(out, name ? name : "");
  return put_path(out, with_slash(folder) + (name ? name : ""));
}

int wexo_prefix_with_state_path(const char *name, char *out) {
  std::string base = xdg_folder("XDG_STATE_HOME", ".local/state");
  if (base.empty()) {
    out[0] = 0;
    return -1;
  }
  // A failure here is not reported; the caller meets it when it opens the file.
  wexo_mkdir_parents(base.c_str(), 0700);
  return put_path(out, with_slash(base) + (name ? name : ""));
}

int wexo_prefix_with_desktop_path(const char *name, char *out) {
  const char *n = name ? name : "";
  if (folder_is_set(cconfig.desktop_path)) {
    wexo_mkdir(cconfig.desktop_path);
    return put_path(out, with_slash(cconfig.desktop_path) + n);
  }
  const char *home = std::getenv("HOME");
  // Only an absolute HOME may stand in for $HOME in the user-dirs file; the fallbacks below accept
  // any non-empty one.
  const std::string user_home = home && home[0] == '/' ? home : "";
  const std::string xdg = xdg_user_desktop(user_home);
  if (!xdg.empty() && wexo_directory_exists(xdg.c_str())) return put_path(out, with_slash(xdg) + n);
  if (!home || !home[0]) return put_path(out, n);
  std::string desktop = with_slash(home) + "Desktop";
  if (wexo_directory_exists(desktop.c_str())) return put_path(out, desktop + "/" + n);
  return put_path(out, with_slash(home) + n);
}

int wexo_prefix_with_current_path(const char *name, char *out) {
  char cwd[WEXO_PATH_SIZE];
  const char *n = name ? name : "";
  // getcwd also fails when the folder is longer than the buffer; the name is then used alone and
  // stays relative.
  if (!getcwd(cwd, sizeof cwd)) return put_path(out, n);
  return put_path(out, with_slash(cwd) + n);
}

int wexo_mkdir(const char *path) { return path ? mkdir(path, 0755) : -1; }

int wexo_mkdir_parents(const char *path, int mode) {
  if (!path || !path[0]) return -1;
  std::string p = path;
  // Starts at 1 so that the root itself is not created, and runs to the full length so that the
  // last folder is made without a trailing slash. "/a/b" makes "/a", then "/a/b".
  for (size_t i = 1; i <= p.size(); i++) {
    if (i < p.size() && p[i] != '/') continue;
    // Missing folders above the last are made private, as the desktop's base
    // folders are meant to be; the last one gets the mode asked for.
    bool last = p.find_first_not_of('/', i) == std::string::npos;
    std::string part = p.substr(0, i);
    struct stat st;
    // An error other than EEXIST, such as a read-only or forbidden parent, is accepted when the
    // folder is already there.
    if (mkdir(part.c_str(), last ? mode : 0700) != 0 && errno != EEXIST &&
        !(stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return -1;
  }
  struct stat st;
  // EEXIST may have come from a plain file of that name, so success is decided by what stands at
  // the path now.
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int wexo_remove(const char *path) { return path ? std::remove(path) : -1; }

int wexo_file_exists(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return 0;
  wexo_fclose(f);
  return 1;
}

// Looks for a directory entry inside the path. The folder's own "." entry matches, so an empty
// folder is found as well.
int wexo_directory_exists(const char *path) {
  cfind state;
  int found = wexo_find_first(path, "", &state, WEXO_FIND_DIRECTORIES) == 0;
  wexo_find_close(&state);
  return found ? 1 : 0;
}

namespace {

bool ends_with_nocase(const char *name, const char *suffix, size_t slen) {
  size_t n = std::strlen(name);
  if (n < slen) return false;
  const char *a = name + n - slen;
  for (size_t i = 0; i < slen; i++) {
    char x = a[i], y = suffix[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The state is cleared before any other check, so wexo_find_close can be called even after a
// failed start.
int wexo_find_first(const char *folder, const char *pattern, cfind *state, int32_t mask) {
  if (!state) return 1;
  std::memset(state, 0, sizeof *state);
  if (!folder || std::strlen(folder) >= sizeof state->folder) return 1;
  std::strcpy(state->folder, folder);
  // A pattern without a leading '*', or with a suffix too long to keep, leaves suffix_len at 0,
  // and names are then not filtered.
  if (pattern && pattern[0] == '*' && std::strlen(pattern + 1) < sizeof state->suffix) {
    std::strcpy(state->suffix, pattern + 1);
    state->suffix_len = int32_t(std::strlen(state->suffix));
  }
  state->mask = mask;
  // When the folder does not open, dir stays null and wexo_find_next reports the end.
  state->dir = opendir(folder);
  return wexo_find_next(state);
}

// Reads on until an entry passes both the suffix and the type test. Rejected entries are written
// into the state too, so its fields describe a match only after a return of 0.
int wexo_find_next(cfind *state) {
  if (!state || !state->dir) return 1;
  while (struct dirent *e = readdir(state->dir)) {
    if (std::strlen(e->d_name) >= sizeof state->name) continue;
    std::strcpy(state->name, e->d_name);
    std::string full = std::string(state->folder) + "/" + e->d_name;
    struct stat st;
    // stat follows links: a link to a folder is listed as a folder, and a link whose target is
    // gone is skipped.
    if (stat(full.c_str(), &st) != 0) continue;
    state->mode = int32_t(st.st_mode);
    // Sizes beyond the 32-bit range are reported as INT32_MAX, not wrapped to a negative number.
    state->size = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
    state->mtime = int64_t(st.st_mtime);
    if (state->suffix_len && !ends_with_nocase(state->name, state->suffix, size_t(state->suffix_len))) continue;
    // A bit test, so a mask with both the file and the directory flag accepts either kind.
    if (state->mode & state->mask) return 0;
  }
  return 1;
}

// Clearing dir makes a second close harmless and lets a later wexo_find_next report the end.
int wexo_find_close(cfind *state) {
  if (state && state->dir) {
    closedir(state->dir);
    state->dir = nullptr;
  }
  return 0;
}

// Local time when local is non-zero, else UTC; all fields stay zero when the conversion fails.
void wexo_get_datetime(cdatetime *out, int local) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  time_t now = std::time(nullptr);
  struct tm t;
  if (!(local ? localtime_r(&now, &t) : gmtime_r(&now, &t))) return;
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  // Going through the text yields the full year and a month counted from 1, without the offsets of
  // struct tm.
  std::sscanf(text, "%d-%d-%d %d:%d:%d", &out->year, &out->month, &out->day, &out->hour, &out->minute, &out->second);
}

// Returns the local date as one number that sorts by date: 7 March 2024 gives 20240000 + 300 + 7 =
// 20240307. On failure it returns 0 and leaves the outputs untouched.
int32_t wexo_get_date(int32_t *year, int32_t *month, int32_t *day) {
  time_t now = std::time(nullptr);
  struct tm t;
  if (!localtime_r(&now, &t)) {
    wexo_debug("warning: wexo_get_date failed\n");
    return 0;
  }
  int32_t y = t.tm_year + 1900, m = t.tm_mon + 1, d = t.tm_mday;
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
  return y * 10000 + m * 100 + d;
}

void wexo_print_date(time_t t, char *out) {
  if (!out) return;
  out[0] = 0;
  struct tm tm;
  // The buffer must hold 32 bytes; a four-digit year uses 19 characters and the zero.
  if (localtime_r(&t, &tm)) std::strftime(out, 32, "%Y-%m-%d %H:%M:%S", &tm);
}
