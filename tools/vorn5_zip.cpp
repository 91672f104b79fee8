// The exporter's zip writer over minizip (see vorn5_zip.h).
#include "vorn5_zip.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

namespace {

// One-shot requests held between calls: the setters below raise them and vorn5_zip_add_entry takes
// them. They are plain globals with no locking.
int zip_executable_next = 0;
int zip_force_new = 0;

// When localtime_r fails, the date fields keep the zeros from the memset.
zip_fileinfo zip_entry_info(uint32_t attributes) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  const time_t now = std::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) {
    info.tmz_date.tm_sec = uInt(local.tm_sec);
    info.tmz_date.tm_min = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon = uInt(local.tm_mon);
    // struct tm counts years from 1900, so 124 is passed as 2024; the month counts from 0 in both
    // structures and needs no shift.
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
  }
  info.external_fa = attributes;
  return info;
}

}  // namespace

void mz_set_executable_bit_on_next_file() { zip_executable_next = 1; }
void mz_set_force_create_new_file() { zip_force_new = 1; }

int vorn5_zip_add_entry(const char *archive, const char *name, const void *data, size_t length) {
  const bool executable = zip_executable_next != 0, force_new = zip_force_new != 0;
  // Cleared before the argument checks, so a rejected call uses the requests up too.
  zip_executable_next = zip_force_new = 0;
  // The size limit keeps the cast to unsigned at the write from truncating, and the empty-name
  // test keeps name_length - 1 from wrapping.
  if (!archive || !name || !name[0] || length > 0xffffffffu || (length && !data)) return -1;
  const size_t name_length = std::strlen(name);
  const bool folder = name[name_length - 1] == '/';
  if (folder) length = 0;
  struct stat st;
  const int append = force_new || stat(archive, &st) != 0 ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP;
  zipFile zip = zipOpen(archive, append);
  if (!zip) return -1;
  const zip_fileinfo info =
      zip_entry_info(folder ? VORN5_ZIP_FOLDER : executable ? VORN5_ZIP_EXECUTABLE : VORN5_ZIP_FILE);
  // Folders are stored, not deflated. Negative window bits give raw deflate data without a zlib
  // header, as zip entries need.
  bool ok = zipOpenNewFileInZip4(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, folder ? 0 : Z_DEFLATED,
                                 folder ? 0 : int(VORN5_ZIP_LEVEL), 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                 nullptr, 0, VORN5_ZIP_VERSION_MADE_BY, 0) == ZIP_OK;
  if (ok && length) ok = zipWriteInFileInZip(zip, data, unsigned(length)) == ZIP_OK;
  if (ok) ok = zipCloseFileInZip(zip) == ZIP_OK;
  // Runs even after a failed step, since it writes the central directory and releases the handle;
  // its own failure also fails the call.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  return ok ? 0 : -1;
}
