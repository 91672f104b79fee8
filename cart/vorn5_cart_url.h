// Cart addresses: the online player's address with the cart's compressed
// code ("?c=") and its sprite sheet as a run code ("&g="), both in base64
// of the URL-safe alphabet; and the streaming base64 coder they use, whose
// alphabet follows app.url_safe_b64 (0 standard, 1 URL-safe: "_" for 62 and
// "-" for 63).
#pragma once
#include <cstdint>

struct cbitmap;
struct vorn5_cart;

enum : int32_t {
  VORN5_URL_MAX = 2040,            // an address must be shorter
  VORN5_URL_BUFFER = 62464,
  VORN5_URL_CODE_BYTES = 16384,    // the decoded code text's buffer
};
// The online player's address the cart addresses start with.
extern const char vorn5_player_address[];

// Builds the address of the cart, puts it on the clipboard and prints
// "copied url to clipboard" (or "** failed: url is too long" when it has
// 2,040 characters or more) and "N / 2040 chars".
void save_cart_to_url(vorn5_cart *cart);
// Decodes a code text and a sprite text (null or empty: skipped) into the
// working cart: the code into its code and tabs, the runs into its sprite
// sheet (the map's shared rows follow).
void load_data_from_url(const char *code_text, const char *sprite_text);
// The sprite run code of a sprite sheet (pixels up to the last non-zero
// one) into out, which holds 16,385 bytes; returns its length.
int32_t vorn5_encode_sprite_runs(const cbitmap *sheet, char *out);

struct base64_encodestate {
  int32_t step;     // bytes of the current group seen: 0, 1 or 2
  int32_t pending;  // the bits waiting for the next character
  int32_t groups;   // groups written, back to 0 after 18
};
struct base64_decodestate {
  int32_t step;     // characters of the current group seen: 0-3
  int32_t partial;  // the output byte being filled
};

void base64_init_encodestate(base64_encodestate *state);
// The character of a value 0-63, "=" above.
char base64_encode_value(int value);
// Encodes len bytes into out (no terminator): the characters written.
int base64_encode_block(const uint8_t *bytes, int len, char *out, base64_encodestate *state);
// The closing characters of the last group: their number.
int base64_encode_blockend(char *out, base64_encodestate *state);
void base64_init_decodestate(base64_decodestate *state);
// The value of a character of the current alphabet, -1 for any other.
int base64_decode_value(int c);
// Decodes len characters (others than the alphabet's skipped) into out,
// writing at most room bytes: the complete bytes written.
int base64_decode_block(const char *text, int len, uint8_t *out, int room, base64_decodestate *state);
