// The sound editor's undo snapshots and the clipboard of notes, sound
// effects and music patterns (the full console's; nothing in the player
// calls them).
//
// The sound layout of the snapshots: the 64 sfx records as little-endian
// int32 words in record order (filter bits, editor-mode bit, speed, loop
// start, loop end, then per note pitch, waveform, volume, effect, custom
// flag: 42,240 bytes), then the 64 patterns' four channels (pattern by
// pattern) and the 64 pattern flag words (1,280 bytes) and 16 zero bytes.
// The record's sound words are atomics the mixer reads: every copy goes
// field by field, and values read back are masked to the ranges the record
// keeps (so a damaged snapshot cannot put out-of-range notes in a cart).
//
// The clipboard lives in pstate.tool_clipboard: its kind, the pending move
// of sound effects and the note clipboard (6 columns by 32 rows: note within
// the octave, octave, waveform, volume, effect, custom flag; 255 = none). The
// sound clipboard is a cart record whose first two sprite flags count its
// sound effects and patterns (vorn5_forum.h).
#pragma once
#include <cstdint>

#include "vorn5_cart.h"
#include "vorn5_dbmp.h"
#include "wexo_stream.h"

enum : int32_t {
  SOUND_WORDS_BYTES = 42240 + 1296,   // the sound layout above
  AUDIO_BACKUP_BYTES = 46800,         // backup_audio's buffer: the layout, then zeros
  SOUND_EDITOR_VALUES = 13,
  NOTE_CLIP_EMPTY = 255,
};

// Clipboard kind 0, no move marked, the note and sound clipboards freed (the
// editors' reset at start-up and reboot; also what shut-down calls).
void reset_tool_clipboard();
// The sound clipboard record, made on first use (null when memory runs out).
vorn5_cart *get_sound_clipboard();

// buffer holds AUDIO_BACKUP_BYTES: zeroed, then the cart's sound layout.
void backup_audio(const vorn5_cart *cart, uint8_t *buffer);
// Swaps the cart's sound with the buffer's layout (a second call redoes).
void restore_audio(vorn5_cart *cart, uint8_t *buffer);
void backup_sfx();  // does nothing
// Reads the 32 notes back from the first 32 rows of the record's backup
// bitmap (octave, note within the octave, waveform, volume, effect, custom
// flag), then clears the backup.
void restore_sfx(sfx_record *sfx, dbmp *record);

// Copies the notes whose row of `selection` (32 rows of at least 6 columns,
// non-zero = selected) selects any column into the note clipboard, the
// first such row at row 0.
void do_copy_sfx(const sfx_record *sfx, const cbitmap *selection);
// Applies the note clipboard from note first_note (clamped to 0..31) on.
void do_paste_sfx(sfx_record *sfx, int first_note);
// Sound effects first..last (clamped to 0..63) into the clipboard's slots
// 0..; with cut set they are marked to move on the next paste.
void do_copy_sfxes(const vorn5_cart *cart, vorn5_cart *clipboard, int first, int last, int cut);
// The clipboard's sound effects from target (clamped to 0..63) on; a marked
// move empties the sources and renumbers the patterns and instruments that
// named them.
void do_paste_sfxes(const vorn5_cart *clipboard, vorn5_cart *cart, int target);
// Patterns first..last (clamped to 0..63) and the whole sfx bank into the
// clipboard; with cut set the sources are emptied.
void do_copy_patterns(vorn5_cart *cart, vorn5_cart *clipboard, int first, int last, int cut);
// The clipboard's patterns from target on, each channel pointed at a cart
// sfx equal to the clipboard's (byte for byte in memory form), a copy put
// into the first empty one, or switched off (128).
void do_paste_patterns(const vorn5_cart *clipboard, vorn5_cart *cart, int target);

// The sound editor's undo state: the sound layout and the 13 sound-editor
// values; null when memory runs out.
cbuffer *create_undo_sfx64_state(const vorn5_cart *cart);
// Reads a state back into the cart and the editor values (the eleventh
// selects the editor view): 1, or 0 for none or a state too short.
int restore_undo_sfx64_state(cbuffer *state, vorn5_cart *cart);
