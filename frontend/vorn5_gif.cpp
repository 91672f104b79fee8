// GIF recording: the video clip, the recorder and the GIF writer, the pool
// of the writer's blocks, and measurement routines nothing calls.
//
// Invariants:
// - the clip holds video_clip_index frames in slots 0..count-1, oldest
//   first, and never more than capacity - 1 (capacity = min(30 x gif_len,
//   3600)); a slot's bitmap, once made, stays for the run and is reused;
// - a full clip advances by moving slot pointers, never pixels;
// - a GIF is streamed: one scaled row at a time, never the whole clip
//   scaled; every block of the pool is released once, by gif_free_all;
// - the file takes its name only when written whole (vorn5_output_*).
#include <gif_lib.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_capture.h"
#include "vorn5_display.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "platform/wexo_events.h"
#include "wexo_file.h"
#include "wexo_image.h"
#include "wexo_stream.h"

namespace {

constexpr int kSlots = 3600;
constexpr int kSide = 128;
constexpr int kPoolEntries = 16384;
// The index sits one past the sixteen base colours plus one, so it is the last entry of the
// 18-colour map. A pixel written with it lets the frame before show through.
constexpr int kTransparent = 17;

// Slots from video_clip_index on may still hold bitmaps of dropped frames; they wait there for
// reuse, so a non-null slot doesn't mean a frame of the clip.
cbitmap *video_clip[kSlots];
int video_clip_index = 0;
void *freeable[kPoolEntries];
int freeables = 0;

// Thirty frames a second of clip: a gif_len of 8 gives 240, and 200 would give 6000 but is cut to
// 3600. The product is taken in 64 bits so that a huge setting can't overflow before the cut. Zero
// or a negative length gives 0, which turns recording off.
int clip_capacity() {
  if (app.gif_len <= 0) return 0;
  return int(std::min<int64_t>(30 * int64_t(app.gif_len), kSlots));
}

}  // namespace

// ------------------------------------------------------------ the clip

void record_video_frame(cbitmap *bitmap) {
  const int capacity = clip_capacity();
  if (capacity <= 0 || !bitmap || bitmap->depth != 8 || !bitmap->rows) return;
  // A clip longer than a shortened capacity keeps its newest frames.
  if (video_clip_index > capacity - 1) {
    // With 299 frames held and the capacity cut to 150, slots 150-298 move to 0-148 and the 150
    // older bitmaps go behind them, where later frames reuse them. Rotation keeps each pointer
    // exactly once, so nothing leaks or is shared.
    std::rotate(video_clip, video_clip + (video_clip_index - (capacity - 1)), video_clip + video_clip_index);
    video_clip_index = capacity - 1;
  }
  // Slots are made when first written and reused for the run.
  cbitmap *&slot = video_clip[video_clip_index];
  if (!slot) slot = wexo_create_bitmap(kSide, kSide, 8);
  if (!slot) return;
  const int w = std::min(bitmap->width, kSide), h = std::min(bitmap->height, kSide);
  // A reused slot still has an older frame's pixels, which would show beside or below a smaller
  // source.
  if (w < kSide || h < kSide) wexo_clear_bitmap(slot);
  for (int y = 0; y < h; y++) std::memcpy(slot->rows[y], bitmap->rows[y], size_t(w));
  // The distortion goes into the slot's copy, so the caller's bitmap stays as it was.
  if (extpal_glitch_running(wexo_get_time())) draw_extpal_glitch(slot);
  // The count stops at capacity - 1, which keeps one slot for writing. With capacity 30 the
  // thirtieth frame lands in slot 29, then the rotation puts it at 28 and the oldest bitmap at 29,
  // to be overwritten next.
  if (video_clip_index < capacity - 1)
    video_clip_index++;
  else
    std::rotate(video_clip, video_clip + 1, video_clip + capacity);
}

// Just the counts go back to zero; the slot bitmaps stay allocated for the next clip.
void reset_video() {
  video_clip_index = 0;
  app.record_frames = 0;
}

// Rounds to the nearest second at 30 frames each: 14 frames give 0, 15 give 1 and 45 give 2.
int get_current_gif_len() { return (video_clip_index + 15) / 30; }

