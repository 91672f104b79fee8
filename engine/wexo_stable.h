// String tables: keys mapped to lists of strings, read from small text files.
//
// Two file forms. Each example below is read by the tests exactly as shown
// (the lines after "|"), and must give what its "gives" line lists.
//
// Brace form: a key on a line of its own (the first run of key characters;
// the rest of that line is ignored), then lines of double-quoted strings, up
// to a line that holds '}'. Text outside quotes, such as a line "{", is
// ignored, so strings on the key's own line are not read:
//     | title
//     | {
//     |   "a" "b"
//     | }
//     | other { "lost" }
//     | }
//   gives (brace) title: <a> <b>; other:;
//
// Key-value form: one line per key, the key, then its value (inner and
// trailing spaces kept), or after "::" a list of words:
//     | title My Cart
//     | tags:: a b
//   gives (key-value) title: <My Cart>; tags: <a> <b>;
#pragma once
#include <cstdint>

#include "wexo_stream.h"

struct stable {
  int32_t num_keys;
  int32_t num_strings;
  char **keys;             // in the order they were added
  char **strings;          // the strings of one key are consecutive
  int32_t *first_string;   // per key: index of its first string
  int32_t key_capacity;    // room in keys and first_string
  int32_t string_capacity; // room in strings
};

// Brace form from a file; null when it does not open.
stable *wexo_load_stable(const char *path);
// Brace form from an open stream; an empty table when nothing is found.
stable *wexo_load_stable_from_file(cfile *f);
// Key-value form from a file; null when it does not open.
stable *wexo_load_stable_config(const char *path);
void wexo_destroy_stable(stable *t);

// The index-th string of the key (first key that matches exactly), or " "
// (one space) when the key or that string is missing. Never null.
const char *wexo_sts(const stable *t, const char *key, int index);
// The number of strings of the key, 0 when it is missing.
int cdict_entries(const stable *t, const char *key);
// Appends a key whose strings start at the current string count; a key equal
// to the last one added is not added again (its strings go on). 0, or -1 when
// memory runs out.
int add_key(stable *t, const char *key);
// 1 for A-Z, a-z, 0-9 and '_'.
int is_key_char(int c);
