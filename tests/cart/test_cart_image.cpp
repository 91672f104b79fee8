// The 32 KiB cart image both ways, its code area and the identity hash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "vorn5_cart_image.h"
#include "vorn5_code_codec.h"
#include "wexo_string.h"

namespace {

struct CartImage : MachineTest {
  vorn5_cart *c = nullptr;
  void SetUp() override {
    MachineTest::SetUp();
    pstate.exec_mode = 1;  // messages on standard output
    c = wexo_create_vorn5_cart();
  }
  void TearDown() override {
    wexo_destroy_vorn5_cart(c);
    MachineTest::TearDown();
  }
  std::vector<uint8_t> image(int *result = nullptr, int flatten = 0) const {
    std::vector<uint8_t> img(VORN5_CART_32K_BYTES, 0xee);
    const int r = save_vorn5_cart_32k_ex(c, img.data(), flatten);
    if (result) *result = r;
    return img;
  }
  void set_code(const std::string &text) const {
    std::memset(c->code, 0, VORN5_CODE_BLOCK);
    std::memcpy(c->code, text.data(), text.size());
  }
  std::string hash() const {
    char out[41];
    hash_cart(c, out);
    return out;
  }
};

std::string incompressible(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += char(1 + rng() % 255);
  return s;
}

bool all_zero(const std::vector<uint8_t> &v, size_t from, size_t to) {
  for (size_t i = from; i < to; i++)
    if (v[i]) return false;
  return true;
}

TEST_F(CartImage, NewRecord) {
  int r = -1;
  const std::vector<uint8_t> img = image(&r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(last_save_vorn5_cart_32k_ex_comp_len, 0);
  for (int p = 0; p < 64; p++)
    for (int ch = 0; ch < 4; ch++) ASSERT_EQ(img[size_t(0x3100 + 4 * p + ch)], 0x41 + ch);
  for (int n = 0; n < 64; n++) ASSERT_EQ(img[size_t(0x3200 + 68 * n + 65)], n == 0 ? 1 : 16);
  EXPECT_TRUE(all_zero(img, VORN5_CODE_AREA, VORN5_CART_32K_BYTES));
}

TEST_F(CartImage, MemoryAndCodeRoundTrip) {
  std::mt19937 rng(7);
  std::vector<uint8_t> img(VORN5_CART_32K_BYTES, 0);
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) img[size_t(a)] = uint8_t(rng());
  std::string lua;
  for (int i = 0; i < 300; i++) lua += "x" + std::to_string(i % 17) + "=spr(" + std::to_string(i) + ")\n";
  std::vector<uint8_t> packed(2 * lua.size() + 64);
  const int n = compress_mini(lua.data(), packed.data(), int(lua.size()));
  ASSERT_GT(n, 8);
  ASSERT_LT(n, int(lua.size()));
  std::memcpy(img.data() + VORN5_CODE_AREA, packed.data(), size_t(n));
  load_vorn5_cart_32k(c, img.data());
  EXPECT_EQ(std::string(c->code), lua);
  EXPECT_EQ(c->map_bitmap->pixels[0x1000], img[0x1000]);  // the shared rows reach the map too
  int r = -1;
  EXPECT_EQ(image(&r), img);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(last_save_vorn5_cart_32k_ex_comp_len, n);
}

TEST_F(CartImage, CodeArea) {
  // The largest incompressible text fills the area and reads back whole.
  const std::string fits = incompressible(VORN5_CODE_AREA_BYTES, 1);
  set_code(fits);
  int r = -1;
  std::vector<uint8_t> img = image(&r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(img.begin() + VORN5_CODE_AREA, img.end()), fits);
  vorn5_cart *back = wexo_create_vorn5_cart();
  load_vorn5_cart_32k(back, img.data());
  EXPECT_EQ(std::string(back->code), fits);
  // One more character does not fit: result 1, the area stays zero.
  set_code(incompressible(VORN5_CODE_AREA_BYTES + 1, 2));
  img = image(&r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(last_save_vorn5_cart_32k_ex_comp_len, VORN5_CODE_AREA_BYTES + 1);
  EXPECT_TRUE(all_zero(img, VORN5_CODE_AREA, VORN5_CART_32K_BYTES));
  // A text the encoder refuses (65,536 characters) does not fit either.
  set_code(std::string(65536, 'a'));
  img = image(&r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(last_save_vorn5_cart_32k_ex_comp_len, -1);
  // Empty code: the area stays zero and reads back empty; a zero byte
  // without the tag letters is raw, empty code.
  set_code("");
  img = image(&r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(all_zero(img, VORN5_CODE_AREA, VORN5_CART_32K_BYTES));
  std::strcpy(back->code, "old");
  load_vorn5_cart_32k(back, img.data());
  EXPECT_STREQ(back->code, "");
  img[VORN5_CODE_AREA + 1] = 't';
  img[VORN5_CODE_AREA + 2] = 'z';
  img[VORN5_CODE_AREA + 4] = 'x';
  load_vorn5_cart_32k(back, img.data());
  EXPECT_STREQ(back->code, "");
  wexo_destroy_vorn5_cart(back);
}

TEST_F(CartImage, Flattening) {
  set_code("a=1\n#include other.lua\n");
  int r = -1;
  ::testing::internal::CaptureStdout();
  const std::vector<uint8_t> img = image(&r, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can not #include\n");
  EXPECT_EQ(r, 2);
  EXPECT_EQ(img[0x3241], 1);  // the memory part is there
  EXPECT_TRUE(all_zero(img, VORN5_CODE_AREA, VORN5_CART_32K_BYTES));
  // Without flattening the line is just text.
  image(&r, 0);
  EXPECT_EQ(r, 0);
  set_code("print(1)\n");
  std::vector<uint8_t> flat(VORN5_CART_32K_BYTES), plain(VORN5_CART_32K_BYTES);
  EXPECT_EQ(save_vorn5_cart_32k_flattened(c, flat.data()), 0);
  EXPECT_EQ(save_vorn5_cart_32k(c, plain.data()), 0);
  EXPECT_EQ(flat, plain);
}

TEST_F(CartImage, IdentityHash) {
  char out[41];
  hash_cart(nullptr, out);
  EXPECT_EQ(std::string(out), std::string(40, '0'));
  EXPECT_EQ(hash(), "9a83d894d8923b662f6d97404f15d8e265395724");
  // The hash is the SHA-1 of the image whose code is the code's SHA-1 hex.
  set_code("print('hello')\n");
  char code_hash[41], want[41];
  wexo_sha1(c->code, std::strlen(c->code), code_hash);
  std::vector<uint8_t> img = image();
  std::memset(img.data() + VORN5_CODE_AREA, 0, VORN5_CODE_AREA_BYTES);
  std::memcpy(img.data() + VORN5_CODE_AREA, code_hash, 40);
  wexo_sha1(img.data(), img.size(), want);
  const std::string base = hash();
  EXPECT_EQ(base, want);
  EXPECT_STREQ(c->code, "print('hello')\n");  // the record's code is put back
  // Same memory and code give the same hash; one code character or one byte
  // of any area changes it.
  vorn5_cart *twin = wexo_create_vorn5_cart();
  std::strcpy(twin->code, c->code);
  char other[41];
  hash_cart(twin, other);
  EXPECT_EQ(base, other);
  wexo_destroy_vorn5_cart(twin);
  set_code("print('hellp')\n");
  EXPECT_NE(hash(), base);
  set_code("print('hello')\n");
  for (int a : {0x0000, 0x0fff, 0x1000, 0x2000, 0x3000, 0x3100, 0x3200, 0x42ff}) {
    const int old = vorn5_peek(nullptr, c, a);
    vorn5_poke(nullptr, c, a, old ^ 0x80);
    EXPECT_NE(hash(), base) << a;
    vorn5_poke(nullptr, c, a, old);
  }
  EXPECT_EQ(hash(), base);
}

TEST(CartRecordLife, CreateAndDestroyPairsKeepTheLiveCount) {
  const int live = wexo_items_created;
  for (int i = 0; i < 1000; i++) {
    vorn5_cart *c = wexo_create_vorn5_cart();
    ASSERT_NE(c, nullptr);
    wexo_destroy_vorn5_cart(c);
  }
  EXPECT_EQ(wexo_items_created, live);
}

}  // namespace
