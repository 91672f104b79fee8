// The value serializer of the full console (a script value as the text of a
// constructor) and the per-frame copy of the code editor's letter-style
// setting into the code tabs.
#pragma once
#include <cstdint>
#include <string>

struct lua_State;

enum : int32_t { ESCAPED_STR_BUF_SIZE = 32768 };
// The text escape_string last made (shared; the next call overwrites it).
extern char escaped_str_buf[ESCAPED_STR_BUF_SIZE];
// The text with a backslash before every double quote, in escaped_str_buf,
// cut to 32,767 characters (never inside an escape pair); null reads as "".
const char *escape_string(const char *text);

// Appends the value at `index` of L's stack to out and returns out's new
// length. Booleans as true/false, numbers in their script text without a
// trailing ".0", strings quoted and escaped, tables below max_depth as
// "{...}" in lua_next order: an entry whose key is the next sequence number
// (1, then one more after each such entry) as its value alone, other number
// keys as [k]=v, string keys as k=v; entries with other keys are left out.
// Tables at max_depth and every other type are "nil". The stack is left as
// it was; keys are converted from copies, so the traversal stays valid.
// Tables nested deeper than STRINGIFY_MAX_NESTING are "nil" whatever the
// maximum, so a table that holds itself cannot exhaust the C stack.
enum : int32_t { STRINGIFY_MAX_NESTING = 200 };
int32_t stringify_object(lua_State *L, int index, std::string &out, int depth, int max_depth);

// Sets the letter-style switch of every code tab to app.punycode_mode (at
// once when neither the setting nor the tabs changed since the last call:
// nothing else writes the switch).
void update_punycode_encoding();
