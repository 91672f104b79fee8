// The pod file's side of the records that belong to the media extras and the
// synthesizer (models, animations, raw sounds, node synths). Those records do
// not exist yet: until they land, a pod holding one of their chunks is
// refused as a whole, and an item of their types can be neither written nor
// destroyed. Their owners fill in wexo_pod_media.cpp.
#pragma once
#include <cstdint>

#include "wexo_pod.h"

// Reads the body of a CMOD, CANI, CSND or CSYN chunk (the stream just after
// its id and size; size bytes of the stream at most are the chunk's) and
// adds the item to the pod. 0 on success; anything else fails the pod.
int cpod_media_read(uint32_t id, uint32_t size, cfile *f, cpod *pod);
// Writes the item of slot as its chunk. 0 on success, WEXO_POD_UNWRITABLE
// when it has no file form yet (checked before anything is written through
// cpod_media_writable).
int cpod_media_write(cfile *f, cpod *pod, int32_t slot);
bool cpod_media_writable(int32_t type);
void cpod_media_destroy(void *item, int32_t type);
