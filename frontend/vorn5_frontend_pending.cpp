// Front-end operations whose modules are not built yet: each reports its
// call (wexo_stub_line: "stub: NAME") and does nothing more.
#include <cstdio>

#include "vlua.h"
#include "vorn5_app.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_report.h"
#include "wexo_bitmap.h"
#include "wexo_core.h"
#include "wexo_stub.h"

void record_video_frame(cbitmap *) { wexo_stub_line("stub: record_video_frame"); }

// Captures write nothing yet, and say so through their results: no
// screenshot file exists, the clip holds no frame.
int save_png_screenshot(cbitmap *, int scale, int to_output_folder) {
  wexo_stub_line("stub: save_png_screenshot scale=%d folder=%d", scale, to_output_folder);
  return 1;
}
void reset_video() { wexo_stub_line("stub: reset_video"); }
int save_gif(int scale, int to_output_folder) {
  wexo_stub_line("stub: save_gif scale=%d folder=%d", scale, to_output_folder);
  return 9;
}
int get_current_gif_len() { return 0; }
