// The sound editor's snapshots and clipboard (see the header for the layout
// and the invariants).
#include "vorn5_sound_clip.h"

#include <algorithm>
#include <cstring>

#include "vorn5_forum.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "wexo_sound.h"
#include "wexo_system.h"

namespace {

constexpr int kSfxBytes = 68;
constexpr int kPadBytes = 16;  // after the pattern words

// fn(word, mask) for every sound word of the cart in layout order; mask is
// the range the record keeps for that word.
template <typename Cart, typename F>
void each_sound_word(Cart &cart, F fn) {
  // This walk defines the byte layout for both write_sound_words and read_sound_words. Adding,
  // removing or reordering a field changes old snapshots' meaning, and SOUND_WORDS_BYTES has to
  // match the number of words visited. The masks matter when reading; the writer ignores them.
  for (auto &s : cart.sfx) {
    fn(s.filter_bits, 0xfeu);
    fn(s.editor_mode, 1u);
    fn(s.speed, 0xffu);
    fn(s.loop_start, 0xffu);
    fn(s.loop_end, 0xffu);
    for (auto &n : s.notes) {
      fn(n.pitch, 63u);
      fn(n.waveform, 7u);
      fn(n.volume, 7u);
      fn(n.effect, 7u);
      fn(n.custom, 0x80u);
    }
  }
  // Channels keep all 8 bits, so the bits above the 6-bit sfx number survive a restore.
  for (auto &p : cart.music)
    for (auto &ch : p.sfx) fn(ch, 0xffu);
  for (auto &f : cart.pattern_flags) fn(f, 0xffu);
}

// Bytes are stored lowest first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
// Going through unsigned keeps negative values exact, -1 being four 0xff bytes.
void put32(uint8_t *p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

int32_t get32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The cart's sound layout into out (SOUND_WORDS_BYTES).
void write_sound_words(const vorn5_cart &cart, uint8_t *out) {
  uint8_t *p = out;
  each_sound_word(cart, [&p](const wexo_shared_i32 &w, uint32_t) {
    put32(p, w.load());
    p += 4;
  });
  // The padding is zeroed so that equal sounds give equal bytes; read_sound_words never looks at
  // it.
  std::memset(p, 0, kPadBytes);
}

// The layout read back into the cart, each word masked to its range.
void read_sound_words(vorn5_cart &cart, const uint8_t *in) {
  const uint8_t *p = in;
  // The lock spans the whole walk, so code that takes the same lock cannot meet a mixture of old
  // and new words.
  wexo_lock_audio();
  each_sound_word(cart, [&p](wexo_shared_i32 &w, uint32_t mask) {
    // Masking wraps and does not clamp: a stored pitch of 70 comes back as 6. Whatever the buffer
    // holds, the record's words stay in range.
    w = int32_t(uint32_t(get32(p)) & mask);
    p += 4;
  });
  wexo_unlock_audio();
}

// Takes no lock itself; both callers hold the audio lock around it. The volumes of 0 make the slot
// count as empty for sfx_is_empty.
void clear_sfx(sfx_record &s) {
  s.filter_bits = s.editor_mode = s.speed = s.loop_start = s.loop_end = 0;
  for (sfx_note &n : s.notes) n.pitch = n.waveform = n.volume = n.effect = n.custom = 0;
}

// Sound effects are compared in their 68-byte memory form.
bool same_sfx(const vorn5_cart *a, int i, const vorn5_cart *b, int j) {
  for (int k = 0; k < kSfxBytes; k++)
    if (vorn5_peek(nullptr, a, 0x3200 + kSfxBytes * i + k) != vorn5_peek(nullptr, b, 0x3200 + kSfxBytes * j + k))
      return false;
  return true;
}

// Volume alone decides. A slot with pitches or waveforms set but no volume counts as empty, and
// do_paste_patterns may overwrite it.
bool sfx_is_empty(const sfx_record &s) {
  return std::none_of(std::begin(s.notes), std::end(s.notes), [](const sfx_note &n) { return n.volume.load() > 0; });
}

int clip_count(const vorn5_cart *clipboard, int which) {
  // The counts live in ordinary sprite-flag words, so they are bounded here before they serve as
  // loop limits over 64-entry arrays.
  return std::clamp(clipboard->sprite_flags[which], 0, 64);
}

void clear_clipboard_sound(vorn5_cart *clipboard) {
  wexo_lock_audio();
  for (sfx_record &s : clipboard->sfx) clear_sfx(s);
  for (music_pattern &p : clipboard->music)
    for (wexo_shared_i32 &ch : p.sfx) ch = 0;
  for (wexo_shared_i32 &f : clipboard->pattern_flags) f = 0;
  wexo_unlock_audio();
  // Both counts go to 0 with the sounds, so a copy has to set its own counts after this call.
  clipboard->sprite_flags[FORUM_CLIP_SFX_COUNT] = clipboard->sprite_flags[FORUM_CLIP_PATTERN_COUNT] = 0;
}

void clear_move_marks() {
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  tc.move_pending = 0;
  tc.move_first = tc.move_last = -1;
}

}  // namespace

void reset_tool_clipboard() {
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  wexo_destroy_bitmap(tc.note_clipboard);
  wexo_destroy_vorn5_cart(tc.sound_clipboard);
  // The pointers are nulled after the destroy calls so that get_sound_clipboard makes a new record
  // and do_paste_sfx finds nothing to paste.
  tc.note_clipboard = nullptr;
  tc.sound_clipboard = nullptr;
  tc.clip_kind = 0;
  clear_move_marks();
}

// The record is made on first use and stays owned by the tool clipboard. The result is null when
// creation fails, and reset_tool_clipboard ends the life of a pointer obtained earlier.
vorn5_cart *get_sound_clipboard() {
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  if (!tc.sound_clipboard) tc.sound_clipboard = wexo_create_vorn5_cart();
  return tc.sound_clipboard;
}

void backup_audio(const vorn5_cart *cart, uint8_t *buffer) {
  if (!cart || !buffer) return;
  // The buffer must have room for AUDIO_BACKUP_BYTES; whatever lies beyond the sound words is left
  // at 0.
  std::memset(buffer, 0, AUDIO_BACKUP_BYTES);
  write_sound_words(*cart, buffer);
}

void restore_audio(vorn5_cart *cart, uint8_t *buffer) {
  if (!cart || !buffer) return;
  static uint8_t current[SOUND_WORDS_BYTES];
  // The current sounds are saved before they are overwritten and then go into the caller's buffer.
  // The call is thus a swap, and a second one with the same buffer goes back again. The static
  // scratch array means two calls must not overlap.
  write_sound_words(*cart, current);
  read_sound_words(*cart, buffer);
  std::memcpy(buffer, current, SOUND_WORDS_BYTES);
}

void backup_sfx() {}

void restore_sfx(sfx_record *sfx, dbmp *record) {
  if (!sfx || !record) return;
  cbitmap *b = record->backup;
  if (!b || b->depth != 8 || !b->rows || b->width < 6 || b->height < VORN5_SFX_NOTES) return;
  wexo_lock_audio();
  for (int i = 0; i < VORN5_SFX_NOTES; i++) {
    const uint8_t *row = b->rows[i];
    sfx_note &n = sfx->notes[i];
    // Here column 0 is the octave and column 1 the note in it, whereas the note clipboard has them
    // the other way round. 3 and 4 give 40; 5 and 11 give 71, cut to 63.
    n.pitch = std::min(row[0] * 12 + row[1] % 12, 63);
    n.waveform = row[2] & 7;
    n.volume = row[3] & 7;
    n.effect = row[4] & 7;
    n.custom = row[5] ? 0x80 : 0;
  }
  wexo_unlock_audio();
  // The bitmap is used up by the restore: another call before it is refilled would read cleared
  // pixels.
  wexo_clear_bitmap(b);
}

void do_copy_sfx(const sfx_record *sfx, const cbitmap *selection) {
  if (!sfx) return;
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  wexo_set_clipboard_text("");
  // The kinds set in this file are 0 for nothing, 1 for notes, 2 for sound effects and 3 for
  // patterns.
  tc.clip_kind = 1;
  wexo_destroy_bitmap(tc.note_clipboard);
  tc.note_clipboard = wexo_create_bitmap(6, VORN5_SFX_NOTES, 8);
  cbitmap *clip = tc.note_clipboard;
  if (!clip) return;
  // The marker separates a column that was not copied from a copied value of 0; do_paste_sfx
  // leaves the marked fields alone.
  for (int y = 0; y < clip->height; y++) std::memset(clip->rows[y], NOTE_CLIP_EMPTY, 6);
  // Without a usable selection the copy still replaces the old clip, with one that is all markers,
  // and reports 0 notes.
  const bool usable = selection && selection->depth == 8 && selection->rows && selection->width >= 6;
  int first = -1, copied = 0;
  for (int i = 0; usable && i < std::min(int(VORN5_SFX_NOTES), selection->height); i++) {
    bool column[6];
    for (int c = 0; c < 6; c++) column[c] = selection->rows[i][c] != 0;
    column[5] = column[5] || column[2];  // the custom flag goes with the waveform
    if (std::none_of(column, column + 6, [](bool b) { return b; })) continue;
    if (first < 0) first = i;
    const sfx_note &n = sfx->notes[i];
    const int pitch = n.pitch.load();
    // Pitch 40 is split into note 4 and octave 3, so that either can be pasted alone.
    const int values[6] = {pitch % 12, pitch / 12, n.waveform.load(), n.volume.load(), n.effect.load(),
                           n.custom.load() ? 1 : 0};
    // Rows count from the first selected note, and gaps are kept: notes 5 and 8 go to rows 0 and
    // 3, and pasted at 10 they land on 10 and 13.
    uint8_t *row = clip->rows[i - first];
    for (int c = 0; c < 6; c++)
      if (column[c]) row[c] = uint8_t(values[c]);
    copied++;
  }
  show_message_2("copied %d notes", 2000, copied, 0);
}

void do_paste_sfx(sfx_record *sfx, int first_note) {
  const cbitmap *clip = pstate.tool_clipboard.note_clipboard;
  if (!sfx || !clip || clip->depth != 8 || clip->width < 6) return;
  first_note = std::clamp(first_note, 0, VORN5_SFX_NOTES - 1);
  int pasted = 0;
  wexo_lock_audio();
  // Rows that would fall past the last note are dropped, not wrapped round.
  for (int r = 0; r <= VORN5_SFX_NOTES - 1 - first_note && r < clip->height; r++) {
    const uint8_t *row = clip->rows[r];
    sfx_note &n = sfx->notes[first_note + r];
    bool any = false;
    int pitch = n.pitch.load();
    // The note within the octave before the octave, so both apply.
    if (row[0] != NOTE_CLIP_EMPTY) pitch = pitch - pitch % 12 + row[0] % 12;
    // On a note of pitch 40, octave 2 alone gives 28, note 7 alone gives 43, and both together
    // give 31.
    if (row[1] != NOTE_CLIP_EMPTY) pitch = pitch % 12 + row[1] * 12;
    if (row[0] != NOTE_CLIP_EMPTY || row[1] != NOTE_CLIP_EMPTY) {
      // Mixing a pasted octave with the note already there can pass the range: octave 5 on note 11
      // makes 71, stored as 63.
      n.pitch = std::min(pitch, 63);
      any = true;
    }
    // The order must match clip columns 2 to 5, as the loop picks the field by c - 2.
    wexo_shared_i32 *fields[4] = {&n.waveform, &n.volume, &n.effect, &n.custom};
    for (int c = 2; c < 6; c++) {
      if (row[c] == NOTE_CLIP_EMPTY) continue;
      *fields[c - 2] = c == 5 ? (row[c] ? 0x80 : 0) : row[c] & 7;
      any = true;
    }
    if (any) pasted++;
  }
  wexo_unlock_audio();
  show_message_2("pasted %d notes", 2000, pasted, 0);
}

void do_copy_sfxes(const vorn5_cart *cart, vorn5_cart *clipboard, int first, int last, int cut) {
  if (!cart || !clipboard) return;
  first = std::clamp(first, 0, VORN5_SFX_COUNT - 1);
  last = std::clamp(last, 0, VORN5_SFX_COUNT - 1);
  pstate.tool_clipboard.clip_kind = 2;
  clear_clipboard_sound(clipboard);
  const int count = last < first ? 0 : last - first + 1;
  wexo_lock_audio();
  // The range is packed to the front of the clipboard: sfx 10..12 become slots 0..2, and the forum
  // text numbers them that way too.
  for (int i = 0; i < count; i++) clipboard->sfx[i] = cart->sfx[first + i];
  wexo_unlock_audio();
  clipboard->sprite_flags[FORUM_CLIP_SFX_COUNT] = count;
  convert_sfxes_to_forum_code(clipboard, count, nullptr, 0);
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  if (cut) {
    // A cut leaves the cart unchanged for now. The marks make the next do_paste_sfxes clear the
    // source range and redirect its references.
    tc.move_pending = 1;
    tc.move_first = first;
    tc.move_last = last;
    show_message_2("marked %d sfx to move", 2000, count, 0);
  } else {
    // A plain copy cancels an earlier cut; otherwise the next paste would clear the range marked
    // then.
    clear_move_marks();
    if (first == last) show_message_2("copied sfx %d", 2000, first, 0);
    else show_message_2("copied sfxes %d..%d", 2000, first, last);
  }
}

void do_paste_sfxes(const vorn5_cart *clipboard, vorn5_cart *cart, int target) {
  if (!clipboard || !cart) return;
  vorn5_tool_clipboard &tc = pstate.tool_clipboard;
  target = std::clamp(target, 0, VORN5_SFX_COUNT - 1);
  const int count = clip_count(clipboard, FORUM_CLIP_SFX_COUNT);
  const bool moving = tc.move_pending && tc.move_first >= 0 && tc.move_first < VORN5_SFX_COUNT;
  wexo_lock_audio();
  // The source is cleared before the paste because the ranges may overlap. Moving 4..6 to 5 clears
  // 4, 5 and 6, then writes 5, 6 and 7; clearing afterwards would erase two of the new ones. The
  // sounds themselves are held in the clipboard meanwhile.
  if (moving)
    for (int i = 0; i < count && tc.move_first + i < VORN5_SFX_COUNT; i++) clear_sfx(cart->sfx[tc.move_first + i]);
  int pasted = 0;
  for (int i = 0; i < count && target + i < VORN5_SFX_COUNT; i++, pasted++) cart->sfx[target + i] = clipboard->sfx[i];
  if (moving) {
    // What named the moved sfx names them where they went: pattern channels
    // by their low 6 bits (off or not), custom instruments up to 7.
    const int first = tc.move_first, last = tc.move_last;
    for (music_pattern &p : cart->music) {
      for (wexo_shared_i32 &ch : p.sfx) {
        // With 4..6 moved to 10, channel 0x45 has index 5, which moves to 11, and is stored as
        // 0x4b with its upper bit kept. Each channel is read and rewritten once, so a new number
        // is not mapped again.
        const int v = ch.load(), index = v & 63;
        const int moved = target + index - first;
        if (index >= first && index <= last && moved <= 63) ch = (v & ~63) | moved;
      }
    }
    // This runs after the paste so that instrument references inside the moved sfx are redirected
    // as well.
    for (sfx_record &s : cart->sfx) {
      for (sfx_note &n : s.notes) {
        const int w = n.waveform.load();
        const int moved = target + w - first;
        if (n.custom.load() && w >= first && w <= last && moved <= 7) n.waveform = moved;
      }
    }
  }
  wexo_unlock_audio();
  if (!moving) {
    show_message_2("pasted %d sfx", 2000, pasted, 0);
    return;
  }
  show_message_2("moved %d sfx", 2000, pasted, 0);
  // The clipboard keeps its sounds, so pasting again makes a plain copy. The old range may stay in
  // the marks because it counts only while move_pending is set.
  tc.move_pending = 0;
}

void do_copy_patterns(vorn5_cart *cart, vorn5_cart *clipboard, int first, int last, int cut) {
  if (!cart || !clipboard) return;
  first = std::clamp(first, 0, VORN5_PATTERN_COUNT - 1);
  last = std::clamp(last, 0, VORN5_PATTERN_COUNT - 1);
  pstate.tool_clipboard.clip_kind = 3;
  clear_clipboard_sound(clipboard);
  const int count = last < first ? 0 : last - first + 1;
  wexo_lock_audio();
  // All sfx are taken under their own numbers, so the channels of the copied patterns stay valid
  // within the clipboard.
  for (int i = 0; i < VORN5_SFX_COUNT; i++) clipboard->sfx[i] = cart->sfx[i];
  for (int i = 0; i < count; i++) {
    clipboard->music[i] = cart->music[first + i];
    clipboard->pattern_flags[i] = cart->pattern_flags[first + i];
    if (!cut) continue;
    // The pattern has been copied just above, so it can be blanked now. The values 0x41 to 0x44
    // lie above 63 and name no sfx for the paste and forum code.
    for (int c = 0; c < 4; c++) cart->music[first + i].sfx[c] = 0x41 + c;
    cart->pattern_flags[first + i] = 0;
  }
  wexo_unlock_audio();
  clipboard->sprite_flags[FORUM_CLIP_SFX_COUNT] = VORN5_SFX_COUNT;
  clipboard->sprite_flags[FORUM_CLIP_PATTERN_COUNT] = count;
  // The text is made from the clipboard, where the patterns start at 0 and still have their
  // channels after a cut.
  convert_patterns_to_forum_code(clipboard, count, nullptr, 0);
  show_message_2(cut ? "cut %d patterns" : "copied %d patterns", 2000, count, 0);
}

void do_paste_patterns(const vorn5_cart *clipboard, vorn5_cart *cart, int target) {
  if (!clipboard || !cart) return;
  target = std::clamp(target, 0, VORN5_PATTERN_COUNT - 1);
  const int count = clip_count(clipboard, FORUM_CLIP_PATTERN_COUNT);
  int pasted = 0, added = 0;
  wexo_lock_audio();
  for (int i = 0; i < count && target + i < VORN5_PATTERN_COUNT; i++, pasted++) {
    music_pattern &p = cart->music[target + i];
    p = clipboard->music[i];
    cart->pattern_flags[target + i] = clipboard->pattern_flags[i];
    for (wexo_shared_i32 &ch : p.sfx) {
      const int s = ch.load();
      // Channels that name no sfx are pasted unchanged.
      if (s < 0 || s > 63) continue;
      if (same_sfx(cart, s, clipboard, s)) continue;
      int found = -1;
      // An identical sfx elsewhere in the cart is reused before a slot is spent: if clipboard sfx
      // 5 differs from cart sfx 5 but equals cart sfx 9, the channel becomes 9. This also finds
      // sfx added for earlier channels, so a shared one is added once.
      for (int j = 0; j < VORN5_SFX_COUNT && found < 0; j++)
        if (same_sfx(cart, j, clipboard, s)) found = j;
      for (int j = 0; j < VORN5_SFX_COUNT && found < 0; j++) {
        if (!sfx_is_empty(cart->sfx[j])) continue;
        cart->sfx[j] = clipboard->sfx[s];
        found = j;
        added++;
      }
      // With neither a match nor an empty slot left, the channel gets 128, which is above 63 and
      // so names no sfx.
      ch = found >= 0 ? found : 128;
    }
  }
  wexo_unlock_audio();
  show_message_2("pasted %d patterns, added %d sfx", 2000, pasted, added);
}

// The caller owns the returned buffer. It holds the sound words followed by the editor values,
// four bytes each.
cbuffer *create_undo_sfx64_state(const vorn5_cart *cart) {
  if (!cart) return nullptr;
  const int32_t size = SOUND_WORDS_BYTES + 4 * SOUND_EDITOR_VALUES;
  cbuffer *state = wexo_create_buffer(size);
  if (!state || !state->data) {
    wexo_destroy_buffer(state);
    return nullptr;
  }
  write_sound_words(*cart, state->data);
  for (int i = 0; i < SOUND_EDITOR_VALUES; i++)
    put32(state->data + SOUND_WORDS_BYTES + 4 * i, pstate.editor_state.sound_editor[i]);
  state->length = size;
  state->pos = 0;
  return state;
}

int restore_undo_sfx64_state(cbuffer *state, vorn5_cart *cart) {
  if (!state || !cart || !state->data) return 0;
  state->pos = 0;
  // A state that is too short is refused before anything in the cart or editor changes.
  if (state->length < SOUND_WORDS_BYTES + 4 * SOUND_EDITOR_VALUES) return 0;
  read_sound_words(*cart, state->data);
  for (int i = 0; i < SOUND_EDITOR_VALUES; i++)
    pstate.editor_state.sound_editor[i] = get32(state->data + SOUND_WORDS_BYTES + 4 * i);
  // The view is switched last because its number comes from the values just restored.
  set_view(pstate.editor_state.sound_editor[SOUND_EDITOR_VIEW]);
  return 1;
}
