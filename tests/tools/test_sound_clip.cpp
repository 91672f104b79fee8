// The editors' clipboard and undo states, the forum readers' bounds, the
// value serializer and the code tabs' letter-style copy, in process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine_setup.h"
#include "test_util.h"
#include "vlauxlib.h"
#include "vlua.h"
#include "vorn5_console_paths.h"
#include "vorn5_dbmp.h"
#include "vorn5_forum.h"
#include "vorn5_frontend.h"
#include "vorn5_serial.h"
#include "vorn5_serialize.h"
#include "vorn5_sound_clip.h"
#include "wexo.h"
#include "wexo_undo.h"

#include <unistd.h>

namespace {

// Messages the editor code showed, oldest first. SetUp empties the list, so back() is the latest
// message of the running test.
std::vector<std::string> messages;
void watch(const char *text) { messages.push_back(text); }

// The 68 memory bytes of every sfx, the pattern bytes and the sprite flags:
// what the cart provides at 0x3000-0x42ff.
std::vector<int> sound_bytes(const vorn5_cart *c) {
  // The index into the result is the address minus 0x3000; NoteClipboardColumns relies on this to
  // patch single expected bytes.
  std::vector<int> b;
  for (int a = 0x3000; a < 0x4300; a++) b.push_back(vorn5_peek(nullptr, c, a));
  return b;
}

// Sfx n starts at 0x3200 + 68 * n, so n must be 0..63: sfx 63 ends at 0x42ff, the last address
// sound_bytes reads.
std::vector<int> sfx_bytes(const vorn5_cart *c, int n) {
  std::vector<int> b;
  for (int k = 0; k < 68; k++) b.push_back(vorn5_peek(nullptr, c, 0x3200 + 68 * n + k));
  return b;
}

// Writes the note's fields directly and leaves its effect as it was. A nonzero custom is stored as
// 0x80, the value the tests read back.
void set_note(vorn5_cart *c, int s, int i, int pitch, int wave, int volume, int custom = 0) {
  sfx_note &n = c->sfx[s].notes[i];
  n.pitch = pitch;
  n.waveform = wave;
  n.volume = volume;
  n.custom = custom ? 0x80 : 0;
}

// Random bytes over a cart's sound memory (poked, so every field stays in range).
void random_sound(vorn5_cart *c, uint32_t seed) {
  // The same seed gives the same bytes, so tests use different seeds to get different sounds. The
  // range starts at 0x3100 and leaves the sprite flags at 0x3000 alone.
  std::mt19937 rng(seed);
  for (int a = 0x3100; a < 0x4300; a++) vorn5_poke(nullptr, c, a, int(rng() & 0xff));
}

// Sets up a machine for each test, with cart as the loaded cart and clip as the sound clipboard.
// Both pointers are borrowed, so tests destroy only the carts they create themselves.
class ToolState : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_test_setup();
    messages.clear();
    // Hooked after the list is cleared, so a test sees only messages sent from here on.
    vorn5_message_watch = watch;
    cart = pitem->cart;
    clip = get_sound_clipboard();
    ASSERT_NE(clip, nullptr);
  }
  void TearDown() override {
    // The hook and the clipboard outlive a single test, so both are put back before the machine
    // goes down.
    vorn5_message_watch = nullptr;
    reset_tool_clipboard();
    machine_test_teardown();
  }
  vorn5_cart *cart = nullptr;
  vorn5_cart *clip = nullptr;
};

// ------------------------------------------------------------ clipboard

TEST_F(ToolState, MovingSfxRenumbersPatternsAndInstruments) {
  set_note(cart, 2, 0, 10, 1, 5);
  set_note(cart, 3, 0, 20, 2, 6);
  set_note(cart, 5, 0, 12, 3, 4, 1);   // instrument 3: moves to 11, above 7, so stays
  set_note(cart, 6, 1, 12, 2, 4, 1);   // instrument 2: moves to 10, stays too
  set_note(cart, 7, 1, 12, 2, 4, 0);   // not custom: never renumbered
  cart->music[0].sfx[0] = 0x43;        // off, low 6 bits 3
  cart->music[0].sfx[1] = 2;
  cart->music[1].sfx[2] = 4;           // outside the range
  const std::vector<int> two = sfx_bytes(cart, 2), three = sfx_bytes(cart, 3);

  // The last argument chooses a move (1) or a plain copy (0). A move only marks the range here;
  // the sources are emptied by the paste that follows.
  do_copy_sfxes(cart, clip, 2, 3, 1);
  EXPECT_EQ(messages.back(), "marked 2 sfx to move");
  EXPECT_EQ(pstate.tool_clipboard.clip_kind, 2);
  do_paste_sfxes(clip, cart, 10);
  EXPECT_EQ(messages.back(), "moved 2 sfx");
  EXPECT_EQ(sfx_bytes(cart, 10), two);
  EXPECT_EQ(sfx_bytes(cart, 11), three);
  // After the move the source slots read as 68 zero bytes.
  EXPECT_EQ(sfx_bytes(cart, 2), std::vector<int>(68, 0));
  EXPECT_EQ(sfx_bytes(cart, 3), std::vector<int>(68, 0));
  // Sfx 3 moved by 8 to 11, which is 0x0b, and the off bit 0x40 is kept: 0x4b.
  EXPECT_EQ(cart->music[0].sfx[0].load(), 0x4b);
  EXPECT_EQ(cart->music[0].sfx[1].load(), 10);
  EXPECT_EQ(cart->music[1].sfx[2].load(), 4);
  EXPECT_EQ(cart->sfx[5].notes[0].waveform.load(), 3);
  EXPECT_EQ(cart->sfx[6].notes[1].waveform.load(), 2);
  // The pending move is used up by its first paste.
  EXPECT_EQ(pstate.tool_clipboard.move_pending, 0);

  // A move that lands inside the instruments renumbers them; a plain copy
  // renumbers nothing.
  set_note(cart, 12, 0, 1, 2, 3, 1);
  set_note(cart, 12, 1, 1, 2, 3, 0);
  // Sfx 10 goes to 1 and 11 to 2. Instrument 2 in sfx 12 names a slot that is a target here, not a
  // source, so it must keep its number.
  do_copy_sfxes(cart, clip, 10, 11, 1);
  do_paste_sfxes(clip, cart, 1);
  EXPECT_EQ(cart->sfx[12].notes[0].waveform.load(), 2);  // instruments 10, 11 are not 2
  EXPECT_EQ(sfx_bytes(cart, 1), two);
  set_note(cart, 13, 0, 1, 1, 3, 1);
  // Now the sources 1 and 2 are instrument slots and go to 5 and 6, both still within 0..7, so a
  // custom note that used 1 must follow to 5.
  do_copy_sfxes(cart, clip, 1, 2, 1);
  do_paste_sfxes(clip, cart, 5);
  EXPECT_EQ(cart->sfx[13].notes[0].waveform.load(), 5);  // instrument 1 became 5
  do_copy_sfxes(cart, clip, 5, 5, 0);
  EXPECT_EQ(messages.back(), "copied sfx 5");
  do_paste_sfxes(clip, cart, 20);
  EXPECT_EQ(messages.back(), "pasted 1 sfx");
  EXPECT_EQ(cart->sfx[13].notes[0].waveform.load(), 5);
  EXPECT_EQ(sfx_bytes(cart, 20), sfx_bytes(cart, 5));
}

