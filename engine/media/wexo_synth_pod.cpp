// Node synths in pod files (CSYN): int32 setting (the sample count / 4),
// seed, format (1; a file of format 0 holds twice the setting), 0, node
// count; per node kind, type, repeat and stored value, the table length L
// and L table bytes, the input count and per input a slot's base, source
// and mode. All 32 nodes and 16 inputs a node are written; the reader takes
// up to as many and leaves the rest zero. These take the place of the
// engine's stand-ins (wexo_pod_media.h).
#include "wexo_pod_media.h"
#include "wexo_synth.h"

using namespace podio;

namespace {

constexpr uint32_t ID_CSYN = chunk_id("CSYN");
constexpr int32_t FORMAT = 1;
constexpr int32_t MAX_SETTING = 1 << 20;

bool read_node(reader &r, csynth_node &node, int32_t i) {
  int32_t length, inputs;
  if (!read_i32(r, node.kind) || !read_i32(r, node.type) || !read_i32(r, node.repeat) ||
      !read_i32(r, node.stored_value) || !read_i32(r, length))
    return cpod_media_refuse("CSYN node %d is cut short", i);
  if (length < 0 || length > CSYNTH_TABLE)
    return cpod_media_refuse("CSYN node %d claims a text of %d bytes, more than the %d a table holds", i, length,
                             CSYNTH_TABLE);
  if (!read_bytes(r, node.table, length) || !read_i32(r, inputs))
    return cpod_media_refuse("CSYN node %d is cut short", i);
  node.table_length = length;
  if (inputs < 0 || inputs > CSYNTH_SLOTS)
    return cpod_media_refuse("CSYN node %d claims %d inputs, more than its %d slots", i, inputs, CSYNTH_SLOTS);
  for (int32_t k = 0; k < inputs; k++) {
    csynth_slot &s = node.slots[k];
    if (!read_i32(r, s.base) || !read_i32(r, s.source) || !read_i32(r, s.mode))
      return cpod_media_refuse("CSYN node %d is cut short", i);
  }
  return true;
}

}  // namespace

bool cpod_read_synth(reader &r, cpod *pod) {
  int32_t setting, seed, format, spare, count;
  if (!read_i32(r, setting) || !read_i32(r, seed) || !read_i32(r, format) || !read_i32(r, spare) ||
      !read_i32(r, count))
    return cpod_media_refuse("a CSYN head is cut short");
  if (setting < 0 || setting > MAX_SETTING)
    return cpod_media_refuse("a CSYN chunk claims the setting %d, outside 0..%d", setting, MAX_SETTING);
  if (count < 0 || count > CSYNTH_NODES)
    return cpod_media_refuse("a CSYN chunk claims %d nodes, more than the %d a synth has", count, CSYNTH_NODES);
  if (format == 0) setting /= 2;
  csynth *synth = wexo_create_synth(setting);
  if (!synth) return false;
  synth->seed = seed;
  bool ok = true;
  for (int32_t i = 0; ok && i < count; i++) ok = read_node(r, synth->nodes[i], i);
  if (!ok || cpod_add_item(pod, CPOD_SYNTH, synth) < 0) {
    wexo_destroy_synth(synth);
    return false;
  }
  return true;
}

bool cpod_synth_writable(const void *item) {
  const csynth *s = static_cast<const csynth *>(item);
  if (s->sample_count < 0 || s->sample_count / 4 > MAX_SETTING) return false;
  for (const csynth_node &node : s->nodes)
    if (node.table_length < 0 || node.table_length > CSYNTH_TABLE) return false;
  return true;
}

void cpod_write_synth(writer &w, const void *item) {
  const csynth *s = static_cast<const csynth *>(item);
  put_chunk(w, ID_CSYN, 0);
  put_i32(w, s->sample_count / 4);
  put_i32(w, s->seed);
  put_i32(w, FORMAT);
  put_i32(w, 0);
  put_i32(w, CSYNTH_NODES);
  for (const csynth_node &node : s->nodes) {
    put_i32(w, node.kind);
    put_i32(w, node.type);
    put_i32(w, node.repeat);
    put_i32(w, node.stored_value);
    put_i32(w, node.table_length);
    wexo_put(w, node.table, size_t(node.table_length));
    put_i32(w, CSYNTH_SLOTS);
    for (const csynth_slot &slot : node.slots) {
      put_i32(w, slot.base);
      put_i32(w, slot.source);
      put_i32(w, slot.mode);
    }
  }
}

void cpod_destroy_synth(void *item) { wexo_destroy_synth(static_cast<csynth *>(item)); }
