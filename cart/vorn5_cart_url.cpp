// Cart addresses and the base64 coder (see the header).
//
// Invariants: the URL-safe flag is set only for the length of one address
// operation; the decoder's table always matches the alphabet of the flag it
// was built for (it is rebuilt when the flag changes); no decoder writes
// past the buffer it is given, and no run passes pixel 16,383.
#include "vorn5_cart_url.h"

#include <cstring>
#include <string>
#include <vector>

#include "vorn5_app.h"
#include "vorn5_cart.h"
#include "vorn5_cart_image.h"
#include "vorn5_code_codec.h"
#include "vorn5_code_tabs.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "wexo_bitmap.h"
#include "wexo_system.h"

// Packs a cart's code and sprites into a web address and unpacks them again, on top of a base64
// coder that can work piece by piece. Saving compresses the cart into an image, encodes the code
// part after "?c=", adds the sprite sheet as run digits after "&g=" and copies the address to the
// clipboard if it is short enough. Loading takes the two texts and writes into the cart that pitem
// holds. Both set app.url_safe_b64 around their work, because every digit conversion picks its
// alphabet by that flag.
const char vorn5_player_address[] = "https://vorn5.invalid/play/";

namespace {

const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Here 62 is "_" and 63 is "-", the reverse of the usual base64url order, so a standard decoder
// would swap the two.
const char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr int kSheetPixels = 128 * 128;
// The count digit holds 0 to 63 and stands for runs of 4 to 67.
constexpr int kLongestRun = 67;

const char *alphabet() { return app.url_safe_b64 ? kUrlSafe : kStandard; }

int pixel(const cbitmap *sheet, int k) { return sheet->rows[k / 128][k % 128] & 15; }

void paint_run(cbitmap *sheet, int *position, int count, int colour) {
  for (int i = 0; i < count && *position < kSheetPixels; i++, ++*position)
    sheet->rows[*position / 128][*position % 128] = uint8_t(colour);
}

}  // namespace

// ------------------------------------------------------------ base64

void base64_init_encodestate(base64_encodestate *state) { *state = base64_encodestate{}; }

char base64_encode_value(int value) { return value >= 0 && value < 64 ? alphabet()[value] : '='; }

// The state carries the bits left over, so input may come in pieces of any length. The bytes 77,
// 97, 110 give the values 19, 22, 5, 46, which is "TWFu". No zero byte is written after the
// digits.
int base64_encode_block(const uint8_t *bytes, int len, char *out, base64_encodestate *state) {
  int n = 0;
  for (int i = 0; i < len; i++) {
    const int b = bytes[i];
    switch (state->step) {
      case 0:
        out[n++] = base64_encode_value(b >> 2);
        state->pending = (b & 3) << 4;
        state->step = 1;
        break;
      case 1:
        out[n++] = base64_encode_value(state->pending | b >> 4);
        state->pending = (b & 15) << 2;
        state->step = 2;
        break;
      default:
        out[n++] = base64_encode_value(state->pending | b >> 6);
        out[n++] = base64_encode_value(b & 63);
        state->step = 0;
        if (++state->groups == 18) state->groups = 0;
        break;
    }
  }
  return n;
}

// Needed after the last block, or the leftover bits are lost. One byte over gives a digit and
// "==", two give a digit and "=", so at most three characters are added.
int base64_encode_blockend(char *out, base64_encodestate *state) {
  if (state->step == 0) return 0;
  int n = 0;
  out[n++] = base64_encode_value(state->pending);
  out[n++] = '=';
  if (state->step == 1) out[n++] = '=';
  state->step = 0;
  return n;
}

void base64_init_decodestate(base64_decodestate *state) { *state = base64_decodestate{}; }

int base64_decode_value(int c) {
  static int8_t table[256];
  // Matches neither value the flag is given here, so the first call builds the table.
  static int built_for = -1;
  if (built_for != app.url_safe_b64) {
    std::memset(table, -1, sizeof table);
    const char *a = alphabet();
    for (int v = 0; v < 64; v++) table[static_cast<unsigned char>(a[v])] = int8_t(v);
    built_for = app.url_safe_b64;
  }
  return c >= 0 && c < 256 ? table[c] : -1;
}

int base64_decode_block(const char *text, int len, uint8_t *out, int room, base64_decodestate *state) {
  int n = 0;
  for (int i = 0; i < len; i++) {
    const int v = base64_decode_value(static_cast<unsigned char>(text[i]));
    // Characters outside the alphabet, "=" and line breaks among them, are skipped without moving
    // the step.
    if (v < 0) continue;
    int complete = -1;
    switch (state->step) {
      case 0: state->partial = v << 2; break;
      case 1:
        complete = state->partial | v >> 4;
        state->partial = (v & 15) << 4;
        break;
      case 2:
        complete = state->partial | v >> 2;
        state->partial = (v & 3) << 6;
        break;
      default: complete = state->partial | v; break;
    }
    state->step = (state->step + 1) & 3;
    // Bytes past the room are dropped while the decoding runs on, so the result never exceeds
    // room.
    if (complete >= 0 && n < room) out[n++] = uint8_t(complete);
  }
  return n;
}

