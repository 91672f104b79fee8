// String tables and their two text forms.
#include "wexo_stable.h"

#include <cstring>

#include "wexo_mem.h"

namespace {

// Lines are read into a 1024-byte buffer, at most 1022 characters at a time;
// a longer line comes back in pieces, each read as a line of its own.
constexpr int line_size = 1024;

stable *create_stable() {
  stable *t = static_cast<stable *>(wexo_calloc(sizeof(stable)));
  if (t) wexo_items_created++;
  return t;
}

char *copy_text(const char *text, size_t len) {
  char *s = static_cast<char *>(wexo_calloc(len + 1));
  if (s) std::memcpy(s, text, len);
  return s;
}

// Grows an array of entries to n entries; false when memory runs out (the
// array is then left as it was).
template <typename T>
bool grow(T *&array, int32_t n) {
  T *grown = static_cast<T *>(wexo_realloc(array, static_cast<size_t>(n) * sizeof(T)));
  if (!grown) return false;
  array = grown;
  return true;
}

int32_t next_capacity(int32_t cap) { return cap ? cap * 2 : 16; }

bool add_string(stable *t, const char *text, size_t len) {
  if (t->num_keys == 0) return false;  // strings always belong to a key
  if (t->num_strings == t->string_capacity) {
    int32_t n = next_capacity(t->string_capacity);
    if (!grow(t->strings, n)) return false;
    t->string_capacity = n;
  }
  char *s = copy_text(text, len);
  if (!s) return false;
  t->strings[t->num_strings++] = s;
  return true;
}

int find_key(const stable *t, const char *key) {
  if (!t || !key) return -1;
  for (int32_t i = 0; i < t->num_keys; i++)
    if (std::strcmp(t->keys[i], key) == 0) return i;
  return -1;
}

int32_t strings_of(const stable *t, int k) {
  int32_t end = k + 1 < t->num_keys ? t->first_string[k + 1] : t->num_strings;
  return end - t->first_string[k];
}

// Adds the run of key characters at p; returns where it ends.
const char *add_key_at(stable *t, const char *p) {
  const char *e = p;
  while (is_key_char(static_cast<unsigned char>(*e))) e++;
  char key[line_size];
  std::memcpy(key, p, static_cast<size_t>(e - p));
  key[e - p] = 0;
  add_key(t, key);
  return e;
}

// The first key character of the line, or null when there is none or a '/'
// comes first (the rest of the line is a comment).
const char *find_key_start(const char *line) {
  for (const char *p = line; *p; p++) {
    if (*p == '/') return nullptr;
    if (is_key_char(static_cast<unsigned char>(*p))) return p;
  }
  return nullptr;
}

bool skipped_line(const char *line) { return line[0] == 0 || line[0] == '/'; }

}  // namespace

int is_key_char(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int add_key(stable *t, const char *key) {
  if (t->num_keys > 0 && std::strcmp(t->keys[t->num_keys - 1], key) == 0) return 0;
  if (t->num_keys == t->key_capacity) {
    int32_t n = next_capacity(t->key_capacity);
    if (!grow(t->keys, n) || !grow(t->first_string, n)) return -1;
    t->key_capacity = n;
  }
  char *k = copy_text(key, std::strlen(key));
  if (!k) return -1;
  t->keys[t->num_keys] = k;
  t->first_string[t->num_keys] = t->num_strings;
  t->num_keys++;
  return 0;
}

stable *wexo_load_stable_from_file(cfile *f) {
  stable *t = create_stable();
  if (!t) return nullptr;
  char line[line_size];
  bool inside = false;
  while (wexo_fgets_sensitive(line, line_size - 1, f)) {
    if (skipped_line(line)) continue;
    if (!inside) {
      const char *p = find_key_start(line);
      if (!p) continue;
      add_key_at(t, p);  // the rest of the line is ignored
      inside = true;
      continue;
    }
    if (std::strchr(line, '}')) {
      inside = false;
      continue;
    }
    for (const char *p = std::strchr(line, '"'); p; p = std::strchr(p, '"')) {
      const char *s = p + 1;
      const char *e = std::strchr(s, '"');
      if (!e) e = s + std::strlen(s);  // an unclosed string ends with the line
      add_string(t, s, static_cast<size_t>(e - s));
      p = *e ? e + 1 : e;
    }
  }
  return t;
}

stable *wexo_load_stable(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return nullptr;
  stable *t = wexo_load_stable_from_file(f);
  wexo_fclose(f);
  return t;
}

stable *wexo_load_stable_config(const char *path) {
  cfile *f = wexo_fopen(path, "rb");
  if (!f) return nullptr;
  stable *t = create_stable();
  char line[line_size];
  while (t && wexo_fgets_sensitive(line, line_size - 1, f)) {
    if (skipped_line(line)) continue;
    const char *p = find_key_start(line);
    if (!p) continue;
    p = add_key_at(t, p);
    if (p[0] == ':' && p[1] == ':') {
      p += 2;
      while (*p == ':' || *p == ' ') p++;
      while (*p) {  // words split at spaces
        const char *e = p;
        while (*e && *e != ' ') e++;
        add_string(t, p, static_cast<size_t>(e - p));
        while (*e == ' ') e++;
        p = e;
      }
    } else {
      while (*p == ':' || *p == ' ') p++;
      if (*p) add_string(t, p, std::strlen(p));  // inner and trailing spaces kept
    }
  }
  wexo_fclose(f);
  return t;
}

void wexo_destroy_stable(stable *t) {
  if (!t) return;
  for (int32_t i = 0; i < t->num_keys; i++) wexo_free(t->keys[i]);
  for (int32_t i = 0; i < t->num_strings; i++) wexo_free(t->strings[i]);
  wexo_free(t->keys);
  wexo_free(t->strings);
  wexo_free(t->first_string);
  wexo_free(t);
  wexo_items_created--;
}

const char *wexo_sts(const stable *t, const char *key, int index) {
  int k = find_key(t, key);
  if (k < 0 || index < 0 || index >= strings_of(t, k)) return " ";
  return t->strings[t->first_string[k] + index];
}

int cdict_entries(const stable *t, const char *key) {
  int k = find_key(t, key);
  return k < 0 ? 0 : strings_of(t, k);
}
