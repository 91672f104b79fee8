// The compressed forms of cart code: the tagged block (a zero byte and
// "tzk", the form every writer makes), the old block (":c:" and a zero
// byte, read only) and raw text, with their decoders and the encoder of the
// tagged block.
//
// Tagged block, lengths big-endian: bytes 0-3 the tag, 4-5 the decoded
// length, 6-7 the block length with the header, then a bit stream read from
// bit 0 of each byte up. Tokens: a literal (bit 1, a unary count k, then
// 4 + k bits: an index into a move-to-front table of the 256 byte values);
// a back-reference (bit 0, an offset width of 15, 10 or 5 bits, the offset
// less one, the length less three in 3-bit groups read while a group is 7);
// a raw block (the 10-bit back-reference with value 0, then 8-bit bytes up
// to a zero byte).
//
// Decoders take the length of the bytes they may read besides the output
// limit. They never read past either the source's end or the block's stated
// length, and never write more than limit + 1 bytes into dst (a literal
// writes a zero after its byte): dst must hold limit + 1 bytes. Malformed
// input (a back-reference before the output start, a copy or raw block
// past the limit, a block cut short) ends the decode where it goes wrong,
// keeping what was decoded.
//
// The encoder's output is part of the cart identity hash, so its choices
// are fixed to the bit: the oldest candidate wins equal scores, the lazy
// check and the checkpoints fall where they do below.
#pragma once
#include <cstdint>

enum : int32_t {
  VORN5_CODE_HEADER_BYTES = 8,
  VORN5_CODE_MAX_INPUT = 65535,  // the encoder's positions and header are 16-bit
};

// 1 for the old block's header, 2 for the tagged one, else 0 (also when
// fewer than 4 bytes are given).
int is_compressed_format_header(const uint8_t *bytes, int len);

// Decodes a code area or URL payload of src_len bytes into dst, writing at
// most limit bytes of text (dst holds limit + 1 bytes).
//  - old block: dst cleared; 1 when its stated length exceeds limit (nothing
//    decoded), else the number of characters left after the legacy-line cut;
//  - tagged block: 0; dst is not cleared first (callers clear it);
//  - anything else: the bytes up to the first zero (at most limit) as text,
//    the rest of dst cleared; 0.
int decompress_mini(const uint8_t *src, int src_len, char *dst, int limit);
// Decodes a tagged block; always 0.
int tzk_decompress(const uint8_t *src, int src_len, char *dst, int limit);

// Compresses len bytes of text into dst: the byte count of the tagged block,
// or len with the text itself copied to dst when the block would be longer;
// 0 for len 0; -1 (nothing written) for len above VORN5_CODE_MAX_INPUT.
// dst holds at least 2 * len + 64 bytes. The text must hold no zero byte
// (a raw block ends at one).
int tzk_compress(const char *src, uint8_t *dst, int len);
// The entry point the cart writers call: tzk_compress.
int compress_mini(const char *src, uint8_t *dst, int len);

// The encoder's pieces, exposed for the tests. The chains of every position
// 0 <= i <= len - 3 by the hash of its three bytes, ascending; the number of
// 16-bit words of chain storage they use.
int tzk_build_hash_lookup(const uint8_t *data, int len);
// The best back-reference at pos of a text ending at end, over the chains
// last built: its length, with the offset (0 when no candidate) and the
// score (-1 when none). Both outputs stay as they were when fewer than 3
// bytes remain or the three bytes' chain is empty (result 0).
int tzk_find_repeatable_block(const uint8_t *data, int pos, int end, int *offset, int *score);
// The old block's finder (the program writes no old blocks): the first
// longest match of at most 17 bytes within 3,120 bytes back that does not
// overlap pos, found through the last position tzk_compress recorded for
// each hash; its length (0: none) and offset.
int find_repeatable_block(const uint8_t *data, int pos, int end, int *offset);