int vorn5_video_clip_count() { return video_clip_index; }

// The bitmap still belongs to the clip, and its pixels change once recording reuses it.
const cbitmap *vorn5_video_clip_frame(int index) {
  return index >= 0 && index < video_clip_index ? video_clip[index] : nullptr;
}

// ------------------------------------------------------------ the pool

void *gif_malloc(size_t size) {
  // Refusing here keeps every block handed out on the list; one that isn't listed could not be
  // released by gif_free_all.
  if (freeables >= kPoolEntries) {
    wexo_debugf("** gif_malloc: the pool is full\n");
    return nullptr;
  }
  // Blocks come zeroed, and a size of 0 still asks for one byte, so null means failure alone.
  // Callers must not free a block themselves, since the list would free it again.
  void *block = std::calloc(1, std::max<size_t>(size, 1));
  if (block) freeable[freeables++] = block;
  return block;
}

void gif_free_all() {
  while (freeables > 0) std::free(freeable[--freeables]);
}

// ------------------------------------------------------------ the GIF

namespace {

// giflib takes any return other than len as a write error, so a failed write reports 0 bytes.
// UserData is the output file that save_gif gave to EGifOpen.
int write_to_output(GifFileType *gif, const GifByteType *data, int len) {
  auto *out = static_cast<vorn5_output_file *>(gif->UserData);
  return len >= 0 && vorn5_output_write(out, data, size_t(len)) == 0 ? len : 0;
}

bool clip_uses_extended_colours() {
  for (int j = 0; j < video_clip_index; j++) {
    const uint8_t *p = video_clip[j]->pixels;
    for (int i = 0; i < kSide * kSide; i++)
      if (p[i] >= 16) return true;
  }
  return false;
}

// The GIF of the clip through an open writer: 0, or 1 when any step failed.
int write_clip(GifFileType *gif, int scale, int colours) {
  const int side = kSide * scale;
  // giflib wants a power of two: 18 colours need 5 bits and get a 32-entry map, whose entries
  // 18-31 stay zero; 256 colours fill theirs.
  ColorMapObject *map = GifMakeMapObject(1 << GifBitSize(colours), nullptr);
  GifByteType *line = static_cast<GifByteType *>(gif_malloc(size_t(side)));
  GifByteType *control = static_cast<GifByteType *>(gif_malloc(4));
  GifByteType *netscape = static_cast<GifByteType *>(gif_malloc(11));
  GifByteType *loop = static_cast<GifByteType *>(gif_malloc(3));
  // The map is not a pool block and must be freed here; the pool blocks that did succeed are left
  // to save_gif's gif_free_all.
  if (!map || !line || !control || !netscape || !loop) {
    GifFreeMapObject(map);
    return 1;
  }
  const uint8_t *palette = vorn5_capture_palette();
  for (int i = 0; i < colours; i++) {
    map->Colors[i].Red = palette[3 * i];
    map->Colors[i].Green = palette[3 * i + 1];
    map->Colors[i].Blue = palette[3 * i + 2];
  }
  // Transparent colour 17, delay 3 hundredths, disposal 0.
  control[0] = 0x01, control[1] = 3, control[2] = 0, control[3] = kTransparent;
  std::memcpy(netscape, "NETSCAPE2.0", 11);
  loop[0] = 1, loop[1] = 0, loop[2] = 0;  // loop forever

  // Must precede the screen descriptor, which writes the version: the extension blocks below
  // belong to GIF89a.
  EGifSetGifVersion(gif, true);
  // giflib packs the colour count passed as the colour resolution into the
  // screen descriptor's packed byte: 0x94 for 18 colours, 0xF7 for 256.
  bool ok = EGifPutScreenDesc(gif, side, side, colours, 0, map) == GIF_OK;
  for (int j = 0; ok && j < video_clip_index; j++) {
    if (j == 0) {
      ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    // A graphics control block governs just the image after it, so each frame needs its own.
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    // giflib keeps its own copy of frame 0's local table and drops the
    // pointer, unfreed, at the next image without one: freed here first.
    if (j == 1 && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, side, side, false, j == 0 ? map : nullptr) == GIF_OK;
    const cbitmap *frame = video_clip[j];
    const cbitmap *previous = j > 0 ? video_clip[j - 1] : nullptr;
    for (int y = 0; ok && y < side; y++) {
      const uint8_t *now = frame->rows[y / scale];
      const uint8_t *before = previous ? previous->rows[y / scale] : nullptr;
      for (int x = 0; x < kSide; x++) {
        // A pixel equal to the one in the previous frame becomes transparent, which makes long
        // runs that compress well. Frame 0 has no predecessor and is written whole. At scale 4,
        // output rows 0-3 all come from source row 0.
        const uint8_t v = before && before[x] == now[x] ? kTransparent : now[x];
        std::memset(line + x * scale, v, size_t(scale));
      }
      ok = EGifPutLine(gif, line, side) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  return ok ? 0 : 1;
}

}  // namespace

int save_gif(int scale, int to_output_folder) {
  if (video_clip_index <= 0) return 9;
  char path[WEXO_PATH_SIZE];
  vorn5_output_file *out = vorn5_output_open("gif", to_output_folder, path);
  if (!out) {
    wexo_debugf("** EGifOpenFileName error %d: %s\n", E_GIF_ERR_OPEN_FAILED, path);
    return 1;
  }
  int error = 0;
  GifFileType *gif = EGifOpen(out, write_to_output, &error);
  if (!gif) {
    wexo_debugf("** EGifOpenFileName error %d: %s\n", error, path);
    // The zero marks the file as not whole, so it never takes its name.
    vorn5_output_close(out, 0, nullptr);
    return 1;
  }
  wexo_debugf("saving gif to: %s\n", path);
  // A scale of 0 or less means the setting, and either is then held to 1-8: 0 with a setting of 12
  // writes at 8.
  const int s = std::clamp(scale > 0 ? scale : app.gif_scale, 1, 8);
  const int colours = clip_uses_extended_colours() ? 256 : 18;
  int failed = write_clip(gif, s, colours);
  // Closing writes the GIF's trailer through write_to_output, so it has to come before the output
  // file is closed, and its failure spoils the file too.
  if (EGifCloseFile(gif, &error) != GIF_OK) failed = 1;
  gif_free_all();
  if (failed) wexo_debugf("** EGifSpew() GIF_ERROR\n");
  if (vorn5_output_close(out, !failed, path) != 0) return 1;
  return 0;
}

// ------------------------------------------------------------ measurements

int rle_compress(const uint8_t *data, int len, cfile *out) {
  if (!data || len <= 0 || !out) return 0;
  int written = 0;
  for (int i = 0; i < len;) {
    const uint8_t value = data[i];
    int n = 1;
    while (i + n < len && n < 32512 && data[i + n] == value) n++;
    // Runs under 128 take one count byte. Longer ones take two, with the top bit set on the first:
    // 300 gives 172 over 128, written 0x80, 0xAC. The 32512 limit gives 0xFE, 0x80, so the first
    // byte can't overflow.
    if (n < 128) {
      cbuffer_add_uint8(out, uint8_t(n));
      written += 1;
    } else {
      cbuffer_add_uint8(out, uint8_t(0x80 + ((n - 128) >> 8)));
      cbuffer_add_uint8(out, uint8_t((n - 128) & 0xff));
      written += 2;
    }
    cbuffer_add_uint8(out, value);
    written += 1;
    i += n;
  }
  return written;
}

void save_video() {
  static bool saved = false;
  if (saved) return;
  saved = true;
  wexo_mkdir("vidout");
  for (int j = 0; j < video_clip_index; j++) {
    char name[64];
    std::snprintf(name, sizeof name, "vidout/frame%03d.tga", j);
    wexo_save_tga(name, video_clip[j]);
  }
}

namespace {

uint8_t stream_f0[kSide * kSide];
uint8_t stream_f1[kSide * kSide];
char lz4_out[1 << 16];

cbitmap *test_stack = nullptr;
cbitmap *test_stack_copy = nullptr;
char *test_block = nullptr;
cbuffer *test_stream = nullptr;
int test_frame = 0;
constexpr int kTestFrames = 60;
constexpr int kTestBlock = 64 << 20;

}  // namespace

void record_stream() {
  const cbitmap *b = pstate.output_bitmap;
  if (!b || b->depth != 8 || b->width < kSide || b->height < kSide) return;
  uint8_t now[kSide * kSide];
  for (int y = 0; y < kSide; y++) std::memcpy(now + y * kSide, b->rows[y], kSide);
  // Unchanged pixels become one constant value to estimate what a difference stream would weigh;
  // nothing decodes it, so a real pixel of that value does no harm.
  for (int i = 0; i < kSide * kSide; i++) stream_f1[i] = now[i] == stream_f0[i] ? 77 : now[i];
  std::memcpy(stream_f0, now, sizeof now);
  cbuffer *rle = wexo_create_buffer(1 << 16);
  if (!rle) return;
  const int lz4 = LZ4_compress_HC(reinterpret_cast<const char *>(now), lz4_out, int(sizeof now), int(sizeof lz4_out),
                                  LZ4HC_CLEVEL_DEFAULT);
  const int rle_size = rle_compress(now, int(sizeof now), rle);
  const int both = LZ4_compress_default(reinterpret_cast<const char *>(rle->data), lz4_out, rle->length,
                                        int(sizeof lz4_out));
  const int diff = LZ4_compress_HC(reinterpret_cast<const char *>(stream_f1), lz4_out, int(sizeof stream_f1),
                                   int(sizeof lz4_out), LZ4HC_CLEVEL_DEFAULT);
  std::printf("lz4: %4d  rle: %4d  r&l: %4d  diff: %4d\n", lz4, rle_size, both, diff);
  wexo_destroy_buffer(rle);
}

void record_test_video() {
  if (!test_stack) {
    test_stack = wexo_create_bitmap(kSide, kSide * kTestFrames, 8);
    test_stack_copy = wexo_create_bitmap(kSide, kSide * kTestFrames, 8);
    test_block = static_cast<char *>(std::malloc(kTestBlock));
    test_stream = wexo_create_buffer(kTestBlock);
  }
  const cbitmap *page = wexo_back_page;
  if (!test_stack || !test_stack_copy || !test_block || !test_stream || !page || page->depth != 8) return;
  const int w = std::min(page->width, kSide), h = std::min(page->height, kSide);
  for (int y = 0; y < h; y++) std::memcpy(test_stack->rows[kSide * test_frame + y], page->rows[y], size_t(w));
  test_frame = (test_frame + 1) % kTestFrames;
  if (test_frame != 0) return;
  if (wexo_get_key_state(225)) {
    // Rows regrouped: output row 60 y + f is row y of frame f.
    std::memcpy(test_stack_copy->pixels, test_stack->pixels, size_t(kSide) * kSide * kTestFrames);
    for (int y = 0; y < kSide; y++)
      for (int f = 0; f < kTestFrames; f++)
        std::memcpy(test_stack->rows[kTestFrames * y + f], test_stack_copy->rows[kSide * f + y], kSide);
  }
  wexo_clear_buffer(test_stream);
  rle_compress(test_stack->pixels, kSide * kSide * kTestFrames, test_stream);
  const int size = LZ4_compress_HC(reinterpret_cast<const char *>(test_stream->data), test_block,
                                   test_stream->length, kTestBlock, LZ4HC_CLEVEL_DEFAULT);
  // Sixty frames count as two seconds, so dividing by 2 and by 1024 gives kilobytes a second:
  // 409600 bytes print as 200.
  std::printf("rle+lz4: %5d k/s\n", size / 2048);
}

void vorn5_capture_shutdown() {
  // Walks all slots rather than the counted ones, because dropped frames leave bitmaps beyond the
  // count. Nulling each lets a later recording make new ones.
  for (cbitmap *&slot : video_clip) {
    wexo_destroy_bitmap(slot);
    slot = nullptr;
  }
  video_clip_index = 0;
  gif_free_all();
  wexo_destroy_bitmap(test_stack);
  wexo_destroy_bitmap(test_stack_copy);
  test_stack = test_stack_copy = nullptr;
  std::free(test_block);
  test_block = nullptr;
  if (test_stream) wexo_destroy_buffer(test_stream);
  test_stream = nullptr;
  test_frame = 0;
  vorn5_capture_start(nullptr);
}
