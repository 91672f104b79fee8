// The synthesizer is not built yet: its operations report their calls
// (wexo_stub_line) and do nothing, as no voice plays.
#include "vorn5_audio.h"

#include "wexo_stub.h"

void wexo_stop_all_sounds() { wexo_stub_line("audio: stop_all_sounds"); }
