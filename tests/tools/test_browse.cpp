// Cart browser data in process: the cache paths and the id rule, item
// insertion and removal, the folder sort order, the string rules and the
// label colour map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine_setup.h"
#include "vorn5_browse.h"
#include "vorn5_forum_cache.h"
#include "wexo.h"

namespace {

// An id of digits goes to the folder of its number divided by 10000: 123456 lands in forum/12 and
// 7 in forum/0. Twenty digits are too big for that and are filed by name in forum/carts, like the
// ids with letters. An id holding '.', '/', a backslash or a space, or no characters, gives an
// empty path.
TEST(ForumCache, PathsOfListingIds) {
  struct {
    const char *id;
    const char *cart, *nfo;
  } cases[] = {
      {"123456", "forum/12/123456.vn.png", "forum/12/temp-123456.nfo"},
      {"7", "forum/0/7.vn.png", "forum/0/temp-7.nfo"},
      {"abc-2", "forum/carts/abc-2.vn.png", "forum/carts/temp-abc-2.nfo"},
      {"A_b-9", "forum/carts/A_b-9.vn.png", "forum/carts/temp-A_b-9.nfo"},
      {"99999999999999999999", "forum/carts/99999999999999999999.vn.png",
       "forum/carts/temp-99999999999999999999.nfo"},
      {"../x", "", ""},  {"a/b", "", ""}, {"a b", "", ""}, {"", "", ""}, {"x.y", "", ""},
      {"a\\b", "", ""},  {"-..", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(std::string(get_forum_cart_filename(c.id)), c.cart) << c.id;
    EXPECT_EQ(std::string(get_forum_cart_filename_nfo(c.id)), c.nfo) << c.id;
  }
  EXPECT_EQ(std::string(get_forum_cart_filename(nullptr)), "");
  EXPECT_EQ(std::string(get_forum_cart_filename_legacy(42, 0)), "forum/0/42.vn.png");
  // 420000 / 10000 = 42; the second argument picks the info file instead of the cart.
  EXPECT_EQ(std::string(get_forum_cart_filename_legacy(420000, 1)), "forum/42/temp-420000.nfo");
  // The characters are allowed here, so it is the length alone that must give the empty path.
  EXPECT_EQ(std::string(get_forum_cart_filename(std::string(2000, 'a').c_str())), "");
}

class BrowseList : public ::testing::Test {
 protected:
  // The list needs both its buffer and items_data pointing into that buffer before an item can be
  // added.
  void SetUp() override {
    list.items = wexo_create_buffer(int32_t(sizeof(browse_item)));
    list.items_data = reinterpret_cast<browse_item *>(list.items->data);
    list.name = "new";
  }
  // The items live in the buffer, so the list is cleared before the buffer is destroyed.
  void TearDown() override {
    clear_browse_list(&list);
    wexo_destroy_buffer(list.items);
  }
  browse_item *cart(const char *zid, const char *file, int kind = BROWSE_KIND_CART) {
    browse_item *it = add_browse_item(&list, 0);
    std::snprintf(it->zid, sizeof it->zid, "%s", zid);
    std::snprintf(it->file, sizeof it->file, "%s", file);
    it->kind = kind;
    return it;
  }
  browse_list_record list{};
};

// The header takes index 0, "front" goes in at 1, z0 to z39 shift to 2 to 41 and the local cart
// ends at 42, 43 items in all.
TEST_F(BrowseList, InsertFindAndOutOfRange) {
  cart("", "", BROWSE_KIND_UPDATE);
  for (int i = 0; i < 40; i++) cart(("z" + std::to_string(i)).c_str(), "");
  cart("", "local.vn");
  browse_item *front = add_browse_item(&list, 1);
  std::snprintf(front->zid, sizeof front->zid, "front");
  EXPECT_EQ(list.count, 43);
  EXPECT_EQ(find_item_index(&list, "front", nullptr), 1) << "before the first cart, behind the header";
  EXPECT_EQ(find_item_index(&list, "z39", nullptr), 41);
  EXPECT_EQ(find_item_index(&list, "", "local.vn"), 42);
  EXPECT_EQ(find_item_index(&list, "nope", "nope.vn"), -1);
  // The header has an empty zid and an empty file, yet two empty keys must not match it.
  EXPECT_EQ(find_item_index(&list, "", ""), -1);
  // Index 43 equals the count, one past the last item. The lookup answers with the shared dummy
  // item rather than null, so a caller can read its fields.
  browse_item *d = get_browse_item(&list, 43);
  EXPECT_EQ(d, &dummy_browse_item);
  EXPECT_EQ(d->zid[0], 0);
  EXPECT_EQ(get_browse_item(&list, -1), &dummy_browse_item);
  EXPECT_EQ(get_browse_item(nullptr, 0), &dummy_browse_item);
}

// Expected order: adir (4), zdir (1), B (5), a (2), then the two "b" with the later one (3) before
// the earlier (0). Titles compare by byte, so "B" (66) precedes "a" (97).
TEST_F(BrowseList, SortIsFoldersThenTitlesLaterFirst) {
  const struct {
    const char *title;
    int kind;
  } in[] = {{"b", 1}, {"zdir", 2}, {"a", 1}, {"b", 1}, {"adir", 2}, {"B", 1}};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) {
    // The file field holds the item's starting index, which makes the sorted order readable as
    // digits.
    browse_item *it = cart("", std::to_string(i).c_str(), in[i].kind);
    std::snprintf(it->title, sizeof it->title, "%s", in[i].title);
  }
  std::string order;
  // Indices are sorted instead of items because the comparison takes each item's position to
  // settle equal titles.
  std::vector<int> idx = {0, 1, 2, 3, 4, 5};
  std::sort(idx.begin(), idx.end(),
            [&](int a, int b) { return compare_alphabetical(list.items_data[a], a, list.items_data[b], b); });
  for (int i : idx) order += list.items_data[i].file;
  EXPECT_EQ(order, "415230");
}

TEST(BrowseStrings, Rules) {
  // The byte e9, 1b and 07 each become a space, '|' becomes '_', capitals go small and the spaces
  // at the end are dropped.
  char t[128] = "Caf\xe9 |Bar\x1b\x07 x  ";
  sanitise_title_string(t);
  EXPECT_STREQ(t, "caf  _bar   x");
  // Dot, space and dash all turn into '_', and what remains is the first 16 characters.
  char a[128] = "J. Random-Hacker The Third  ";
  sanitise_author_string(a);
  EXPECT_STREQ(a, "j__random_hacker");
  EXPECT_STREQ(strip_zid_version("abc-12"), "abc");
  EXPECT_STREQ(strip_zid_version("plain"), "plain");
  browse_item it{};
  // A lone "0", with or without spaces after it, stands for no id and must come out empty.
  std::snprintf(it.zid, sizeof it.zid, "0");
  std::snprintf(it.mid, sizeof it.mid, "0   ");
  std::snprintf(it.file, sizeof it.file, "a.vn.png  ");
  sanitise_browse_item(&it);
  EXPECT_STREQ(it.zid, "");
  EXPECT_STREQ(it.mid, "");
  it.kind = BROWSE_KIND_CART;
  EXPECT_EQ(get_icon_for_item(&it), BROWSE_ICON_PNG_CART);
  get_title_from_filename(&it, "games/x.vn.png");
  EXPECT_STREQ(it.title, "x");
  get_title_from_filename(&it, "games/other.vn");
  EXPECT_STREQ(it.title, "x") << "an item with a title keeps it";
  uint32_t px[128];
  // The text sits in the low byte of each pixel: 'a', 'b', 'c', then a zero that ends it. The
  // upper three bytes must not matter.
  for (int i = 0; i < 128; i++) px[i] = 0x11223300u + uint32_t(i < 3 ? 'a' + i : 0);
  char out[1024];
  get_string_from_rgb(px, out);
  EXPECT_STREQ(out, "abc");
}

// A label of one colour with one extended pixel; the palette it gets.
std::string label_pal(int colour, std::initializer_list<int> extended) {
  browse_item it{};
  it.label = wexo_create_bitmap(128, 128, 8);
  std::memset(it.label->pixels, colour, 128 * 128);
  int x = 0;
  for (int c : extended) it.label->pixels[x++] = uint8_t(c);
  extract_label_palette(&it);
  char hex[40] = {};
  // Each call writes two digits and a zero byte, which the next call overwrites; 16 entries need
  // 33 of the 40 bytes.
  for (int k = 0; k < 16; k++) std::snprintf(hex + 2 * k, 3, "%02x", it.label_pal[k]);
  wexo_destroy_bitmap(it.label);
  return hex;
}

TEST(BrowseLabels, ColourMap) {
  // 130 is hex 82. It takes the lowest entry whose colour the label does not use, here 2, while
  // entries 0 and 1 are passed over.
  EXPECT_EQ(label_pal(5, {130}), "000182030405060708090a0b0c0d0e0f");
  // The label itself uses colour 2, so the extended colour moves on to entry 3.
  EXPECT_EQ(label_pal(2, {130}), "000102820405060708090a0b0c0d0e0f");
  EXPECT_EQ(label_pal(0, {128, 129, 134, 135}), "000180818687060708090a0b0c0d0e0f")
      << "0, 1, 6 and 7 are never given away, even unused";
  EXPECT_EQ(label_pal(3, {}), "000102030405060708090a0b0c0d0e0f");
  // Sixteen extended colours compete for eleven entries: 0, 1, 6 and 7 are kept and 4 is in use.
  const std::string all =
      label_pal(4, {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143});
  EXPECT_EQ(all.substr(0, 4), "0001") << "more extended colours than free slots: 0 and 1 stay";
  // Two digits an entry, so characters 12 to 15 are entries 6 and 7.
  EXPECT_EQ(all.substr(12, 4), "0607");
  // A palette already set is left alone.
  browse_item it{};
  it.label = wexo_create_bitmap(128, 128, 8);
  it.label->pixels[0] = 130;
  // One entry that is not zero marks the palette as set; otherwise pixel 130 would have claimed
  // entry 2.
  it.label_pal[1] = 9;
  extract_label_palette(&it);
  EXPECT_EQ(it.label_pal[2], 0);
  wexo_destroy_bitmap(it.label);
}

}  // namespace
