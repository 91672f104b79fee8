// The console's messages: one line of text for the user, and the reports of
// syntax and runtime errors.
#pragma once

struct lua_State;

// One message line: standard output in exec mode while no program runs (or
// with -export), else the prompt screen at the print cursor.
void vorn_print_col(const char *text, int colour);
void vorn_print(const char *text);  // colour 6
// Two integers formatted into the text first (into global_str).
void vorn_print_2(const char *format, int a, int b);
void vorn_print_2_col(const char *format, int a, int b, int colour);

// After a failed compile on L: the message on top of L's stack.
void report_syntax_error(lua_State *L, int is_command);
// After a program ended in an error on L: the message on top of its stack.
void report_runtime_error(lua_State *L);
