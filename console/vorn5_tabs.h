// The code tabs and include lines as the cart runtime uses them.
#pragma once

enum { VORN5_FLATTEN_ROOM = 0x40000 };

// Copies the code into out (VORN5_FLATTEN_ROOM bytes) line by line; a line
// that begins, after spaces and tabs, with "#include " is refused ("can not
// #include" in colour 6) and the result is 1; 0 on success.
int vorn5_flatten_includes(const char *code, char *out);
