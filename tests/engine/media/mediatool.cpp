// The media tests' driver (never shipped):
//   mediatool xm-dump FILE        the module as text
//   mediatool xm-copy IN OUT      read, then write
//   mediatool xm-render FILE OUT  the song as s16le at 22050 Hz
// Exit 0 done, 1 failed ("mediatool: ..." on standard error), 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "wexo_csound.h"
#include "wexo_string.h"
#include "wexo_xm.h"
#include "wexo_xm_player.h"

namespace {

// Returns 1 so that a caller can return or store the result directly as the exit status.
int fail(const char *what) {
  std::fprintf(stderr, "mediatool: %s\n", what);
  return 1;
}

// Stops at the first NUL or after n characters, so a name that fills its field with no terminator
// is still read within bounds. Bytes outside 32 to 126 become '?', which keeps a name on one line
// of the dump.
std::string text_of(const char *chars, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && chars[i]; i++) s += (chars[i] >= 32 && chars[i] < 127) ? chars[i] : '?';
  return s;
}

void dump(const cxm *m) {
  std::printf("name \"%s\"\n", text_of(m->name, sizeof m->name).c_str());
  std::printf("song_length %d restart %d channels %d flags %d speed %d bpm %d\n", m->song_length, m->restart,
              m->channels, m->flags, m->speed, m->bpm);
  std::printf("orders");
  for (int32_t i = 0; i < m->song_length; i++) std::printf(" %d", m->order[i]);
  std::printf("\npatterns %d\n", m->pattern_count);
  for (int32_t p = 0; p < m->pattern_count; p++) {
    const cxm_pattern &pat = m->patterns[p];
    std::printf("pattern %d rows %d\n", p, pat.rows);
    for (int32_t r = 0; r < pat.rows; r++)
      for (int32_t c = 0; c < m->channels; c++) {
        const uint8_t *cell = pat.cells[c][r];
        // Cells whose five bytes are all zero are left out of the dump.
        if (cell[0] | cell[1] | cell[2] | cell[3] | cell[4])
          std::printf("  row %d channel %d: %02x %02x %02x %02x %02x\n", r, c, cell[0], cell[1], cell[2], cell[3],
                      cell[4]);
      }
  }
  std::printf("instruments %d\n", m->instrument_count);
  // Instruments are numbered from 1, so the loop includes instrument_count itself and entry 0 is
  // not printed.
  for (int32_t n = 1; n <= m->instrument_count; n++) {
    const cxm_instrument &ins = m->instruments[n];
    char sha[41];
    // The hash stands in the dump for the sample data. The length counts 16-bit samples, so 100
    // samples hash 200 bytes.
    wexo_sha1(ins.data, size_t(ins.length) * sizeof(int16_t), sha);
    std::printf("instrument %d \"%s\" samples %d length %d\n", n, text_of(ins.name, sizeof ins.name).c_str(),
                ins.sample_count, ins.length);
    std::printf("  volume %d finetune %d relative_note %d type %d bits %d panning %d fadeout %d\n", ins.volume,
                ins.finetune, ins.relative_note, ins.type, ins.bits, ins.panning, ins.fadeout);
    std::printf("  loop %d %d\n", ins.loop_start, ins.loop_length);
    std::printf("  volume_envelope %d:", ins.volume_points);
    for (int32_t k = 0; k < ins.volume_points; k++) std::printf(" (%d,%d)", ins.volume_x[k], ins.volume_y[k]);
    std::printf("\n  panning_envelope %d:", ins.panning_points);
    for (int32_t k = 0; k < ins.panning_points; k++) std::printf(" (%d,%d)", ins.panning_x[k], ins.panning_y[k]);
    std::printf("\n  settings");
    for (uint8_t b : ins.envelope_settings) std::printf(" %d", b);
    std::printf("\n  sha1 %s\n", sha);
  }
}

int render(cxm *m, const char *out_path) {
  // The length comes first because the sound is created at its full size before the song is mixed
  // into it.
  const int32_t length = wexo_calculate_xm_length(m);
  csound *s = wexo_create_sound(length, 16);
  if (!s) return fail("the sound cannot be made");
  wexo_mix_xm(m, s);
  FILE *out = std::fopen(out_path, "wb");
  bool ok = out && std::fwrite(s->data, sizeof(int16_t), size_t(length), out) == size_t(length);
  // Buffered data may reach the disk only on closing, so a failed close counts as a failed write.
  // The file is closed even after a short write.
  if (out && std::fclose(out) != 0) ok = false;
  wexo_destroy_sound(s);
  return ok ? 0 : fail("the output cannot be written");
}

}  // namespace

int main(int argc, char **argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  // The argument count includes the program name; 0 marks an unknown command.
  const int want = cmd == "xm-dump" ? 3 : (cmd == "xm-copy" || cmd == "xm-render") ? 4 : 0;
  if (want == 0 || argc != want) {
    std::fprintf(stderr, "usage: mediatool xm-dump FILE | xm-copy IN OUT | xm-render FILE OUT\n");
    return 2;
  }
  cxm *m = wexo_load_xm(argv[2]);
  if (!m) return fail("refused");
  // Failures below set the status instead of returning, so the module is destroyed on each path.
  int status = 0;
  if (cmd == "xm-dump") {
    dump(m);
  } else if (cmd == "xm-copy") {
    if (wexo_save_xm(m, argv[3]) != 0) status = fail("the output cannot be written");
  } else {
    status = render(m, argv[3]);
  }
  wexo_destroy_xm(m);
  return status;
}