TEST_F(ToolState, CopiedSfxGoOnTheSystemClipboardAsForumText) {
  set_note(cart, 9, 0, 1, 2, 3);
  // Sfx 8 becomes clip sfx 0 and sfx 9 becomes clip sfx 1, which is why slot 1 is compared after
  // the round trip.
  do_copy_sfxes(cart, clip, 8, 9, 0);
  EXPECT_EQ(messages.back(), "copied sfxes 8..9");
  char *text = wexo_get_clipboard_text();
  std::string expected;
  convert_sfxes_to_forum_code(clip, 2, &expected, 0);
  EXPECT_EQ(std::string(text), expected);
  // The clipboard text belongs to the caller and goes back through wexo_free.
  wexo_free(text);
  vorn5_cart *back = convert_forum_code_to_song(expected.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(sfx_bytes(back, 1), sfx_bytes(cart, 9));
  // A clip cart has no sprites to describe, so two of its sprite flags carry the sfx and pattern
  // counts.
  EXPECT_EQ(back->sprite_flags[FORUM_CLIP_SFX_COUNT], 2);
  wexo_destroy_vorn5_cart(back);
}

TEST_F(ToolState, EmptyRangeCopiesAndPastesNothing) {
  random_sound(cart, 7);
  const std::vector<int> before = sound_bytes(cart);
  // A first sfx above the last means an empty range, so the clip records zero sfx and the paste
  // must leave the cart's bytes as they were.
  do_copy_sfxes(cart, clip, 4, 3, 0);
  EXPECT_EQ(clip->sprite_flags[FORUM_CLIP_SFX_COUNT], 0);
  do_paste_sfxes(clip, cart, 0);
  EXPECT_EQ(messages.back(), "pasted 0 sfx");
  EXPECT_EQ(sound_bytes(cart), before);
  // Ranges and targets outside 0..63 are clamped, never written past.
  do_copy_sfxes(cart, clip, -5, 99, 0);
  // -5..99 becomes 0..63, which is 64 sfx.
  EXPECT_EQ(clip->sprite_flags[FORUM_CLIP_SFX_COUNT], 64);
  // Target 1000 becomes slot 63, where only the first clip sfx still fits.
  do_paste_sfxes(clip, cart, 1000);
  EXPECT_EQ(sfx_bytes(cart, 63), sfx_bytes(clip, 0));
  // A range that runs backwards stays empty even when both ends lie outside the cart.
  do_copy_patterns(cart, clip, 70, -1, 0);
  EXPECT_EQ(clip->sprite_flags[FORUM_CLIP_PATTERN_COUNT], 0);
}

// A pasted pattern cannot keep its sfx numbers, since they belong to the source cart. The paste
// looks for a cart sfx with the same bytes, then for an empty slot, and otherwise switches the
// channel off.
TEST_F(ToolState, PatternPasteMatchesSfxByTheirBytes) {
  vorn5_cart *src = wexo_create_vorn5_cart();
  ASSERT_NE(src, nullptr);
  // The source: sfx 1 as in the cart at 1, sfx 2 as the cart's 40, sfx 3 new.
  random_sound(src, 1);
  random_sound(cart, 2);
  // Pitch s in the last note makes each sfx differ from the others, and volume 7 makes it count as
  // used, so no slot is free at first.
  for (int s = 0; s < 64; s++) set_note(cart, s, 31, s, 1, 7);  // every cart sfx distinct and used
  // Waveform 0 against the cart's 1 keeps the source sfx from matching a cart sfx by chance.
  for (int s = 0; s < 4; s++) set_note(src, s, 31, 63 - s, 0, 7);
  // Copying source sfx 1 and 2 over the cart's 1 and 40 sets up the two matches the paste must
  // find. Source sfx 3 is left without one.
  for (int k = 0; k < 68; k++) {
    vorn5_poke(nullptr, cart, 0x3200 + 68 * 1 + k, vorn5_peek(nullptr, src, 0x3200 + 68 * 1 + k));
    vorn5_poke(nullptr, cart, 0x3200 + 68 * 40 + k, vorn5_peek(nullptr, src, 0x3200 + 68 * 2 + k));
  }
  // The channels are sfx 1, 2 and 3, and a fourth that is off, 0x41.
  for (int c = 0; c < 4; c++) src->music[5].sfx[c] = c == 3 ? 0x41 : c + 1;
  src->pattern_flags[5] = 5;
  // The 1 asks for a cut: the clip gets the pattern, and the source pattern loses its flags and
  // has its channels switched off.
  do_copy_patterns(src, clip, 5, 5, 1);
  EXPECT_EQ(messages.back(), "cut 1 patterns");
  EXPECT_EQ(src->music[5].sfx[0].load(), 0x41);
  EXPECT_EQ(src->pattern_flags[5].load(), 0);

  // No empty slot: sfx 3 matches nothing and goes off.
  do_paste_patterns(clip, cart, 9);
  EXPECT_EQ(messages.back(), "pasted 1 patterns, added 0 sfx");
  EXPECT_EQ(cart->music[9].sfx[0].load(), 1);
  // Source sfx 2 has the bytes of cart sfx 40, so the channel is renumbered to 40.
  EXPECT_EQ(cart->music[9].sfx[1].load(), 40);
  EXPECT_EQ(cart->music[9].sfx[2].load(), 128);
  EXPECT_EQ(cart->music[9].sfx[3].load(), 0x41);
  EXPECT_EQ(cart->pattern_flags[9].load(), 5);

  // With an empty slot the new sfx is copied there, once.
  for (int i = 0; i < 32; i++) cart->sfx[50].notes[i].volume = 0;
  // Two patterns that both use the new sfx. The first adds it at 50, and the second must find it
  // there by its bytes instead of taking another slot.
  clip->music[1] = clip->music[0];
  clip->sprite_flags[FORUM_CLIP_PATTERN_COUNT] = 2;
  do_paste_patterns(clip, cart, 62);
  EXPECT_EQ(messages.back(), "pasted 2 patterns, added 1 sfx");
  EXPECT_EQ(cart->music[62].sfx[2].load(), 50);
  EXPECT_EQ(cart->music[63].sfx[2].load(), 50);
  EXPECT_EQ(sfx_bytes(cart, 50), sfx_bytes(src, 3));
  // A paste at the last pattern stops there.
  do_paste_patterns(clip, cart, 63);
  EXPECT_EQ(messages.back(), "pasted 1 patterns, added 0 sfx");
  wexo_destroy_vorn5_cart(src);
}

// The note clipboard has one row a note and six columns, and 255 marks a cell that was not
// selected. A paste changes just the columns that hold values and leaves the rest of the note
// alone.
TEST_F(ToolState, NoteClipboardColumns) {
  for (int i = 0; i < 32; i++) set_note(cart, 4, i, i + 20, i & 7, (i + 3) & 7);
  cbitmap *sel = wexo_create_bitmap(6, 32, 8);
  // Column 3 is the volume. Notes 3..5 have volumes 6, 7 and 0, which land in clipboard rows 0..2,
  // since the copy starts at the first selected row.
  for (int r = 3; r <= 5; r++) sel->rows[r][3] = 1;
  do_copy_sfx(&cart->sfx[4], sel);
  EXPECT_EQ(messages.back(), "copied 3 notes");
  EXPECT_EQ(pstate.tool_clipboard.clip_kind, 1);
  const cbitmap *nc = pstate.tool_clipboard.note_clipboard;
  ASSERT_NE(nc, nullptr);
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 6; c++)
      EXPECT_EQ(nc->rows[r][c], r < 3 && c == 3 ? (r + 6) & 7 : 255) << r << " " << c;

  const std::vector<int> before = sound_bytes(cart);
  // Only notes 30 and 31 exist from here on, so the third row is dropped.
  do_paste_sfx(&cart->sfx[9], 30);
  EXPECT_EQ(messages.back(), "pasted 2 notes");
  std::vector<int> expect = before;
  for (int r = 0; r < 2; r++) {
    // A note is two bytes, with the volume in bits 1-3 of the second, hence the mask 0x0e. For r =
    // 0 the index is 512 + 612 + 60 + 1 = 1185.
    const int a = 0x3200 + 68 * 9 + 2 * (30 + r) + 1 - 0x3000;
    expect[size_t(a)] = (expect[size_t(a)] & ~0x0e) | (((r + 6) & 7) << 1);
  }
  EXPECT_EQ(sound_bytes(cart), expect);

  // The waveform column takes the custom flag with it; octave and note
  // combine (the pitch stays inside 0..63).
  wexo_clear_bitmap(sel);
  sel->rows[0][0] = sel->rows[0][1] = sel->rows[0][2] = 1;
  // Pitch 62 is octave 5, note 2: 5 * 12 + 2.
  set_note(cart, 4, 0, 62, 5, 1, 1);
  do_copy_sfx(&cart->sfx[4], sel);
  // Column 5, the custom flag, was not selected itself; it came along with the waveform.
  EXPECT_EQ(pstate.tool_clipboard.note_clipboard->rows[0][5], 1);
  set_note(cart, 9, 0, 3, 0, 2);
  do_paste_sfx(&cart->sfx[9], 0);
  EXPECT_EQ(cart->sfx[9].notes[0].pitch.load(), 62);
  EXPECT_EQ(cart->sfx[9].notes[0].waveform.load(), 5);
  EXPECT_EQ(cart->sfx[9].notes[0].custom.load(), 0x80);
  // The volume was not selected, so the target keeps its own 2.
  EXPECT_EQ(cart->sfx[9].notes[0].volume.load(), 2);
  pstate.tool_clipboard.note_clipboard->rows[0][1] = 9;  // octave 9: past the top
  // A negative start is taken as note 0, so clipboard row 0 lands on note 0. The pitch then stops
  // at 63 instead of running over.
  do_paste_sfx(&cart->sfx[9], -4);
  EXPECT_EQ(cart->sfx[9].notes[0].pitch.load(), 63);
  wexo_destroy_bitmap(sel);
}

