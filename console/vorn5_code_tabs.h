// Code tabs and includes: the 16 code tabs of the working cart (code
// stores in pstate.code_tabs), joined into the cart's one code text with a
// separator line before a run or save and cut apart again after a load;
// the map from a line of the assembled chunk back to (tab, line); and the
// include flattener, which in the player only refuses include lines.
//
// Invariants:
//  - The merged code is the texts of tabs 0 to the last tab that holds
//    text (or the current tab, when that is later), each but the last
//    followed by the separator "\n-->8\n"; it never passes the cart's code
//    block (VORN5_MERGED_CODE_MAX characters and a zero byte).
//  - Splitting gives tab k the text between separators k and k + 1; tab 15
//    keeps the rest, further separators included. A split text longer than
//    a tab's room is cut to it (a loaded cart's code always fits).
//  - Line n of the cart code is line n + 2 of the chunk; a tab of k
//    newlines takes k + 1 lines and its separator one more.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VORN5_CODE_TABS = 16;
constexpr int32_t VORN5_CODE_TAB_ROOM = 65535;     // characters a tab holds
constexpr size_t VORN5_MERGED_CODE_MAX = 65537;     // characters merge writes at most
constexpr size_t VORN5_FLATTEN_ROOM = 0x40000;      // the work buffer callers flatten into
constexpr int VORN5_CHUNK_HEADER_LINES = 2;          // chunk lines before the cart code
extern const char vorn5_tab_separator[];             // "\n-->8\n"

// Makes the 16 empty tabs (room VORN5_CODE_TAB_ROOM each) with tab 0
// current, or frees them. The front-end's start-up and shut-down own
// these calls.
void vorn5_create_code_tabs();
void vorn5_destroy_code_tabs();
// Moves on at every call of the two: a tab seen before may since have been
// freed and another made at the same address.
extern uint32_t vorn5_code_tabs_generation;
// The text of tab i ("" for a tab that does not exist).
const char *vorn5_code_tab_text(int i);
// Replaces the text of tab i (cut to its room), with the cursor, selection
// and view at the start; the tab's undo history starts anew with it.
void vorn5_set_code_tab_text(int i, const char *text, size_t len);

// Joins the tabs into the working cart's code (see the invariants).
void merge_code_from_tabs();
// Cuts the working cart's code into the tabs.
void split_code_to_tabs();
// The tabs up to the last that holds text or the current tab, whichever is
// later (at least 1).
int count_visible_tabs();
// A line of the assembled chunk as a line within a code tab (the result)
// and that tab (*tab_out). Lines before the code give 0 or less in tab 0;
// lines past the visible tabs (the footer) give 0 in tab 0.
int find_tab_line(int line, int *tab_out);

// Copies a program text into dest (room bytes) line by line, a line being
// every token up to and including a newline (a long string or comment that
// spans lines is one line). 0 on success; 1 after printing "can not
// #include" in colour 6 for a line whose first characters after spaces
// and tabs are "#include ", and 1 after "program too large" when the text
// does not fit the room (the caller's 0x40000 bytes always hold a cart).
int vorn5_flatten_includes(const char *source, char *dest, size_t room);

// The include table of the full console: per included file its first and
// last line in the flattened program and its name. The player never fills
// it.
int last_included_files();
int included_start(int i);
int included_end(int i);
const char *included_name(int i);

// The include loader of the full console (nothing in the player calls it).
// The file name of an include argument: trimmed, at most 255 characters
// (name_out, when given, receives them), a tab after the first ":" as a
// hexadecimal number (*tab_out, -1 when none); a name starting with "/"
// lies below the root folder, any other beside the current cart. path_out
// has room for 1,024 bytes. 0 on success, 1 when the path does not fit.
int get_include_filename(const char *argument, char *path_out, int *tab_out, char *name_out);
// The start of tab n of a merged code text and its length, or null.
const char *find_tab_content(const char *text, int n, int *length_out);
// The text an include line brings: the code of the file's tabs (tab -1)
// or of one tab, when the file is a cart; otherwise the file read as
// text. A new 0x20000-byte engine block ending in a newline (the caller
// frees it with wexo_free), or null ("could not find tab %d" is printed
// for a missing tab).
char *load_included_text(const char *path, int tab);
