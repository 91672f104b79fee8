// Stand-ins for modules that are not built yet report their calls here.
// With wexo_stub_trace set (test drivers set it), each call writes one line
// on standard error, "AREA: NAME k=v ..."; otherwise nothing is written.
#pragma once

extern int wexo_stub_trace;
void wexo_stub_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