// ------------------------------------------------------------ undo states

TEST_F(ToolState, SoundStateRestoresEverySfxPatternAndFlag) {
  random_sound(cart, 11);
  // Each value differs from the others, so one restored to the wrong place would show.
  for (int i = 0; i < SOUND_EDITOR_VALUES; i++) pstate.editor_state.sound_editor[i] = 100 + i;
  const std::vector<int> before = sound_bytes(cart);
  cbuffer *state = create_undo_sfx64_state(cart);
  ASSERT_NE(state, nullptr);
  // The restore checks the length, so a change to the stored fields has to be matched in this sum,
  // here and below.
  EXPECT_EQ(state->length, 42240 + 1296 + 52);
  random_sound(cart, 12);
  for (int32_t &v : pstate.editor_state.sound_editor) v = 0;
  // Makes sure the second seed really changed the sound; otherwise the comparison after the
  // restore would prove nothing.
  ASSERT_NE(sound_bytes(cart), before);
  EXPECT_EQ(restore_undo_sfx64_state(state, cart), 1);
  EXPECT_EQ(sound_bytes(cart), before);
  for (int i = 0; i < SOUND_EDITOR_VALUES; i++) EXPECT_EQ(pstate.editor_state.sound_editor[i], 100 + i);
  // A state too short changes nothing; a damaged one keeps every field in range.
  state->length = 1000;
  random_sound(cart, 13);
  const std::vector<int> other = sound_bytes(cart);
  EXPECT_EQ(restore_undo_sfx64_state(state, cart), 0);
  EXPECT_EQ(sound_bytes(cart), other);
  state->length = 42240 + 1296 + 52;
  std::memset(state->data, 0xff, size_t(state->length));
  EXPECT_EQ(restore_undo_sfx64_state(state, cart), 1);
  // The stored 0xff bytes are far above the field's range, yet the pitch ends at its top, 63.
  EXPECT_EQ(cart->sfx[0].notes[0].pitch.load(), 63);
  // Bit 0 is dropped from the filter bits, so 0xff becomes 0xfe.
  EXPECT_EQ(cart->sfx[0].filter_bits.load(), 0xfe);
  EXPECT_EQ(restore_undo_sfx64_state(nullptr, cart), 0);
  wexo_destroy_buffer(state);
}