// ------------------------------------------------------------ addresses

int32_t vorn5_encode_sprite_runs(const cbitmap *sheet, char *out) {
  // Pixels of colour 0 after the last coloured one are left out, so a blank sheet gives an empty
  // text.
  int last = -1;
  for (int k = 0; k < kSheetPixels; k++)
    if (pixel(sheet, k)) last = k;
  int32_t n = 0;
  for (int k = 0; k <= last;) {
    const int colour = pixel(sheet, k);
    int run = 1;
    while (run < kLongestRun && k + run <= last && pixel(sheet, k + run) == colour) run++;
    // The upper two bits hold the run class, the lower four the colour. Three pixels of colour 5
    // give 2 * 16 + 5 = 37, "l"; ten give 48 + 5 = 53 and then 10 - 4 = 6, "1G".
    if (run <= 3) {
      out[n++] = base64_encode_value((run - 1) * 16 + colour);
    } else {
      out[n++] = base64_encode_value(48 + colour);
      out[n++] = base64_encode_value(run - 4);
    }
    k += run;
  }
  out[n] = '\0';
  return n;
}

void save_cart_to_url(vorn5_cart *cart) {
  std::vector<uint8_t> image(VORN5_CART_32K_BYTES, 0);
  if (!cart || save_vorn5_cart_32k_ex(cart, image.data(), 1) != 0) {
    vorn_print_col("could not compress code\n", 8);
    return;
  }
  std::vector<char> text(VORN5_URL_BUFFER, 0);
  size_t n = std::strlen(vorn5_player_address);
  std::memcpy(text.data(), vorn5_player_address, n);
  std::memcpy(text.data() + n, "?c=", 3);
  n += 3;
  // Set only after the early return above; from here on every path must reach the line that clears
  // it.
  app.url_safe_b64 = 1;
  base64_encodestate state;
  base64_init_encodestate(&state);
  n += size_t(base64_encode_block(image.data() + VORN5_CODE_AREA, last_save_vorn5_cart_32k_ex_comp_len,
                                  text.data() + n, &state));
  n += size_t(base64_encode_blockend(text.data() + n, &state));
  // No run takes more digits than it has pixels, so one byte a pixel and the final zero are
  // enough.
  std::vector<char> runs(kSheetPixels + 1, 0);
  if (cart->sprite_sheet && vorn5_encode_sprite_runs(cart->sprite_sheet, runs.data()) > 0) {
    std::memcpy(text.data() + n, "&g=", 3);
    std::strcpy(text.data() + n + 3, runs.data());
    n = std::strlen(text.data());
  }
  app.url_safe_b64 = 0;
  if (n >= size_t(VORN5_URL_MAX)) {
    vorn_print_col("** failed: url is too long", 9);
  } else {
    wexo_set_clipboard_text(text.data());
    vorn_print("copied url to clipboard");
  }
  // Printed for a refused address too. The 2040 is a literal, so a change of VORN5_URL_MAX has to
  // be made here as well.
  vorn_print_2("%d / 2040 chars", int(n), 0);
}

void load_data_from_url(const char *code_text, const char *sprite_text) {
  vorn5_cart *cart = pitem->cart;
  if (!cart) return;
  app.url_safe_b64 = 1;
  if (code_text && code_text[0] && cart->code) {
    std::vector<uint8_t> block(VORN5_URL_CODE_BYTES, 0);
    base64_decodestate state;
    base64_init_decodestate(&state);
    base64_decode_block(code_text, int(std::strlen(code_text)), block.data(), int(block.size()), &state);
    // Cleared first, and the last byte is kept out of the room given to decompress_mini, so the
    // code still ends in a zero when it fills the block.
    std::memset(cart->code, 0, VORN5_CODE_BLOCK);
    decompress_mini(block.data(), int(block.size()), cart->code, VORN5_CODE_BLOCK - 1);
    split_code_to_tabs();
  }
  if (sprite_text && sprite_text[0] && cart->sprite_sheet) {
    int position = 0;
    for (const char *p = sprite_text; *p;) {
      const int v = base64_decode_value(static_cast<unsigned char>(*p++));
      // An unreadable character counts as the start of a long run of colour 15.
      const int run_class = v < 0 ? 3 : (v >> 4) & 3;
      const int colour = v < 0 ? 15 : v & 15;
      int count = run_class + 1;
      if (run_class == 3) {
        // Stays 4 if the text ends before the count digit. An unreadable count digit is -1 and so
        // gives 3.
        count = 4;
        if (*p) {
          const int length = base64_decode_value(static_cast<unsigned char>(*p++));
          count = length + 4;
        }
      }
      paint_run(cart->sprite_sheet, &position, count, colour);
    }
    sync_shared_gfx_to_map(cart);
  }
  app.url_safe_b64 = 0;
}
