#include "fuzz_glyphs.h"

#include <cstring>
#include <memory>
#include <string>

#include "wexo.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

void vorn5_fuzz_glyphs(const uint8_t *data, size_t size) {
  if (size > 1u << 16) return;
  const int32_t n = int32_t(size);

  // Any bytes, exactly as long as they are, through the UTF-8 direction, with
  // room to spare and with far too little.
  std::unique_ptr<char[]> exact(new char[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  std::unique_ptr<char[]> out(new char[size + 1]);
  check(wexo_utf8_to_glyphs(exact.get(), n, out.get(), n + 1) <= n);
  check(wexo_utf8_to_glyphs(exact.get(), n, out.get(), 1 + n / 3) <= n / 3);

  // The bytes as console text without zeros: out and back again.
  std::string console;
  for (size_t i = 0; i < size; i++)
    if (data[i]) console += char(data[i]);
  std::string want;
  for (char c : console)
    if (c != '\r') want += c;
  const int32_t len = int32_t(console.size());
  std::unique_ptr<char[]> utf8(new char[7 * console.size() + 1]);
  std::unique_ptr<char[]> back(new char[console.size() + 1]);
  for (int keep = 0; keep < 2; keep++) {
    const int32_t u = wexo_glyphs_to_utf8(console.c_str(), len, utf8.get(), 7 * len + 1, keep);
    check(u >= len && u <= 7 * len && utf8[size_t(u)] == 0);
    const int32_t b = wexo_utf8_to_glyphs(utf8.get(), u, back.get(), len + 1);
    check(b == int32_t(want.size()) && std::memcmp(back.get(), want.data(), want.size()) == 0);
  }
}

#ifdef VORN5_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn5_fuzz_glyphs(data, size);
  return 0;
}
#endif
