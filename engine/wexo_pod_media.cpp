// Stand-in for the media chunks until their records exist: nothing is read,
// written or destroyed, and each refusal says so in the log.
#include "wexo_pod_media.h"

#include "wexo_core.h"

namespace {

const char *type_name(int32_t type) {
  switch (type) {
    case CPOD_MODEL: return "model";
    case CPOD_ANIM: return "animation";
    case CPOD_SOUND: return "sound";
    case CPOD_SYNTH: return "synth";
    default: return "item";
  }
}

}  // namespace

int cpod_media_read(uint32_t id, uint32_t, cfile *, cpod *) {
  const char text[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
  wexo_debugf("wexo_load_pod_file: %s chunks are not supported by this build\n", text);
  return -1;
}

bool cpod_media_writable(int32_t) { return false; }

int cpod_media_write(cfile *, cpod *, int32_t) { return WEXO_POD_UNWRITABLE; }

void cpod_media_destroy(void *item, int32_t type) {
  if (item) wexo_debugf("cpod: cannot destroy a %s item in this build\n", type_name(type));
}
