/*
 * Checks how text becomes a string table in two forms: a key and its value on one line, or a key
 * followed by quoted strings up to a closing brace. Each parsing case goes through a temporary
 * file and a loader, and dump flattens the result so that one comparison covers keys, strings and
 * their order. The lookup test also follows wexo_items_created, which must return to its starting
 * value once the tables are destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"
#include "wexo.h"

namespace {

// Writes text to a file in a fresh folder and keeps the folder for the test.
struct TableFile {
  // Must stay declared before path, because members are initialised in this order and path is
  // built from dir.
  test_util::TempDir dir;
  std::string path;
  explicit TableFile(const std::string &text) : path(dir / "table.txt") { test_util::write_file(path, text); }
};

// The table as it is laid out: "key:<s1><s2>;" per key, in order.
std::string dump(const stable *t) {
  std::string out;
  for (int k = 0; k < t->num_keys; k++) {
    out += t->keys[k];
    out += ":";
    // A key's strings end where the next key's begin, and the last key's run to num_strings. A key
    // without strings has an empty range and prints as "likes:;".
    int end = k + 1 < t->num_keys ? t->first_string[k + 1] : t->num_strings;
    for (int i = t->first_string[k]; i < end; i++) out += "<" + std::string(t->strings[i]) + ">";
    out += ";";
  }
  return out;
}

TEST(StringTable, BothForms) {
  // With "::" joined to the key the value is split at spaces; with a space before it, the value
  // stays one string. Repeated keys merge only when adjacent, so k, k, j, k gives three entries.
  const bool kv = true, brace = false;
  const struct {
    bool key_value;
    const char *text, *want;
  } cases[] = {
      {kv, "title My Cart \n", "title:<My Cart >;"},
      {kv, "tags:: a b c\n", "tags:<a><b><c>;"},
      {kv, "tags :: a b c\n", "tags:<a b c>;"},
      {kv, "tags::  a   b \n", "tags:<a><b>;"},
      {kv, "author: zep\r\nlikes\n// note\n\nx_1 :: 5\n", "author:<zep>;likes:;x_1:<5>;"},
      {kv, "  // indented comment\n/ slash\n", ""},
      {kv, "k one\nk two\nj three\nk four\n", "k:<one><two>;j:<three>;k:<four>;"},
      {kv, "#hash key\n", "hash:<key>;"},
      {brace, "names\n{\n  \"ann\" \"bob\"\n}\n", "names:<ann><bob>;"},
      {brace, "a {\n\"x\"\n\"y\" junk \"z\n} \"ignored\"\nb\n\"w\"\n", "a:<x><y><z>;b:<w>;"},
      {brace, "// top comment\n  key_2 // trailing\n\"v\"\n}\n", "key_2:<v>;"},
      {brace, "  /x key\n", ""},
      {brace, "k\n\"1\"\n}\nk\n\"2\"\n}\n", "k:<1><2>;"},
      {brace, "k\n// \"not a string\"\n\n\"\"\n}\n", "k:<>;"},
  };
  for (const auto &c : cases) {
    TableFile file(c.text);
    stable *t = c.key_value ? wexo_load_stable_config(file.path.c_str()) : wexo_load_stable(file.path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(dump(t), c.want) << c.text;
    wexo_destroy_stable(t);
  }
}

TEST(StringTable, LookupsAndLifetime) {
  int live = wexo_items_created;
  EXPECT_EQ(wexo_load_stable("/nonexistent/folder/table.txt"), nullptr);
  EXPECT_EQ(wexo_load_stable_config("/nonexistent/folder/table.txt"), nullptr);
  EXPECT_EQ(wexo_items_created, live);

  std::string text = "title My Cart \nTitle other\ntitle again\n";
  cfile *f = wexo_fopen_memory(&text[0], static_cast<int32_t>(text.size()));
  stable *t = wexo_load_stable_from_file(f);  // brace form: no quotes, keys only
  wexo_fclose(f);
  // No brace closes the first key, so the two later lines count as its body and add no keys.
  EXPECT_EQ(dump(t), "title:;");
  wexo_destroy_stable(t);

  TableFile lookup(text);
  t = wexo_load_stable_config(lookup.path.c_str());
  EXPECT_EQ(wexo_items_created, live + 1);
  EXPECT_STREQ(wexo_sts(t, "title", 0), "My Cart ");
  // A failed lookup gives a single space, not null or an empty string.
  EXPECT_STREQ(wexo_sts(t, "title", 1), " ");
  EXPECT_STREQ(wexo_sts(t, "title", -1), " ");
  EXPECT_STREQ(wexo_sts(t, "Title", 0), "other");  // keys are case-sensitive
  EXPECT_EQ(cdict_entries(t, "title"), 1);  // the first of two title keys
  EXPECT_STREQ(wexo_sts(t, "missing", 0), " ");
  EXPECT_STREQ(wexo_sts(nullptr, "title", 0), " ");
  EXPECT_EQ(cdict_entries(t, "missing"), 0);
  wexo_destroy_stable(t);
  EXPECT_EQ(wexo_items_created, live);

  // Many keys and strings: the arrays grow and every string stays in place.
  std::string big;
  for (int i = 0; i < 300; i++) big += "k" + std::to_string(i) + ":: a" + std::to_string(i) + " b\n";
  TableFile many(big);
  t = wexo_load_stable_config(many.path.c_str());
  ASSERT_EQ(t->num_keys, 300);
  EXPECT_EQ(t->num_strings, 600);
  EXPECT_STREQ(wexo_sts(t, "k299", 0), "a299");
  EXPECT_STREQ(wexo_sts(t, "k17", 1), "b");
  wexo_destroy_stable(t);
}

}  // namespace
