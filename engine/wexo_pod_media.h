// The pod file's side of the media records: models (CMOD), animations
// (CANI), raw sounds (CSND) and node synths (CSYN). Models and animations
// belong to the engine library and are read and written here. Raw sounds
// (audio_sound) and node synths (media) live in libraries that stand on the
// engine, so their chunk code is theirs: the engine holds stand-ins of those
// functions (wexo_pod_media_minimal.cpp) that refuse the chunk with a log
// line, and a program that links the library gets the real ones in their
// place at link time.
//
// Every reader checks each count the file claims against the bytes left
// before it allocates, so the memory a chunk costs is at most a small fixed
// multiple of its bytes; a damaged chunk destroys what it made and fails the
// pod. A writer writes only what its reader gives back (the writable checks
// run before the first byte of a pod is written).
#pragma once
#include <cstdint>

#include "wexo_pod.h"
#include "wexo_pod_io.h"

enum : int32_t {
  // The most bones a model in a pod file may have. Placing bones costs the
  // square of their count, so a file must not claim an unbounded number.
  CPOD_MODEL_MAX_BONES = 4096,
};

// Reads the body of a CMOD, CANI, CSND or CSYN chunk (the reader just after
// its id and size) and adds the item to the pod. False for a damaged chunk.
bool cpod_media_read(podio::reader &r, uint32_t id, uint32_t size, cpod *pod);
// Whether an item of a media type has a file form that reads back.
bool cpod_media_writable(const void *item, int32_t type);
// Writes the item's chunk.
void cpod_media_write(podio::writer &w, const void *item, int32_t type);
void cpod_media_destroy(void *item, int32_t type);

// Raw sounds (audio_sound) and node synths (media); see the head of this file.
bool cpod_read_sound(podio::reader &r, uint32_t size, cpod *pod);
bool cpod_sound_writable(const void *sound);
void cpod_write_sound(podio::writer &w, const void *sound);
void cpod_destroy_sound(void *sound);
bool cpod_read_synth(podio::reader &r, cpod *pod);
bool cpod_synth_writable(const void *synth);
void cpod_write_synth(podio::writer &w, const void *synth);
void cpod_destroy_synth(void *synth);

// The log line of a refused media chunk ("wexo_load_pod_file: " and the
// text); always false, for the readers to return.
bool cpod_media_refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
