// The memory, sound and maths bindings of the script API: console memory
// (peek, poke, block copy and fill), cart data (reload, cstore), sound
// (music, sfx), the console random generator and the fixed-point maths.
//
// vnf_* are fast C functions: they read their `nargs` arguments in place and
// return the raw 16.16 value of their one result. vn_* are ordinary C
// functions. Costs are in spend_cpu units (n units charge 2n cycles); a
// refund takes cycles straight off the current slice.
#pragma once

struct lua_State;

// Memory (vorn5_api_memory.cpp).
int vn_peek_multiple(lua_State *L);
int vn_peek2_multiple(lua_State *L);
int vn_peek4_multiple(lua_State *L);
int vnf_poke(lua_State *L);
int vnf_poke2(lua_State *L);
int vnf_poke4(lua_State *L);
int vn_memcpy(lua_State *L);
int vn_memset(lua_State *L);
int vn_reload(lua_State *L);
int vn_cstore(lua_State *L);

// Sound (vorn5_api_sound.cpp).
int vn_music(lua_State *L);
int vn_sfx(lua_State *L);
// The silence a stopped cart left behind ends at the first sound asked for
// while no cart program runs: the music stops at once, every channel is
// cleared and the audio-silence flag is cleared. Also the print engine's
// one-off sounds.
void vorn5_end_leftover_silence();

// Random numbers, arithmetic, trigonometry, bitwise (vorn5_api_maths.cpp).
int vn_rnd(lua_State *L);
int vnf_srand(lua_State *L);
int vnf_flr(lua_State *L);
int vnf_ceil(lua_State *L);
int vnf_sgn(lua_State *L);
int vnf_abs(lua_State *L);
int vnf_min(lua_State *L);
int vnf_max(lua_State *L);
int vnf_mid(lua_State *L);
int vnf_cos(lua_State *L);
int vnf_sin(lua_State *L);
int vnf_sqrt(lua_State *L);
int vnf_atan2(lua_State *L);
int vnf_band(lua_State *L);
int vnf_bor(lua_State *L);
int vnf_bxor(lua_State *L);
int vnf_bnot(lua_State *L);
int vnf_shl(lua_State *L);
int vnf_shr(lua_State *L);
int vnf_lshr(lua_State *L);
int vnf_rotl(lua_State *L);
int vnf_rotr(lua_State *L);
