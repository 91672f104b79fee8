// Test driver of the glyph conversion: writes the converted bytes of a file
// to standard output.
//   glyphconv to-utf8 [-italic] FILE   console text to UTF-8 (-italic: the
//                                      letters A-Z as their italic forms)
//   glyphconv to-console FILE          UTF-8 to console text
// Exit 0; 1 when FILE cannot be read ("glyphconv: cannot read FILE"); 2 for
// a wrong command line. Like the engine's conversions, the text ends at its
// first zero byte.
#include <cstdio>
#include <cstring>

#include "wexo.h"

int main(int argc, char **argv) {
  const char *usage = "usage: glyphconv to-utf8 [-italic] FILE | glyphconv to-console FILE\n";
  bool to_utf8 = false, italic = false;
  const char *path = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "to-console") == 0) {
    path = argv[2];
  } else if (argc == 3 && std::strcmp(argv[1], "to-utf8") == 0) {
    to_utf8 = true;
    path = argv[2];
  } else if (argc == 4 && std::strcmp(argv[1], "to-utf8") == 0 && std::strcmp(argv[2], "-italic") == 0) {
    to_utf8 = italic = true;
    path = argv[3];
  } else {
    std::fputs(usage, stderr);
    return 2;
  }
  cbuffer *in = wexo_load_file(path);
  if (!in) {
    std::fprintf(stderr, "glyphconv: cannot read %s\n", path);
    return 1;
  }
  const int64_t room = (to_utf8 ? 7 * int64_t(in->length) : int64_t(in->length)) + 1;
  char *out = static_cast<char *>(wexo_calloc(size_t(room)));
  if (!out) {
    std::fprintf(stderr, "glyphconv: %s is too large\n", path);
    wexo_fclose(in);
    return 1;
  }
  const char *text = reinterpret_cast<const char *>(in->data);
  const int32_t n = to_utf8 ? wexo_glyphs_to_utf8(text, in->length, out, int32_t(room), italic ? 0 : 1)
                            : wexo_utf8_to_glyphs(text, in->length, out, int32_t(room));
  const bool ok = std::fwrite(out, 1, size_t(n), stdout) == size_t(n) && std::fflush(stdout) == 0;
  wexo_free(out);
  wexo_fclose(in);
  return ok ? 0 : 1;
}
