// Stand-in for the window layer's half of presentation, so that blits and
// sprite draws aimed at wexo_screen link before the window exists: no
// pre-scale and nothing shown. The window layer's own definitions take the
// place of this file.
#include "wexo_bitmap.h"

int wexo_get_preblit_scale() { return 1; }

void wexo_blit_to_video_plat(cbitmap *, int, int, int, int, int, int) {}
