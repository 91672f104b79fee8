// printh's log files: the names a cart may use, the table of files written
// since the table was last emptied, the byte budget, and the writes.
//
// A cart names the file; it never chooses a folder. The invariants:
// - a name holds only a-z, 0-9, space, '.', '/' and '_', never "..", and no
//   '/' at all when it goes to the desktop, so the file lies in the desktop
//   folder itself or under the per-cart output folder;
// - the finished path fits its 1,024-byte buffer, or the name is refused
//   (a path is never cut);
// - the file is opened without following a symbolic link and written only
//   when it is a regular file, so a link or a device planted under the name
//   is never written through;
// - at most 64 distinct paths are listed and at most 10 MiB are written
//   while the table lasts (the runtime empties both when a program starts
//   after a command line or at the first run).
#include "vorn5_printh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "wexo_file.h"
#include "wexo_glyphs.h"
#include "wexo_mem.h"

namespace {

const char *const accepted_extensions[] = {".vnl", ".txt", ".obj", ".mtl", ".svg", ".pov", ".sfd", ".csv", ".ppm"};

bool name_character_ok(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '/' || c == '_';
}

bool has_accepted_extension(const char *name) {
  char extension[WEXO_PATH_SIZE];
  wexo_split_filename(name, nullptr, nullptr, extension);
  for (const char *e : accepted_extensions)
    if (std::strcmp(extension, e) == 0) return true;
  return false;
}

// Whether the table holds exactly this path as an entry.
bool is_listed(const char *path) {
  const size_t n = std::strlen(path);
  for (const char *p = std::strchr(app.printh_files, '|'); p; p = std::strchr(p + 1, '|'))
    if (std::strncmp(p + 1, path, n) == 0 && (p[1 + n] == '|' || p[1 + n] == '\0')) return true;
  return false;
}

int listed_count() {
  int count = 0;
  for (const char *p = std::strchr(app.printh_files, '|'); p; p = std::strchr(p + 1, '|')) count++;
  return count;
}

// Lists the path; false when 64 are listed or the table has no room left.
bool list_path(const char *path) {
  if (is_listed(path)) return true;
  const size_t used = std::strlen(app.printh_files), n = std::strlen(path);
  if (listed_count() >= VORN5_PRINTH_MAX_FILES || used + 1 + n + 1 > sizeof app.printh_files) return false;
  app.printh_files[used] = '|';
  std::memcpy(app.printh_files + used + 1, path, n + 1);
  return true;
}

// Opens the log file for writing: emptied for overwrite, else appended to.
// Refuses a symbolic link in the last place and anything but a regular
// file; a FIFO does not block (it is refused once open). -1 on failure.
int open_log_file(const char *path, bool overwrite) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (overwrite ? 0 : O_APPEND),
                        0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (overwrite && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool write_all(int fd, const char *data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

int get_vnl_log_file_name(const char *name, char *out, int capacity, int to_desktop) {
  if (!name || !out || capacity < 1) return 1;
  out[0] = '\0';
  if (std::strstr(name, "..")) return 1;
  for (const char *p = name; *p; p++) {
    if (!name_character_ok(static_cast<unsigned char>(*p))) return 1;
    if (to_desktop && *p == '/') return 1;
  }
  // The name with its extension; the ".vnl" it may get counts for the fit.
  char file[WEXO_PATH_SIZE];
  const size_t n = std::strlen(name);
  if (n + 5 > sizeof file) return 1;
  std::memcpy(file, name, n + 1);
  if (!has_accepted_extension(file)) std::memcpy(file + n, ".vnl", 5);
  char path[WEXO_PATH_SIZE];
  const int built = to_desktop ? wexo_prefix_with_desktop_path(file, path) : prefix_with_file_output_path(file, path);
  const size_t length = std::strlen(path);
  if (built != 0 || length == 0 || length + 1 > size_t(capacity)) return 1;
  std::memcpy(out, path, length + 1);
  return 0;
}

int vorn5_printh_file(lua_State *L, const char *text, size_t length, const char *name, int overwrite,
                      int to_desktop) {
  char path[WEXO_PATH_SIZE];
  if (get_vnl_log_file_name(name, path, sizeof path, to_desktop) != 0)
    return vorn5_runtime_error(L, "printh: bad log file name");
  const size_t bytes = std::strlen(text);
  if (app.printh_bytes + int64_t(bytes) >= VORN5_PRINTH_MAX_BYTES)
    return vorn5_runtime_error(L, "printh: too much log data (10mb max)");
  app.printh_bytes += int64_t(bytes);
  if (!list_path(path)) return vorn5_runtime_error(L, "too many printh files");

  const int fd = open_log_file(path, overwrite != 0);
  if (fd < 0) {
    show_message("printh: could not write file", 1500);
    return 0;
  }
  // A text that holds a zero byte before its end is written up to it, and
  // without the newline: a cart writes a line in pieces that way.
  char *converted = convert_glyphs_to_escaped_ex(text, nullptr, 0, 1);
  const char *data = converted ? converted : text;
  bool ok = write_all(fd, data, std::strlen(data));
  if (ok && bytes == length) ok = write_all(fd, "\n", 1);
  if (::close(fd) != 0) ok = false;
  wexo_free(converted);
  if (!ok) show_message("printh: could not write file", 1500);
  return 0;
}
