// Cart save data: the 64 words of console memory 0x5e00-0x5eff that a cart
// keeps between runs under a cartdata id, in the cart-data folder's
// ID.vnd.txt (8 lines of 8 words, each "%08x").
#pragma once

struct lua_State;

enum : int { VORN5_CDATA_ID_MAX = 64, VORN5_CDATA_FILE_BYTES = 520 };

// The cartdata call: 0 the file was read; 1 no program runs, or no file
// (the words are then 0); 2 refused, after raising the script error on L
// (a second call, an id of 0 or over 64 characters, a character outside
// a-z, 0-9, '_' and '-'; no error is raised while the reset glitch runs or
// without L); 3 no id.
int load_cdata(const char *id, lua_State *L = nullptr);
// Clears the dirty flag and, while a cart program runs with an id, writes
// the file: 0 written or nothing to write, 1 when the write failed.
int save_cdata();
// 1 for a-z, 0-9, '-' and '_'.
int is_legal_cdata_cart_label_char(int c);
// The path of an id's save file into out (1,024 bytes): the cart-data
// folder (the application-data folder's "cdata/" when none is set), the id
// and ".vnd.txt". 0, or -1 with out empty when it would not fit.
int vorn5_cdata_path(const char *id, char *out);
// The 64 words held by a save file's text (hex digits in groups of 8, other
// bytes skipped, at most the first 1,024 bytes and 512 digits read).
void vorn5_parse_cdata(const char *text, int len, int *words);
