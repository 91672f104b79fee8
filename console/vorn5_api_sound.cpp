// The sound bindings music and sfx: they pick the machine cart's pattern or
// sound effect, clamp what the cart passes, and hand it to the synthesizer.
//
// First of all, both honour the silence a stopped cart left behind: while no
// cart program runs and the audio-silence flag is set, the music stops at
// once, every channel is cleared and the flag is cleared.
// Channel -2 of sfx means "wherever it plays": it stops a given sound effect
// on every channel; in the stop and release cases it is passed on as -1.
#include <algorithm>

#include "vlua.h"
#include "vorn5_api_args.h"
#include "vorn5_api_memory.h"
#include "vorn5_audio.h"
#include "vorn5_machine.h"
#include "wexo_core.h"
#include "wexo_sound.h"

namespace {

// A pattern or sfx index: a negative number gives 0, anything past the last
// gives the last.
int clamp_index(int32_t raw) { return raw < 0 ? 0 : std::min(fx_to_int(raw), 63); }

}  // namespace

void vorn5_end_leftover_silence() {
  if (pstate.cart_state.cart_program != 0 || !wexo_state.audio_silence) return;
  cmusic_stop(0, 0);
  wexo_stop_all_sounds();
  wexo_state.audio_silence = 0;
}

// music(n, [fade], [mask]): n -1 fades the music out over fade ms; any other
// n starts pattern n (clamped) and reserves the channels of mask for it.
int vn_music(lua_State *L) {
  vorn5_end_leftover_silence();
  const int32_t n = api_raw(L, 1);
  const int fade = api_int(L, 2);
  if (fx_to_int(n) == -1) {
    cmusic_stop(0, fade);
  } else {
    wexo_play_vorn5_song(pstate.cart_state.machine_cart, clamp_index(n), fade);
    pstate.cart_state.music_channel_mask = api_int(L, 3);
  }
  spend_cpu(16);
  return 0;
}

// sfx(n, [channel], [offset], [length]): n -1 stops the channel (-1: every
// channel), n -2 lets a looping sfx on it play to its end; any other n stops
// that sfx wherever it plays and starts it again on the channel (-1: the
// synthesizer chooses) from note offset (0-31) for length notes (0: all).
// A channel outside -2 .. 3.99998 does nothing.
int vn_sfx(lua_State *L) {
  vorn5_end_leftover_silence();
  if (lua_gettop(L) == 0) return 0;
  int channel = -1;
  if (api_given(L, 2)) {
    const int32_t raw = api_raw(L, 2);
    if (raw < -2 * FX_ONE || raw >= 4 * FX_ONE) return 0;
    channel = fx_to_int(raw);
  }
  const int32_t n = api_raw(L, 1);
  vorn5_cart *cart = pstate.cart_state.machine_cart;
  const int passed_channel = channel == -2 ? -1 : channel;
  switch (fx_to_int(n)) {
    case -1: wexo_play_sfx_ex(nullptr, 0, 0, cart, passed_channel); return 0;
    case -2: wexo_release_looping_vorn5_channel(passed_channel); return 0;
    default: break;
  }
  if (!cart) return 0;
  if (channel == -2) {
    if (n >= 0 && n < 64 * FX_ONE) wexo_stop_sfx(&cart->sfx[fx_to_int(n)]);
    return 0;
  }
  sfx_record *sfx = &cart->sfx[clamp_index(n)];
  wexo_stop_sfx(sfx);
  const int offset = std::clamp(api_int(L, 3), 0, 31);
  wexo_play_sfx_ex(sfx, offset, api_int(L, 4), cart, channel);
  spend_cpu(16);
  return 0;
}
