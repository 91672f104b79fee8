// Captures for the user: the names of the files the player writes on the
// user's behalf (screenshots, GIF recordings, WAV recordings), the per-cart
// output folder, the PNG screenshot, and the GIF recorder with its video
// clip. The entry points the rest of the player calls (save_png_screenshot,
// record_video_frame, reset_video, save_gif, get_current_gif_len,
// get_output_filename, prefix_with_file_output_path) are declared in
// vorn5_frontend.h.
#pragma once
#include <cstddef>
#include <cstdint>

struct cbitmap;
struct cfile;

// Start-up keeps a copy of the resource palette as loaded (768 bytes of RGB;
// null: none), the colours of every screenshot and GIF: the TV frame later
// rewrites entries of the live one. Shut-down frees the clip and the copy.
void vorn5_capture_start(const uint8_t *palette);
void vorn5_capture_shutdown();
// The colours captures use: the start-up copy, else the engine palette, else
// a grey ramp. 768 bytes.
const uint8_t *vorn5_capture_palette();

// The base name of numbered output files: the program title (resource item
// 4 of the data container; "VORN-5" when empty) with every character but
// letters, digits, space, '-' and '_' made a space. A buffer the next call
// rewrites.
const char *get_output_file_name_base();
// The last path get_output_filename chose.
extern char get_output_filename_buffer[];

// A file being written for the user: its name is chosen when it is opened,
// its bytes go to a temporary file beside it, and it takes its name only
// when closed whole. The name rule: the cart's output name (the override)
// when set, unless a file of that name exists that this run did not write:
// then, as without an override, the name followed by "_N" with the smallest
// N not taken. The name is cut to fit its pattern: 120 characters of the
// title for PNG names, 56 for GIF and WAV names (59 of an override).
struct vorn5_output_file;
// extension "png", "gif" or "wav"; null when no name fits or the temporary
// file cannot be made (the chosen path, if any, is in path_out, 1,024 bytes).
vorn5_output_file *vorn5_output_open(const char *extension, int to_output_folder, char *path_out);
// Appends bytes (buffered); 0, or 1 once anything failed.
int vorn5_output_write(vorn5_output_file *f, const void *data, size_t len);
// keep: finish the file and give it its name (when that name was taken
// meanwhile, the next free number); otherwise drop it. 0 when the file now
// lies complete under its name (in path_out, which may have changed), 1
// when nothing was written. Frees f.
int vorn5_output_close(vorn5_output_file *f, int keep, char *path_out);
// Marks a path written by this run (a writer that names its file through
// get_output_filename), so that an override may replace it.
void vorn5_output_written(const char *path);

// The video clip: at most min(30 x gif_len, 3600) - 1 frames of 128 x 128
// palette indices, oldest first. The frames and the count.
int vorn5_video_clip_count();
const cbitmap *vorn5_video_clip_frame(int index);

// The recorder's pool: zero-filled blocks remembered until gif_free_all
// releases them, newest first (16,384 at most at a time: null beyond).
void *gif_malloc(size_t size);
void gif_free_all();

// Measurement routines nothing in the player calls. save_video writes the
// clip once per run as vidout/frame%03d.tga. rle_compress appends the run
// code of a block to a memory stream (runs of one value, at most 32,512
// bytes: 1-127 as count and value, longer as 0x80 + (n - 128) / 256,
// (n - 128) % 256 and value) and returns the bytes appended. record_stream
// prints the compressed sizes of the presented display against the previous
// one; record_test_video collects 60 frames of the back page and prints
// their run-coded and compressed rate.
void save_video();
int rle_compress(const uint8_t *data, int len, cfile *out);
void record_stream();
void record_test_video();
