// Number text: the formatter and the reader of 16.16 numbers. Both work on
// exact integers (the formatter) or the "C" locale (the decimal reader), so
// nothing depends on the process locale.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "vs_object.h"

namespace {

const uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000};

// round(mag * 10^digits / 65536), ties to the even neighbour: the same
// decimal rounding that printf applies to the exact binary value.
uint64_t scaled_decimals(uint64_t mag, int digits) {
  uint64_t v = mag * kPow10[digits];
  uint64_t q = v >> 16;
  uint64_t r = v & 0xffff;
  if (r > 0x8000 || (r == 0x8000 && (q & 1))) q++;
  return q;
}

// Writes "[-]int.frac" with `digits` fraction digits; returns the length.
int write_fixed(char *dst, bool neg, uint64_t mag, int digits) {
  uint64_t q = scaled_decimals(mag, digits);
  uint64_t ip = q / kPow10[digits];
  uint64_t fp = q % kPow10[digits];
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = char('0' + ip % 10);
    ip /= 10;
  } while (ip != 0);
  int len = 0;
  if (neg) dst[len++] = '-';
  while (n > 0) dst[len++] = tmp[--n];
  dst[len++] = '.';
  for (int i = digits - 1; i >= 0; i--) dst[len + i] = char('0' + fp % 10), fp /= 10;
  len += digits;
  dst[len] = '\0';
  return len;
}

bool radix_digit(int c, int radix, uint32_t *d) {
  if (radix == 2) {
    if (c != '0' && c != '1') return false;
    *d = uint32_t(c - '0');
    return true;
  }
  if (!vs_isxdigit(c)) return false;
  *d = uint32_t(luaO_hexavalue(c));
  return true;
}

// Hexadecimal (radix 16) or binary (radix 2) text with an optional fraction:
// [space][sign]0x digits [. digits]. The integer part keeps its low 16 bits;
// the fraction keeps its first 16 bits (4 hex or 16 binary digits).
bool read_radix(const char *p, const char *end, int radix, const char **endp, lua_Number *result) {
  const int bits_per_digit = radix == 16 ? 4 : 1;
  const int max_frac_digits = 16 / bits_per_digit;
  const char letter = radix == 16 ? 'x' : 'b';
  while (p < end && vs_isspace(static_cast<unsigned char>(*p))) p++;
  bool neg = false;
  if (p < end && (*p == '-' || *p == '+')) neg = (*p++ == '-');
  if (p >= end || *p != '0') return false;
  p++;
  if (p >= end || vs_tolower(static_cast<unsigned char>(*p)) != letter) return false;
  p++;
  uint32_t whole = 0, frac = 0, d;
  bool any = false;
  for (; p < end && radix_digit(static_cast<unsigned char>(*p), radix, &d); p++) {
    whole = whole * uint32_t(radix) + d;
    any = true;
  }
  if (p < end && *p == '.') {
    p++;
    int count = 0;
    for (; p < end && radix_digit(static_cast<unsigned char>(*p), radix, &d); p++, count++) {
      if (count < max_frac_digits) frac = frac * uint32_t(radix) + d;
      any = true;
    }
    if (count < max_frac_digits) frac <<= bits_per_digit * (max_frac_digits - count);
  }
  if (!any) return false;
  if (p < end && (*p == 'p' || *p == 'P')) return false;  // no exponents
  uint32_t raw = (whole << 16) + frac;
  if (neg) raw = 0u - raw;
  *result = fx_wrap(raw);
  *endp = p;
  return true;
}

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

// Decimal text through strtod in the "C" locale: the low 32 bits of the
// value x 65536 truncated toward zero; 0 when that is out of 64-bit range.
bool read_decimal(const char *s, size_t len, const char **endp, lua_Number *result) {
  // strtod needs a terminating zero, which s need not have.
  char small[128];
  char *buf = len < sizeof small ? small : static_cast<char *>(std::malloc(len + 1));
  if (buf == nullptr) return false;
  std::memcpy(buf, s, len);
  buf[len] = '\0';
  char *e;
  double d = strtod_l(buf, &e, c_locale());
  size_t used = size_t(e - buf);
  if (buf != small) std::free(buf);
  if (used == 0) return false;
  double prod = d * 65536.0;
  uint32_t raw = 0;
  if (std::fabs(prod) < 9223372036854775808.0) raw = uint32_t(uint64_t(int64_t(prod)));
  *result = fx_wrap(raw);
  *endp = s + used;
  return true;
}

}  // namespace

int vorn5_fixed_to_string(char *dst, int32_t raw) {
  bool neg = raw < 0;
  uint64_t mag = neg ? uint64_t(0u - uint32_t(raw)) : uint64_t(uint32_t(raw));
  // Five decimals first: when the first four are 9999 or 0000 the number
  // prints with three (and so as a whole number), otherwise with four.
  uint64_t first4 = (scaled_decimals(mag, 5) % 100000) / 10;
  int len = write_fixed(dst, neg, mag, (first4 == 9999 || first4 == 0) ? 3 : 4);
  while (len > 1 && dst[len - 1] == '0') len--;
  if (dst[len - 1] == '.') len--;
  dst[len] = '\0';
  return len;
}

int luaO_str2d(const char *s, size_t len, lua_Number *result) {
  const char *end = s + len;
  const char *e = nullptr;
  // Any n rejects the text (nan, inf and every word with an n).
  if (std::memchr(s, 'n', len) || std::memchr(s, 'N', len)) return 0;
  bool ok;
  if (std::memchr(s, 'x', len) || std::memchr(s, 'X', len))
    ok = read_radix(s, end, 16, &e, result);
  else if (std::memchr(s, 'b', len) || std::memchr(s, 'B', len))
    ok = read_radix(s, end, 2, &e, result);
  else
    ok = read_decimal(s, len, &e, result);
  if (!ok) return 0;
  while (e < end && vs_isspace(static_cast<unsigned char>(*e))) e++;
  return e == end;
}