// restore_audio exchanges the cart's sound with the buffer instead of only reading it, so the same
// call serves as undo and then as redo.
TEST_F(ToolState, AudioBackupSwaps) {
  random_sound(cart, 21);
  const std::vector<int> first = sound_bytes(cart);
  // The 0xaa fill shows that backup_audio clears the tail of the buffer itself.
  std::vector<uint8_t> buffer(AUDIO_BACKUP_BYTES, 0xaa);
  backup_audio(cart, buffer.data());
  for (size_t i = SOUND_WORDS_BYTES - 16; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0) << i;
  random_sound(cart, 22);
  const std::vector<int> second = sound_bytes(cart);
  restore_audio(cart, buffer.data());
  EXPECT_EQ(sound_bytes(cart), first);
  // The buffer has held the second sound since the first restore, so this call brings it back.
  restore_audio(cart, buffer.data());
  EXPECT_EQ(sound_bytes(cart), second);
}

// A bitmap state carries more than pixels: the selection, the sprite flags and the editor values
// come back with it. The number given to create_undo_bmp_state is returned by the restore that
// reads the state.
TEST_F(ToolState, SpriteSheetStateComesBackFromTheUndoStack) {
  std::mt19937 rng(5);
  cbitmap *sheet = cart->sprite_sheet;
  dbmp *rec = pstate.sheet_dbmp;
  // Copies by rows and only up to the width, so the comparison does not depend on how the rows lie
  // in memory.
  auto pixels = [](const cbitmap *b) {
    std::vector<uint8_t> v;
    for (int y = 0; y < b->height; y++) v.insert(v.end(), b->rows[y], b->rows[y] + b->width);
    return v;
  };
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) sheet->rows[y][x] = uint8_t(rng() & 15);
  for (int32_t &f : cart->sprite_flags) f = int32_t(rng() & 0xff);
  rec->selection->rows[3][4] = 1;
  for (int i = 0; i < 8; i++) pstate.editor_state.sprite_editor[i] = i * 3;
  pstate.editor_state.common[1] = 44;
  const std::vector<uint8_t> sheet0 = pixels(sheet), sel0 = pixels(rec->selection);
  const std::vector<int32_t> flags0(std::begin(cart->sprite_flags), std::end(cart->sprite_flags));

  undo_stack *stack = cart->undo[0];
  wexo_push_undo_state(create_undo_bmp_state(sheet, 77), stack, 0);
  for (int i = 0; i < 500; i++) sheet->rows[rng() & 127][rng() & 127] = uint8_t(rng() & 15);
  // The xor changes every flag, whatever its random value was.
  for (int32_t &f : cart->sprite_flags) f ^= 0x21;
  rec->selection->rows[3][4] = 0;
  rec->selection->rows[100][90] = 1;
  pstate.editor_state.sprite_editor[2] = 99;
  pstate.editor_state.common[1] = 0;
  // The later state must be pushed before the undo, so that the redo below has something to return
  // to.
  ASSERT_EQ(wexo_push_undo_state(create_undo_bmp_state(sheet, 78), stack, 0), 1);
  cbuffer *current = wexo_undo(stack);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(restore_undo_bmp_state(current, sheet, stack), 77);
  EXPECT_EQ(pixels(sheet), sheet0);
  EXPECT_EQ(pixels(rec->selection), sel0);
  EXPECT_EQ(std::vector<int32_t>(std::begin(cart->sprite_flags), std::end(cart->sprite_flags)), flags0);
  // Entry 2 was saved as 2 * 3 = 6 before it was set to 99.
  EXPECT_EQ(pstate.editor_state.sprite_editor[2], 6);
  EXPECT_EQ(pstate.editor_state.common[1], 44);
  // Redo brings the later state back the same way.
  current = wexo_redo(stack);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(restore_undo_bmp_state(current, sheet, stack), 78);
  // The 99 was already set when state 78 was made, so the redo brings it back.
  EXPECT_EQ(pstate.editor_state.sprite_editor[2], 99);
  EXPECT_NE(pixels(sheet), sheet0);
}

