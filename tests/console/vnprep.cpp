// The preprocessor's test driver:
//   vnprep [--tokens] FILE
// loads the API words, then prints the preprocessed text of FILE (its
// bytes up to the first zero byte) and exits 0, or prints "program too
// large" to standard error and exits 1 when the rewrite is refused. With
// --tokens it prints the token count and a newline instead. A file that
// cannot be read: "vnprep: cannot read FILE", exit status 2.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "test_util.h"
#include "vorn5_api_words.h"
#include "vorn5_preprocess.h"
#include "vorn5_tokenizer.h"

namespace {

// The room of the preprocessor's output in the cart runtime.
constexpr size_t kOutputRoom = 0x40000;


}  // namespace

int main(int argc, char **argv) {
  bool tokens = false;
  const char *path = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--tokens") == 0)
      tokens = true;
    else if (path == nullptr)
      path = argv[i];
    else
      path = "";  // more than one file
  }
  if (path == nullptr || *path == '\0') {
    std::fprintf(stderr, "usage: vnprep [--tokens] FILE\n");
    return 2;
  }
  std::string text;
  if (!test_util::read_file(path, &text)) {
    std::fprintf(stderr, "vnprep: cannot read %s\n", path);
    return 2;
  }
  vorn5_add_all_api_words();
  if (tokens) {
    std::printf("%d\n", count_tokens(text.c_str()));
    return 0;
  }
  std::unique_ptr<char[]> out(new char[kOutputRoom]);
  if (vorn5_preprocess(text.c_str(), out.get(), kOutputRoom) != 0) {
    std::fprintf(stderr, "program too large\n");
    return 1;
  }
  std::fwrite(out.get(), 1, std::strlen(out.get()), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
