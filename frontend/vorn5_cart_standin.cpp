// STAND-IN, to be removed with the cart storage's text cart reader and
// working cart load (see the header).
#include "vorn5_cart_standin.h"

#include <cstring>
#include <string>

#include "vorn5_cart.h"
#include "vorn5_code_tabs.h"
#include "vorn5_machine.h"
#include "wexo_file.h"
#include "wexo_glyphs.h"
#include "wexo_stream.h"

namespace {

constexpr size_t code_limit = 65535;

// A section marker: "__" letters or '_' "__" on a line of its own.
bool is_marker(const std::string &line) {
  if (line.size() < 5 || line.compare(0, 2, "__") != 0 || line.compare(line.size() - 2, 2, "__") != 0) return false;
  for (char c : line)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

// The bytes from the stream's position to its end (at most 16 MiB).
bool read_rest(cfile *f, std::string *out) {
  const int64_t left = wexo_stream_bytes_left(f);
  if (left < 0 || left > (16 << 20)) return false;
  out->resize(size_t(left));
  if (left > 0 && wexo_fread(&(*out)[0], 1, size_t(left), f) != size_t(left)) return false;
  return true;
}

}  // namespace

vorn5_cart *standin_load_text_cart(cfile *f) {
  std::string text;
  if (!f || !read_rest(f, &text)) return nullptr;
  size_t pos = 0;
  auto next_line = [&](std::string *line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(pos, end - pos);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    pos = end + 1;
    return true;
  };
  std::string line;
  if (!next_line(&line) || line.find("vorn-5 cartridge") == std::string::npos) return nullptr;
  std::string code;
  bool in_code = false, first = true;
  while (next_line(&line)) {
    if (is_marker(line)) {
      in_code = line == "__lua__";
      continue;
    }
    if (!in_code) continue;
    if (!first) code += '\n';
    code += line;
    first = false;
  }
  vorn5_cart *cart = wexo_create_vorn5_cart();
  if (!cart) return nullptr;
  if (!convert_escaped_to_glyphs(code.c_str(), cart->code, VORN5_CODE_BLOCK) || std::strlen(cart->code) > code_limit) {
    pstate.cart_state.text_cart_error = 2;
    wexo_destroy_vorn5_cart(cart);
    return nullptr;
  }
  return cart;
}

int standin_load_working_cart(const char *path) {
  if (!path || !path[0]) return 1;
  vorn5_cart *cart = nullptr;
  for (const char *suffix : {"", ".vn"}) {
    const std::string name = std::string(path) + suffix;
    cfile *f = wexo_fopen(name.c_str(), "rb");
    if (!f) continue;
    cart = standin_load_text_cart(f);
    wexo_fclose(f);
    if (cart) {
      std::strncpy(pstate.cart_state.cart_file, name.c_str(), sizeof pstate.cart_state.cart_file - 1);
      break;
    }
  }
  if (!cart) return 1;
  wexo_destroy_vorn5_cart(pitem->cart);
  pitem->cart = cart;
  split_code_to_tabs();
  return 0;
}