TEST_F(ToolState, MapStateCarriesSelectionAndFloatingBitmap) {
  cbitmap *map = cart->map_bitmap;
  dbmp *rec = pstate.map_dbmp;
  // The floating bitmap belongs to the record. Its odd size and a position partly off the map
  // check that width, height and sign survive the trip.
  rec->floating = wexo_create_bitmap(3, 2, 8);
  rec->floating->rows[1][2] = 9;
  rec->floating_x = -4;
  rec->floating_y = 70;
  rec->selection->rows[5][6] = 1;
  for (int i = 0; i < 6; i++) pstate.editor_state.map_editor[i] = 10 + i;
  map->rows[2][3] = 42;
  undo_stack *stack = cart->undo[1];
  wexo_push_undo_state(create_undo_bmp_state(map, 5), stack, 0);
  map->rows[2][3] = 43;
  // Freed and set to null, so the restore has to build a new bitmap from the state's bytes.
  wexo_destroy_bitmap(rec->floating);
  rec->floating = nullptr;
  rec->floating_x = rec->floating_y = 0;
  pstate.editor_state.map_editor[4] = 0;
  ASSERT_EQ(wexo_push_undo_state(create_undo_bmp_state(map, 6), stack, 0), 1);
  cbuffer *current = wexo_undo(stack);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(restore_undo_bmp_state(current, map, stack), 5);
  EXPECT_EQ(map->rows[2][3], 42);
  ASSERT_NE(rec->floating, nullptr);
  EXPECT_EQ(rec->floating->width, 3);
  EXPECT_EQ(rec->floating->rows[1][2], 9);
  EXPECT_EQ(rec->floating_x, -4);
  EXPECT_EQ(rec->floating_y, 70);
  ASSERT_NE(rec->selection, nullptr);
  EXPECT_EQ(rec->selection->rows[5][6], 1);
  // Entry 4 was saved as 10 + 4.
  EXPECT_EQ(pstate.editor_state.map_editor[4], 14);
}

