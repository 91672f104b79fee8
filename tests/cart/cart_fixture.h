// What the cart tests share: a record's whole content as one byte string
// (to compare records read different ways), text carts read from and
// written to memory, and the fixtures folder.
#pragma once
#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_cart_text.h"
#include "vorn5_memory.h"
#include "wexo_bitmap.h"
#include "wexo_stream.h"

namespace cart_fixture {

// Every field a cart file carries: cart memory as peek reads it, map rows
// 32-63 as stored, the code, the label, the change mask, the meta blocks
// and (unless left out) the version.
inline std::string content(const vorn5_cart *c, bool with_version = true) {
  std::string s;
  for (int a = 0; a < VORN5_CART_IMAGE_BYTES; a++) s += char(vorn5_peek(nullptr, c, a));
  for (int y = 32; y < 64; y++) s.append(reinterpret_cast<const char *>(c->map_bitmap->rows[y]), 128);
  s += "|code:" + std::string(c->code) + "|label:";
  if (c->label)
    for (int y = 0; y < 128; y++) s.append(reinterpret_cast<const char *>(c->label->rows[y]), 128);
  s += "|mask:" + std::string(reinterpret_cast<const char *>(c->change_mask), sizeof c->change_mask);
  for (int i = 0; i < c->meta_count; i++)
    s += "|meta:" + std::string(reinterpret_cast<const char *>(c->meta_blocks[i]->data), size_t(c->meta_blocks[i]->length));
  if (with_version) s += "|version:" + std::to_string(c->version);
  return s;
}

// A text cart read from bytes in memory (null when refused).
inline vorn5_cart *read_text(const std::string &text) {
  std::string copy = text;
  cfile *f = wexo_fopen_memory(copy.empty() ? nullptr : &copy[0], int32_t(copy.size()));
  vorn5_cart *c = wexo_load_vorn5_cart_from_file(f, 0);
  wexo_fclose(f);
  return c;
}

// The text form of a record.
inline std::string write_text(const vorn5_cart *c) {
  cbuffer *b = wexo_create_buffer(1024);
  wexo_save_vorn5_cart_to_file(c, b, 0);
  std::string s(reinterpret_cast<const char *>(b->data), size_t(b->length));
  wexo_destroy_buffer(b);
  return s;
}

inline std::string fixture_path(const char *name) { return std::string(VORN5_CART_FIXTURES) + "/" + name; }

}  // namespace cart_fixture
