// The source preprocessor: rewrites the console's shorthand into plain
// script text before a cart is compiled: "!=" becomes "~=", compound
// assignments ("a += b") become plain ones ("a = a + (b )"), "?" prints,
// one-line if and while statements get their `then`/`do` and `end`, and
// comments ("--", "--[[ ]]", "//") are dropped.
//
// Invariants:
//  - Line numbers are kept: every line of the output holds the newlines of
//    the source line it came from (those of comments are written at the
//    end of the line), so the output has exactly the source's newlines.
//  - Nothing inside a string literal is rewritten.
//  - Nothing is ever written past a buffer: a line that would grow past
//    VORN5_PREP_LINE_SIZE bytes, or an output that would pass the room the
//    caller gives, makes the whole call fail; nothing is cut silently.
#pragma once
#include <cstddef>

// The room of one line while it is rewritten (its terminating zero
// included).
constexpr size_t VORN5_PREP_LINE_SIZE = 0x20000;
// A longer run of tokens without a newline is processed in pieces of this
// many tokens, each as its own line.
constexpr int VORN5_PREP_LINE_TOKENS = 16384;
// At most this many lines are processed; a text with more is refused.
constexpr int VORN5_PREP_MAX_LINES = 65536;

// Rewrites the NUL-terminated source into dest, which has room bytes (the
// terminating zero included). 0 on success; 1 when the rewrite does not
// fit (dest then holds an empty text). The caller reports a refusal
// ("program too large") and compiles nothing.
int vorn5_preprocess(const char *source, char *dest, size_t room);

// The first occurrence of pattern in text whose mask bytes (an array
// parallel to text) are all zero, or null.
const char *pstrstr(const char *text, const char *pattern, const char *mask);

// Tests and fuzzing: when non-zero, every incremental update of a line of
// at most that many characters (its tokens, string mask and pattern
// occurrences) is compared with a whole recomputation, and a difference
// aborts the program.
extern int vorn5_prep_selfcheck;
