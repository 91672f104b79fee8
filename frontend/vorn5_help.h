// The console's built-in manual: the help text of a topic (a keyword or
// operator of the script language, an API function, a command, or an
// overview of a group of them) and the summary of the commands, printed
// through the console's text output at the print cursor.
//
// Invariants:
// - The blocks are tested in table order and every block whose names hold
//   the topic prints (a name may select several blocks); names compare
//   exactly, letter case included.
// - No block prints more than 19 lines (the blank lines that make room for
//   a picture included), and no line is wider than the 32 columns of the
//   screen, so a topic and the blank line after it fit on one screen.
#pragma once

// Prints the topic's blocks and then one blank line, or "topic not found:"
// and the topic. A null topic takes the word under the cursor of the current
// code tab; then each block starts on a cleared screen at (0, 0), and an
// empty word (or one beginning with a line break) only shows "no help topic
// under cursor" in the message bar.
void print_help_topic(const char *topic);
// The command summary that help() prints without a topic (19 lines).
void print_help_summary();

// The table, for the checks of its texts.
struct vorn5_help_block {
  const char *names;  // blank-separated
  const char *text;   // tagged lines (vorn5_help.cpp)
};
extern const vorn5_help_block vorn5_help_blocks[];
extern const int vorn5_help_block_count;
// Lines a block prints (picture room included).
int vorn5_help_block_lines(const vorn5_help_block &block);
