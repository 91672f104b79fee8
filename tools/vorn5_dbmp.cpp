#include "vorn5_dbmp.h"

#include "wexo_mem.h"

dbmp *create_dbmp(int width, int height) {
  dbmp *d = static_cast<dbmp *>(wexo_calloc(sizeof(dbmp)));
  if (!d) return nullptr;
  d->selection = wexo_create_bitmap(width, height, 8);
  d->scratch = wexo_create_bitmap(width, height, 8);
  d->backup = wexo_create_bitmap(width, height, 8);
  d->saved_selection = wexo_create_bitmap(width, height, 8);
  if (!d->selection || !d->scratch || !d->backup || !d->saved_selection) {
    destroy_dbmp(d);
    return nullptr;
  }
  return d;
}

void destroy_dbmp(dbmp *record) {
  if (!record) return;
  wexo_destroy_bitmap(record->selection);
  wexo_destroy_bitmap(record->floating);
  wexo_destroy_bitmap(record->scratch);
  wexo_destroy_bitmap(record->backup);
  wexo_destroy_bitmap(record->saved_selection);
  wexo_free(record);
}