// Undo states and patches are read back as bytes with lengths inside them, so each length must be
// checked against the bytes present before anything is copied.
TEST_F(ToolState, DamagedStatesAndPatchesStayInBounds) {
  cbitmap *sheet = cart->sprite_sheet;
  // A patch claiming bytes past the state, the bitmap and its own mask.
  undo_stack *stack = cart->undo[0];
  // Read as a little-endian word, the first four bytes are 0x7fffffff, far more than the 20 state
  // bytes written below.
  uint8_t patch[16] = {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  // Replaces the stack's last patch, which the restore reads along with the state.
  wexo_clear_buffer(stack->last_patch);
  wexo_fwrite(patch, 1, sizeof patch, stack->last_patch);
  cbuffer *state = wexo_create_buffer(0);
  uint8_t bytes[20] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  wexo_fwrite(bytes, 1, sizeof bytes, state);
  EXPECT_EQ(restore_undo_bmp_state(state, sheet, stack), 0);
  EXPECT_EQ(sheet->rows[0][19], 7);  // only the 20 state bytes were there to copy
  EXPECT_EQ(sheet->rows[0][20], 0);
  wexo_destroy_buffer(state);

  // read_bitmap refuses sizes the bytes left cannot hold.
  struct {
    std::vector<int32_t> words;
    int extra;
    bool made;
  } cases[] = {
      {{0}, 0, false},          {{2, 2}, 4, true},          {{2, 2}, 3, false},
      {{-1, 5}, 100, false},    {{0x10000, 0x10000}, 8, false}, {{3, 0}, 8, false},
  };
  for (const auto &c : cases) {
    cbuffer *b = wexo_create_buffer(0);
    for (int32_t w : c.words) wexo_fwrite_int32(w, b);
    for (int i = 0; i < c.extra; i++) wexo_fwrite_uint8(uint8_t(i + 1), b);
    // Writing moved the position to the end, so it goes back to 0 for read_bitmap.
    b->pos = 0;
    cbitmap *got = read_bitmap(b);
    EXPECT_EQ(got != nullptr, c.made) << c.words[0];
    if (got) {
      // The pixels are 1, 2, 3, 4 in row order, so the last one is 4.
      EXPECT_EQ(got->rows[1][1], 4);
    }
    wexo_destroy_bitmap(got);
    wexo_destroy_buffer(b);
  }
}

TEST_F(ToolState, BitmapBackupSwapsPixelsFlagsAndClearsTheSelection) {
  cbitmap *sheet = cart->sprite_sheet;
  dbmp *rec = pstate.sheet_dbmp;
  sheet->rows[1][1] = 5;
  cart->sprite_flags[3] = 9;
  rec->selection->rows[7][7] = 1;
  backup_bmp(sheet, rec);
  EXPECT_EQ(rec->saved_selection->rows[7][7], 1);
  sheet->rows[1][1] = 6;
  cart->sprite_flags[3] = 10;
  // Exchanges pixels and flags with the backup, which is why the second restore below acts as
  // redo. The live selection is emptied as well.
  restore_bmp(sheet, rec);
  EXPECT_EQ(sheet->rows[1][1], 5);
  EXPECT_EQ(cart->sprite_flags[3], 9);
  EXPECT_EQ(selection_active(rec->selection), 0);
  restore_bmp(sheet, rec);  // redo
  EXPECT_EQ(sheet->rows[1][1], 6);
  EXPECT_EQ(cart->sprite_flags[3], 10);

  // restore_sfx reads octave, note, waveform, volume, effect, custom per row.
  dbmp *notes = create_dbmp(8, 32);
  const uint8_t row[6] = {3, 14, 6, 2, 5, 1};
  std::memcpy(notes->backup->rows[4], row, 6);
  restore_sfx(&cart->sfx[0], notes);
  // Octave 3 gives 36, and 38 leaves 2 for the note, so a note of 14 counts as 14 - 12.
  EXPECT_EQ(cart->sfx[0].notes[4].pitch.load(), 38);
  EXPECT_EQ(cart->sfx[0].notes[4].waveform.load(), 6);
  EXPECT_EQ(cart->sfx[0].notes[4].effect.load(), 5);
  // The 1 in the row is stored in the note as 0x80.
  EXPECT_EQ(cart->sfx[0].notes[4].custom.load(), 0x80);
  EXPECT_EQ(notes->backup->rows[4][0], 0);
  destroy_dbmp(notes);
}

// With a selection the area is its bounding box and the call returns 1. Without one it returns 0
// and still fills the box, from the map's visible part or the current sprite block.
TEST_F(ToolState, SelectedArea) {
  vorn5_rect r{};
  dbmp *map = pstate.map_dbmp, *sheet = pstate.sheet_dbmp;
  map->selection->rows[4][9] = map->selection->rows[20][2] = 1;
  EXPECT_EQ(get_selected_area(map, &r), 1);
  // The edges are inclusive: the marks at x 9, y 4 and x 2, y 20 give 2..9 by 4..20.
  EXPECT_EQ((std::vector<int>{r.x0, r.y0, r.x1, r.y1}), (std::vector<int>{2, 4, 9, 20}));
  wexo_clear_bitmap(map->selection);
  int32_t *m = pstate.editor_state.map_editor;
  // Each box is the camera position plus the visible size less one. The width is 16 cells at zoom
  // 0 and doubles with each step, 64 at 2 and 128 at 3; zoom 9 gives 128 too.
  struct {
    int zoom, full, second;
    std::vector<int> box;
  } views[] = {
      {0, 0, 0, {5, 6, 5 + 15, 6 + 8}},   {2, 1, 0, {5, 6, 5 + 63, 6 + 55}},
      {3, 1, 1, {5, 6, 5 + 127, 6 + 127}}, {9, 0, 0, {5, 6, 5 + 127, 6 + 67}},  // zoom past the shift
  };
  for (const auto &v : views) {
    m[MAP_EDITOR_CAMERA_X] = 5;
    m[MAP_EDITOR_CAMERA_Y] = 6;
    m[MAP_EDITOR_ZOOM] = v.zoom;
    m[MAP_EDITOR_FULL_VIEW] = v.full;
    m[MAP_EDITOR_SECOND_SWITCH] = v.second;
    EXPECT_EQ(get_selected_area(map, &r), 0);
    EXPECT_EQ((std::vector<int>{r.x0, r.y0, r.x1, r.y1}), v.box) << v.zoom;
  }
  pstate.editor_state.current_sprite = 18;
  pstate.editor_state.sprite_editor[SPRITE_EDITOR_BLOCK_W] = 2;
  pstate.editor_state.sprite_editor[SPRITE_EDITOR_BLOCK_H] = 1;
  EXPECT_EQ(get_selected_area(sheet, &r), 0);
  // Sprite 18 is column 2, row 1 of a sheet 16 sprites wide, so the box starts at 16, 8. Two
  // sprites by one make it 16 by 8 pixels.
  EXPECT_EQ((std::vector<int>{r.x0, r.y0, r.x1, r.y1}), (std::vector<int>{16, 8, 31, 15}));
}

// A dropped picture keeps the sheet's state on the cart's first undo stack
// before it goes to the serial channel: one state a drop.
TEST_F(ToolState, DroppedPictureAddsOneSheetState) {
  const test_util::TempDir made("tools_drop_");
  ASSERT_FALSE(made.path().empty());
  const std::string png = made / "pic.png";
  cbitmap *picture = wexo_create_bitmap(16, 16, 32);
  ASSERT_EQ(wexo_save_png(png.c_str(), picture), 0);
  wexo_destroy_bitmap(picture);
  pstate.cart_state.machine_mode = 1;
  pstate.cart_state.cart_program = 1;
  undo_stack *stack = cart->undo[0];
  // Puts the path in place again for each drop, as if the same file were dropped anew.
  auto drop = [&] {
    std::snprintf(wexo_state.dropped_file, sizeof wexo_state.dropped_file, "%s", png.c_str());
    handle_dropped_file();
  };
  ASSERT_EQ(stack->current->length, 0);
  drop();
  EXPECT_GT(stack->current->length, 0);
  // The first state has nothing before it, so it becomes the current one and leaves no undo step.
  EXPECT_EQ(stack->undo->length, 0);
  // Copies the bytes, since the stack's own buffer changes with the next drop.
  cbuffer *first = wexo_create_buffer(0);
  wexo_fwrite(stack->current->data, 1, size_t(stack->current->length), first);
  // Changes the sheet so that the second state differs from the first.
  cart->sprite_sheet->rows[7][7] = 3;
  drop();
  ASSERT_NE(stack->undo->length, 0);
  cbuffer *back = wexo_undo(stack);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->length, first->length);
  EXPECT_EQ(std::memcmp(back->data, first->data, size_t(first->length)), 0);
  EXPECT_EQ(wexo_undo(stack), nullptr);  // exactly one step per drop
  wexo_destroy_buffer(first);
  // Takes the file back from the serial channel, so later tests do not find it there.
  serial_set_dropped_image_file(nullptr);
}

