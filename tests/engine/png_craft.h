// Hand-made PNG files for the image tests: any header, any scanlines,
// independent of the engine's encoder.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

namespace png_craft {

inline void put_be32(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; i--) s += char(v >> (8 * i));
}

inline std::string chunk(const char *type, const std::string &body) {
  std::string s;
  put_be32(s, uint32_t(body.size()));
  std::string typed = std::string(type, 4) + body;
  s += typed;
  put_be32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
  return s;
}

inline std::string ihdr(uint32_t w, uint32_t h, int depth, int colour, int interlace = 0) {
  std::string b;
  put_be32(b, w);
  put_be32(b, h);
  b += char(depth);
  b += char(colour);
  b += char(0);
  b += char(0);
  b += char(interlace);
  return chunk("IHDR", b);
}

inline std::string deflate(const std::string &raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef *>(&out[0]), &n, reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()));
  out.resize(n);
  return out;
}

// A PNG of the given header whose image data is the given filtered
// scanlines (each row a filter byte and its samples).
inline std::string png(uint32_t w, uint32_t h, int depth, int colour, const std::string &scanlines) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + ihdr(w, h, depth, colour) + chunk("IDAT", deflate(scanlines)) +
         chunk("IEND", "");
}

}  // namespace png_craft
