// The console's messages: one line of text for the user, and the reports of
// syntax and runtime errors, which name lines as lines of the code tabs.
#pragma once
#include <cstddef>

struct lua_State;

constexpr int VORN5_SYNTAX_ERROR_SIZE = 1024;
extern char syntax_error_buffer[VORN5_SYNTAX_ERROR_SIZE];

// One message line: standard output in exec mode while no program runs (or
// with -export), else the prompt screen at the print cursor.
void vorn_print_col(const char *text, int colour);
// Called first with every text and colour vorn_print_col is given (the
// player's test harness records them); null: nobody watches.
extern void (*vorn5_print_watch)(const char *text, int colour);
void vorn_print(const char *text);  // colour 6
// Two integers formatted into the text first (into global_str).
void vorn_print_2(const char *format, int a, int b);
void vorn_print_2_col(const char *format, int a, int b, int colour);

// vorn_print_col, and the text and a newline appended to the run's error
// transcript (app.error_transcript, made when absent).
void error_vorn_print_col(const char *text, int colour);

// The text to show under a syntax-error headline (in syntax_error_buffer:
// what follows the message's last ':' and a space), or null when nothing
// more is to be shown: a message about the footer, or an unclosed block,
// which is printed here as "unclosed WORD" (with " at line %d (tab %d)"
// when with_position is set).
const char *extract_syntax_error(const char *message, int with_position);
// Prints the part of a runtime error message that is shown: of a message
// with the chunk position only an assertion or "position out of bounds".
void extract_runtime_error(const char *message);
// Prints the failed program's traceback mapped to tabs and lines: at most
// 10 lines of the traceback text read, skipped ones counted.
void print_traceback(lua_State *L);
// Moves the current tab's cursor to a line (the editor's error line).
void navigate_to_error_line(int line, int tab);
// Line n (from 1) of a text without its newline, after flattening includes
// when flatten is set; "<eof>" before the first or past the last line (a
// final newline starts none); "" for a null text. Valid until the next call.
const char *get_nth_line_ex(const char *text, int n, int flatten);
const char *get_nth_line(const char *text, int n);
const char *get_nth_line_raw(const char *text, int n);

// After a failed compile on L: the message on top of L's stack.
void report_syntax_error(lua_State *L, int is_command);
// After a program ended in an error on L: the message on top of its stack.
void report_runtime_error(lua_State *L);
