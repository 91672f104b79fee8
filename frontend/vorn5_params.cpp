// The exporter's argument parser (see vorn5_params.h).
#include "vorn5_params.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn5_report.h"

vorn5_param_list param_list0;

namespace {

bool param_is_switch(char letter) { return std::strchr("fjltw", letter) != nullptr; }

// The piece read as a decimal integer, saturated to 32 bits; 0 when it does
// not begin with a number.
int32_t param_value(const std::string &piece) {
  const long long v = std::strtoll(piece.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Needs size to be at least 1, since size - 1 would wrap for 0. Longer text is cut, so 200
// characters copied into the 128-byte p_text leave 127 and the zero.
void param_copy(char *out, size_t size, const std::string &text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

vorn5_param_list *extract_parameters(const char *text) {
  vorn5_param_list &p = param_list0;
  std::memset(&p, 0, sizeof p);
  // Zero is a value an option can be given, so -1 has to mark the absent ones after the memset.
  for (int32_t &v : p.letter) v = -1;
  const std::string line = text ? text : "";
  char pending = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',')) i++;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != ',') i++;
    // Separators at the end of the line leave an empty piece; stopping here also guarantees
    // piece[0] below.
    if (i == start) break;
    const std::string piece = line.substr(start, i - start);
    // A waiting option is served before the '-' test, so "-s -2" stores -2 instead of reading a
    // second option. With no piece left, its letter stays at -1.
    if (pending) {
      p.letter[uint8_t(pending)] = param_value(piece);
      if (pending == 'e') param_copy(p.e_text, sizeof p.e_text, piece);
      if (pending == 'p') param_copy(p.p_text, sizeof p.p_text, piece);
      pending = 0;
    } else if (piece[0] == '-') {
      const char letter = piece.size() > 1 ? piece[1] : '\0';
      if (letter < 'a' || letter > 'z') {
        vorn_print("bad argument");
        return nullptr;
      }
      if (param_is_switch(letter))
        p.letter[uint8_t(letter)] = 1;
      else
        pending = letter;
    } else if (p.count < VORN5_PARAM_NAMES) {
      param_copy(p.names[p.count++], VORN5_PARAM_NAME_BYTES, piece);
    }
  }
  return &p;
}
