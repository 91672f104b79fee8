// The script API: the globals every new script state gets, the fixed script
// texts the runtime puts around a cart's code, and the frame hooks those
// texts call.
//
// A cart sees no standard library: add_c_functions puts the 152 globals
// (28 of them fast C functions) into a new state and the 111 API words into
// the tokenizer's list, in the registration table's order;
// add_c_functions_system restores the 30 globals the header hides before
// every program. A binding whose module is not built yet is registered under
// its final name and kind and raises "NAME: not implemented yet".
#pragma once
#include <cstddef>

struct cbitmap;
struct lua_State;

void add_c_functions(lua_State *L);
void add_c_functions_system(lua_State *L);

// The chunk's fixed pieces. The header is 4,026 characters: the comment line
// "-- vorn-5 header", its newline, and one line with no newline at its end;
// the glyph line (357) and the alias line (638) add no newline either.
extern const char *const chunk_header;
extern const char *const glyph_constants_line;
extern const char *const local_alias_line;
extern const char *const main_loop_footer;
extern const char *const command_footer;
size_t chunk_header_length();
size_t glyph_constants_line_length();
size_t local_alias_line_length();

// The system commands a one-word text (or a word and an argument) runs, in
// table order.
extern const char *const short_command[];
extern const int short_command_count;

// The frame hooks and the bindings of this module.
int vn_flip(lua_State *L);
int vn_superyield(lua_State *L);
int vn_stop(lua_State *L);
int vn_refund_cpu(lua_State *L);
int vn_coresume(lua_State *L);
int vn__yielded_to_escape_slice(lua_State *L);
int vn_holdframe(lua_State *L);
int vn_get_menu_item_selected(lua_State *L);
int vn_update_buttons(lua_State *L);
int vn_update_frame_rate(lua_State *L);
int vn_set_mainloop_exists(lua_State *L);
int vn_set_fps(lua_State *L);
int vn_mark_cpu(lua_State *L);
int vn_map_display(lua_State *L);
int vn_print(lua_State *L);
int vn_printh(lua_State *L);
int vn_tostr(lua_State *L);
int vn_time(lua_State *L);
int vn_stat(lua_State *L);
// Strings and conversions (vorn5_api_strings.cpp).
int vn_tonum(lua_State *L);
int vn_sub(lua_State *L);
int vn_chr(lua_State *L);
int vn_ord(lua_State *L);
int vn_split(lua_State *L);
int vn_type(lua_State *L);
int vn_yield(lua_State *L);
// The player, cart data, menu labels, online functions
// (vorn5_api_commands.cpp).
int vn_load(lua_State *L);
int vn_extcmd(lua_State *L);
int vn_cartdata(lua_State *L);
int vn_dget(lua_State *L);
int vn_dset(lua_State *L);
int vn_menuitem(lua_State *L);
int vn_logout(lua_State *L);
int vn_forumreq(lua_State *L);
int vn_scoresub(lua_State *L);
int vn_radio(lua_State *L);
int vn_set_draw_slice(lua_State *L);
// Replaces the machine cart's label with a 128 x 128 copy of the bitmap.
void set_cart_label(cbitmap *bitmap);

// Raises "NAME: not implemented yet" for a binding whose module is not built.
int vorn5_not_implemented(lua_State *L, const char *name);