// ------------------------------------------------------------ forum readers

TEST(ForumReaders, CutTextsAndBadSizes) {
  EXPECT_EQ(convert_forum_code_to_bmp("no tag"), nullptr);
  // The first two digits are the width and the next two the height, in hex. Zero for either, or a
  // missing height, gives no bitmap.
  EXPECT_EQ(convert_forum_code_to_bmp("[gfx]0005123"), nullptr);
  EXPECT_EQ(convert_forum_code_to_bmp("[gfx]0300"), nullptr);
  EXPECT_EQ(convert_forum_code_to_bmp("[gfx]03"), nullptr);
  // Text before the tag is skipped. A and b are read as 10 and 11 in either case, and Z is no hex
  // digit, so the remaining pixels stay 0.
  cbitmap *b = convert_forum_code_to_bmp("x[gfx]0202AbZ[/gfx]");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((std::vector<int>{b->rows[0][0], b->rows[0][1], b->rows[1][0], b->rows[1][1]}),
            (std::vector<int>{10, 11, 0, 0}));
  wexo_destroy_bitmap(b);
  b = convert_forum_code_to_bmp("[gfx]0201123456");  // extra pixels dropped
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rows[0][1], 2);
  wexo_destroy_bitmap(b);

  EXPECT_EQ(convert_forum_code_to_song("[sf]"), nullptr);
  // A text cut after the count still makes a cart: the count of 5 is kept although no sfx
  // followed.
  vorn5_cart *c = convert_forum_code_to_song("[sfx]05");  // cut after n
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sfx[0].speed.load(), 1);  // nothing read: the record's defaults
  EXPECT_EQ(c->sprite_flags[FORUM_CLIP_SFX_COUNT], 5);
  wexo_destroy_vorn5_cart(c);
  // After the two counts, 07 names the slot, and the two bytes that follow go to the start of sfx
  // 7. The rest of that block stays 0.
  c = convert_forum_code_to_song("[sfx]0101" "07" "0102");  // a block cut short
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x3200 + 68 * 7), 1);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x3200 + 68 * 7 + 1), 2);
  EXPECT_EQ(vorn5_peek(nullptr, c, 0x3200 + 68 * 7 + 65), 0);
  // With a pattern count present the sfx count is 64, not the 1 in the text, because blocks go to
  // the slots they name.
  EXPECT_EQ(c->sprite_flags[FORUM_CLIP_SFX_COUNT], 64);
  EXPECT_EQ(c->sprite_flags[FORUM_CLIP_PATTERN_COUNT], 1);
  wexo_destroy_vorn5_cart(c);

  // 300 does not fit in two hex digits, whose largest value is 255, so the output string must stay
  // untouched.
  cbitmap *wide = wexo_create_bitmap(300, 1, 8);
  std::string out = "unchanged";
  convert_bmp_to_forum_code(wide, &out, 0);
  EXPECT_EQ(out, "unchanged");
  wexo_destroy_bitmap(wide);
  cbitmap *two = wexo_create_bitmap(2, 1, 8);
  two->rows[0][0] = 1;
  // One digit a pixel keeps the low four bits: 18 is 0x12 and is written as 2.
  two->rows[0][1] = 18;
  convert_bmp_to_forum_code(two, &out, 0);
  EXPECT_EQ(out, "[gfx]020112[/gfx]");
  wexo_destroy_bitmap(two);
}

// ------------------------------------------------------------ serializer

