// Bitmap-font text.
#pragma once

void wexo_text_init();
void wexo_text_exit();
