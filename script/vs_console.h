// What the script core takes from the console machine: the fixed-point
// maths (vorn5_fixmath.h, with spend_cpu), the memory-peek operators, the
// tab map of source lines and the assert text.
// The console machine defines these; tests link stubs.
#pragma once
#include "vorn5_fixmath.h"

// Peek operators: a is a 16.16 address (its integer part is the address),
// the result a 16.16 number.
int32_t vorn5_peek_1(int32_t a);
int32_t vorn5_peek_2(int32_t a);
int32_t vorn5_peek_4(int32_t a);

// Maps a line of the assembled chunk to its line within a code tab (the
// result; 0 when no tab holds it) and the tab's index (*tab_out, 0 when
// none). The parser names source lines this way in its messages.
int find_tab_line(int line, int *tab_out);

// The console's assert text, set by the script function assert before it
// raises: a copy of at most 254 characters of text, or empty for null.
void vorn5_assert_message(const char *text);