std::string run_and_stringify(lua_State *L, const std::string &script, int depth) {
  // Empties the stack so that the script's result lies at index 1, where callers still find it
  // after the return.
  lua_settop(L, 0);
  if (luaL_loadstring(L, script.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    const char *why = lua_tostring(L, -1);
    // A script that fails gives its error as the text, so the caller's comparison shows the
    // reason.
    return std::string("error: ") + (why ? why : "?");
  }
  std::string out;
  const int32_t n = stringify_object(L, 1, out, 0, depth);
  // The output started empty, so the returned count must equal its length.
  EXPECT_EQ(n, int32_t(out.size()));
  EXPECT_EQ(lua_gettop(L), 1);
  return out;
}

// Deep equality of the tables (or values) at a and b.
bool same_value(lua_State *L, int a, int b) {
  // Relative indexes would shift with the pushes below, so both are made absolute first.
  a = lua_absindex(L, a);
  b = lua_absindex(L, b);
  if (lua_type(L, a) != LUA_TTABLE || lua_type(L, b) != LUA_TTABLE) return lua_rawequal(L, a, b) != 0;
  // The first pass finds keys of a that b lacks or holds differently, the second those only b has.
  // A missing key reads as nil, which no value from lua_next equals. Tables that contain
  // themselves would recurse without end.
  for (int pass = 0; pass < 2; pass++) {
    const int from = pass ? b : a, to = pass ? a : b;
    lua_pushnil(L);
    while (lua_next(L, from)) {
      lua_pushvalue(L, -2);
      lua_rawget(L, to);
      const bool same = same_value(L, -1, -2);
      // Drops both values but keeps the key, which lua_next needs for the next step.
      lua_pop(L, 2);
      if (!same) {
        // The key is still on the stack on this early exit and has to go too.
        lua_pop(L, 1);
        return false;
      }
    }
  }
  return true;
}

TEST(Serializer, ValuesAsConstructorText) {
  lua_State *L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  // Depth limits how far tables are followed: at depth 1 the inner table becomes nil. The list
  // part ends at the first nil, so the 4 after it gets its key, while an entry with the key true
  // is left out. A null out means only the round trip is checked.
  struct {
    const char *script;
    int depth;
    const char *out;
    bool round_trip;
  } cases[] = {
      {"return {1, 2, x = 'a\"b'}", 2, "{1,2,x=\"a\\\"b\"}", true},
      {"return {[2] = 5, [3] = 6}", 2, nullptr, true},
      {"return {{{}}}", 1, "{nil}", false},
      {"return 3", 2, "3", false},
      {"return '\"'", 2, "\"\\\"\"", false},
      {"return {[true] = 1, 2}", 2, "{2}", false},
      {"return -0.5", 0, "-0.5", false},
      {"return function() end", 3, "nil", false},
      {"return {true, false, nil, 4}", 1, "{true,false,[4]=4}", false},
  };
  for (const auto &c : cases) {
    const std::string out = run_and_stringify(L, c.script, c.depth);
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.script;
    }
    if (!c.round_trip) continue;
    // Runs the script again so that the original lies at index 1 and the table read back from the
    // text at index 2.
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadstring(L, c.script), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    ASSERT_EQ(luaL_loadstring(L, ("return " + out).c_str()), 0) << out;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_TRUE(same_value(L, 1, 2)) << c.script << " -> " << out;
  }
  // The keyed entries follow lua_next, whatever it is.
  const std::string keyed = run_and_stringify(L, "return {[2] = 5, [3] = 6}", 2);
  EXPECT_TRUE(keyed == "{[2]=5,[3]=6}" || keyed == "{[3]=6,[2]=5}") << keyed;
  std::string order = "{";
  lua_pushnil(L);
  bool first = true;
  // The table is still at index 1 from run_and_stringify, so this walk meets the same entries in
  // the same order.
  while (lua_next(L, 1)) {
    order += std::string(first ? "" : ",") + "[" + std::to_string(lua_tointeger(L, -2)) + "]=" +
             std::to_string(lua_tointeger(L, -1));
    first = false;
    lua_pop(L, 1);
  }
  EXPECT_EQ(keyed, order + "}");
  // A table that holds itself ends at the nesting bound, whatever the depth.
  const std::string self = run_and_stringify(L, "local t = {} t[1] = t return t", 1 << 30);
  // Each level adds an opening and a closing brace, and the innermost place holds the three
  // letters of nil.
  EXPECT_EQ(self.size(), size_t(STRINGIFY_MAX_NESTING) * 2 + 3);
  lua_close(L);
}

TEST(Serializer, EscapeIsCutAtTheBufferWithoutSplittingAPair) {
  EXPECT_STREQ(escape_string("say \"hi\""), "say \\\"hi\\\"");
  EXPECT_STREQ(escape_string(nullptr), "");
  const std::string quotes(20000, '"');
  // Each quote becomes two characters. The buffer has room for 32767, so 16383 pairs fit, 32766
  // characters, and the last place stays unused because half a pair would leave a lone backslash.
  EXPECT_EQ(std::strlen(escape_string(quotes.c_str())), 32766u);
  const std::string plain(40000, 'a');
  // Plain letters need no pairs and fill the room to the last character.
  EXPECT_EQ(std::strlen(escape_string(plain.c_str())), 32767u);
}

TEST_F(ToolState, CodeTabsFollowTheLetterStyleSetting) {
  // Changing the setting alone does not reach the tabs; update_punycode_encoding copies it into
  // each one.
  app.punycode_mode = 1;
  update_punycode_encoding();
  for (ctext *t : pstate.code_tabs) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->letter_style, 1);
  }
  app.punycode_mode = 0;
  wexo_destroy_ctext(pstate.code_tabs[3]);
  // The slot must be null after the destroy, since the update and the loop below tell an empty
  // slot by that.
  pstate.code_tabs[3] = nullptr;  // empty slots are skipped
  update_punycode_encoding();
  for (ctext *t : pstate.code_tabs)
    if (t) {
      EXPECT_EQ(t->letter_style, 0);
    }
}

}  // namespace
