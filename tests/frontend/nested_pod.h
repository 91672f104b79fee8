// Item n of a container read as a pod, as start-up reads items 1 and 2
// (null when the item is no file or does not read as a pod).
#pragma once
#include "wexo.h"

inline cpod *nested_pod(cpod *container, int n) {
  cfile *f = static_cast<cfile *>(cpod_get_item(container, n, CPOD_FILE));
  if (!f) return nullptr;
  f->pos = 0;
  return wexo_load_pod_file(f);
}
