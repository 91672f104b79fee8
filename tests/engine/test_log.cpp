/*
 * Feeds short sequences of texts to the debug log and compares the lines that reach disk. A helper
 * points both global log files at temporary files, checks that they match, and strips the stamps,
 * so the table of cases lists only indentation and text. A last test logs with both file pointers
 * null.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_util.h"
#include "wexo.h"

namespace {

// Runs texts through the debug log into a temporary file and returns its
// lines, each checked for its stamp and returned without it.
std::vector<std::string> log_lines(const std::vector<std::string> &texts) {
  test_util::TempDir dir;
  std::string path = dir / "log.txt", path2 = dir / "user.log";
  wexo_state.log_file = std::fopen(path.c_str(), "w");
  wexo_state.log_file2 = std::fopen(path2.c_str(), "w");
  print_debug_timestamp = 1;
  wexo_debug_indentation = 0;
  for (const std::string &t : texts) wexo_debug(t.c_str());
  // Closing flushes the buffered text, so both files must be closed before they are read back; the
  // pointers are then cleared because they are global and would dangle.
  std::fclose(wexo_state.log_file);
  std::fclose(wexo_state.log_file2);
  wexo_state.log_file = wexo_state.log_file2 = nullptr;
  std::string text = test_util::read_file(path);
  EXPECT_EQ(text, test_util::read_file(path2)) << "both logs hold the same text";
  std::vector<std::string> lines;
  static const std::regex stamp("^\\[\\d{6}\\] ");
  for (const std::string &l : test_util::split_lines(text)) {
    EXPECT_TRUE(std::regex_search(l, stamp)) << l;
    // The stamp is nine characters: two brackets, six digits and a space.
    lines.push_back(l.size() >= 9 ? l.substr(9) : l);
  }
  return lines;
}

TEST(DebugLog, IndentationAndStamps) {
  struct Case {
    std::vector<std::string> texts;
    // A leading > indents after its own text, while < steps back before it and stops at zero.
    // Indentation is added per call, not per line, hence the three spaces in "piece   end".
    std::vector<std::string> lines;
  } cases[] = {
      {{">wexo_init\n", "platform\n", "<ok\n", "after\n"}, {"wexo_init", "  platform", "ok", "after"}},
      {{"<x\n", "y\n"}, {"x", "y"}},
      {{">a\n", ">b\n", "c\n", "<d\n", "<e\n"}, {"a", "  b", "    c", "  d", "e"}},
      {{"launch: [x] ", "result: 0\n"}, {"launch: [x] result: 0"}},
      {{">", "piece ", "end\n"}, {"  piece   end"}},
      {{"two\nlines\n"}, {"two", "lines"}},
      {{"\n\n** FATAL ERROR: boom\n\n"}, {"", "", "** FATAL ERROR: boom", ""}},
      {{std::string(901, 'x'), "next\n"}, {"[debug string too long!]", "next"}},
      {{std::string(899, 'y') + "\n"}, {std::string(899, 'y')}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.texts[0].substr(0, 20));
    EXPECT_EQ(log_lines(c.texts), c.lines);
  }
}

TEST(DebugLog, NoFilesNoWrites) {
  wexo_state.log_file = wexo_state.log_file2 = nullptr;
  wexo_debug("nowhere\n");
  wexo_debugf("%d\n", 1);
  SUCCEED();
}

}  // namespace
