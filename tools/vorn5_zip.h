// The exporter's zip writer: one entry at a time added to an archive file on
// disk, deflated at level 9, every entry stamped as made on Unix by format
// version 3.0 (version made by 0x031E) with its Unix mode in the upper half
// of the external attributes, and the local time now.
//
// Invariants: each one-shot switch is cleared by the next entry written (or
// tried), whatever the outcome; an archive is opened for one entry and closed
// again, so no archive is left open between calls.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  VORN5_ZIP_VERSION_MADE_BY = 0x031E,
  VORN5_ZIP_EXECUTABLE = 0x81FD0000u,  // regular file, mode 0775
  VORN5_ZIP_FILE = 0x81A40000u,        // regular file, mode 0644
  VORN5_ZIP_FOLDER = 0x01FD0010u,      // mode bits 0775 over the directory attribute
  VORN5_ZIP_LEVEL = 9,
};

// The next entry is an executable file (mode 0775).
void mz_set_executable_bit_on_next_file();
// The next entry starts a new archive even when the file exists.
void mz_set_force_create_new_file();

// Adds the entry name with the bytes (a folder entry when the name ends in
// '/', which takes no data) to the archive: created when force-new is set or
// the file does not exist, else appended to. 0, or -1 when the archive could
// not be opened, the entry not written whole, or the archive not closed.
int vorn5_zip_add_entry(const char *archive, const char *name, const void *data, size_t length);
