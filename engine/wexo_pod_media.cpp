// Models and animations in pod files, and the dispatch of the media chunks.
//
// CMOD: int32 vertex count V, polygon count P, bone count B; V x (x, y, z);
// P polygons (int16 corner count N, int16 two attributes, N x (int32 vertex
// index, u, v)); when B > 0, V bone records (uint16 first and second bone,
// int32 weight). Coordinates and weights are the records' 32-bit float
// words, bit for bit.
// CANI: int32 actor count A, the two animation values, five int32 0; per
// actor two 32-byte names, reference values 1-3, value c, the bone channel
// count S, value d, three int32 0, then the three transform channels, S bone
// channels and the anchor channel. A channel: int32 keyframe count K, K
// states of the channel's state size, K times, K commands. A missing
// channel is written as 0 keyframes; a bone channel of 0 keyframes reads as
// missing.
#include "wexo_pod_media.h"

#include <cstdarg>
#include <cstring>

#include "media/wexo_anim.h"
#include "media/wexo_media_util.h"
#include "media/wexo_model.h"
#include "media/wexo_skeleton.h"
#include "wexo_core.h"

namespace {

using namespace podio;

constexpr uint32_t ID_CMOD = chunk_id("CMOD"), ID_CANI = chunk_id("CANI");
constexpr uint32_t ID_CSND = chunk_id("CSND"), ID_CSYN = chunk_id("CSYN");

constexpr int64_t VERTEX_BYTES = 12, POLY_HEAD_BYTES = 6, CORNER_BYTES = 12, BONE_RECORD_BYTES = 8;
constexpr int32_t NAME_BYTES = 32;
constexpr int32_t ANIM_SPARE_WORDS = 5, ACTOR_SPARE_WORDS = 3;
constexpr int32_t FIXED_CHANNELS = 4;  // three transform channels and the anchor
// The least an actor takes in a file: names, six values, three spare words
// and the keyframe counts of its fixed channels.
constexpr int64_t ACTOR_MIN_BYTES = 2 * NAME_BYTES + 4 * (6 + ACTOR_SPARE_WORDS) + 4 * FIXED_CHANNELS;

// Reads count records of size bytes in groups through a buffer on the
// stack, handing each to take(record bytes, index); false when the data
// runs out or take refuses.
template <class F> bool read_records(reader &r, int64_t count, int64_t size, F take) {
  uint8_t buf[1536];
  const int64_t group = int64_t(sizeof buf) / size;
  for (int64_t i = 0; i < count;) {
    const int64_t k = count - i < group ? count - i : group;
    if (!read_bytes(r, buf, k * size)) return false;
    for (int64_t j = 0; j < k; j++, i++)
      if (!take(buf + j * size, i)) return false;
  }
  return true;
}

uint16_t get_u16(const uint8_t *b) { return uint16_t(b[0] | b[1] << 8); }

// ------------------------------------------------------------------ models

bool read_polygons(reader &r, cmodel *m, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    uint8_t head[POLY_HEAD_BYTES];
    if (!read_bytes(r, head, POLY_HEAD_BYTES)) return cpod_media_refuse("a CMOD polygon is cut short");
    const int16_t n = int16_t(get_u16(head));
    if (n < 0 || n * CORNER_BYTES > left(r))
      return cpod_media_refuse("CMOD polygon %d claims %d corners, more than the data holds", i, n);
    cpoly *p = &m->polys[i];
    if (cpoly_set_num_vertices(p, n) != 0) return false;
    m->num_polys = i + 1;  // from here the model owns what the polygon holds
    p->attr_a = int16_t(get_u16(head + 2));
    p->attr_b = int16_t(get_u16(head + 4));
    if (!read_records(r, n, CORNER_BYTES, [p](const uint8_t *b, int64_t k) {
          p->indices[k] = get_i32(b);
          p->uv[k] = cpoly_uv{get_i32(b + 4), get_i32(b + 8)};
          return true;
        }))
      return false;
  }
  return true;
}

// The bone records, each bone number clamped into 0..bones - 1.
bool read_bone_records(reader &r, cmodel *m, int32_t count) {
  if (cmodel_make_bone_vertices(m) != 0) return false;
  const uint16_t last = uint16_t(m->num_bones - 1);
  return read_records(r, count, BONE_RECORD_BYTES, [m, last](const uint8_t *b, int64_t j) {
    cbone_vertex &v = m->bone_vertices[j];
    const uint16_t a = get_u16(b), c = get_u16(b + 2);
    v.bone_a = a < last ? a : last;
    v.bone_b = c < last ? c : last;
    std::memcpy(&v.weight, b + 4, 4);
    return true;
  });
}

bool read_model(reader &r, cpod *pod) {
  int32_t nv, np, nb;
  if (!read_i32(r, nv) || !read_i32(r, np) || !read_i32(r, nb)) return cpod_media_refuse("a CMOD head is cut short");
  if (nv < 0 || np < 0 || nb < 0 || nb > np)
    return cpod_media_refuse("a CMOD chunk claims %d vertices, %d polygons and %d bones", nv, np, nb);
  if (nb > CPOD_MODEL_MAX_BONES)
    return cpod_media_refuse("a CMOD chunk claims %d bones, more than the %d a model may have", nb,
                             CPOD_MODEL_MAX_BONES);
  const int64_t least = nv * VERTEX_BYTES + np * POLY_HEAD_BYTES + (nb > 0 ? nv * BONE_RECORD_BYTES : 0);
  if (least > left(r))
    return cpod_media_refuse("a CMOD chunk claims %d vertices and %d polygons, more than the %lld bytes left", nv,
                             np, static_cast<long long>(left(r)));
  cmodel *m = wexo_create_model();
  if (!m) return false;
  bool ok = cmodel_max_vertices(m, nv) == 0 && cmodel_max_polygons(m, np) == 0 && read_words(r, m->vertices, 3 * int64_t(nv));
  if (ok) {
    m->num_vertices = nv;
    ok = read_polygons(r, m, np);
  }
  if (ok && nb > 0) {
    m->num_bones = nb;
    ok = read_bone_records(r, m, nv);
  }
  if (ok) cmodel_decorate(m);
  if (!ok || cpod_add_item(pod, CPOD_MODEL, m) < 0) {
    wexo_destroy_model(m);
    return false;
  }
  return true;
}

bool model_writable(const cmodel *m) {
  if (!m || m->num_vertices < 0 || m->num_polys < 0 || m->num_bones < 0 || m->num_bones > m->num_polys ||
      m->num_bones > CPOD_MODEL_MAX_BONES || (m->num_vertices > 0 && !m->vertices) || (m->num_polys > 0 && !m->polys))
    return false;
  for (int32_t i = 0; i < m->num_polys; i++)
    if (m->polys[i].num_vertices < 0) return false;
  return true;
}

void write_model(writer &w, const cmodel *m) {
  put_chunk(w, ID_CMOD, 0);
  put_i32(w, m->num_vertices);
  put_i32(w, m->num_polys);
  put_i32(w, m->num_bones);
  put_words(w, m->vertices, 3 * int64_t(m->num_vertices));
  for (int32_t i = 0; i < m->num_polys; i++) {
    const cpoly &p = m->polys[i];
    wexo_put16(w, uint16_t(p.num_vertices));
    wexo_put16(w, uint16_t(p.attr_a));
    wexo_put16(w, uint16_t(p.attr_b));
    for (int32_t k = 0; k < p.num_vertices; k++) {
      put_i32(w, p.indices[k]);
      put_i32(w, p.uv[k].u);
      put_i32(w, p.uv[k].v);
    }
  }
  // Bone records exist exactly while the model has bones; either mismatch is
  // logged. The block follows the bone count, as the reader reads it: a
  // model with bones but no records writes the default record.
  if ((m->bone_vertices != nullptr) != (m->num_bones > 0))
    wexo_debugf("\nAssertion failed: %s\n", "Error: bad bone_vertex syncronisation!\n");
  if (m->num_bones <= 0) return;
  const float one = 1.0f;
  for (int32_t j = 0; j < m->num_vertices; j++) {
    const cbone_vertex *b = m->bone_vertices ? &m->bone_vertices[j] : nullptr;
    wexo_put16(w, b ? b->bone_a : 0);
    wexo_put16(w, b ? b->bone_b : 0);
    put_words(w, b ? &b->weight : &one, 1);
  }
}

// ------------------------------------------------------------------ animations

// One channel into ch (made with state_size when it is null and the channel
// has keyframes).
bool read_channel(reader &r, canim_channel *&ch, int32_t state_size) {
  int32_t k;
  if (!read_i32(r, k)) return cpod_media_refuse("a CANI channel is cut short");
  if (k < 0 || int64_t(k) * (state_size + 8) > left(r))
    return cpod_media_refuse("a CANI channel claims %d keyframes, more than the %lld bytes left", k,
                             static_cast<long long>(left(r)));
  if (k == 0) return true;
  if (!ch && !(ch = wexo_create_anim_channel(state_size))) return false;
  return canim_channel_set_num_states(ch, k) == 0 && read_words(r, ch->states, int64_t(k) * (state_size / 4)) &&
         read_words(r, ch->times, k) && read_words(r, ch->commands, k);
}

bool read_actor(reader &r, canim *anim) {
  if (left(r) < ACTOR_MIN_BYTES) return cpod_media_refuse("a CANI actor is cut short");
  const int32_t i = canim_new_actor(anim);
  if (i < 0) return false;
  cactor *a = &anim->actors[i];
  int32_t s = 0, spare = 0;
  read_bytes(r, a->name, NAME_BYTES);
  read_bytes(r, a->name2, NAME_BYTES);
  a->name[NAME_BYTES - 1] = a->name2[NAME_BYTES - 1] = 0;
  read_i32(r, a->ref[1]);
  read_i32(r, a->ref[2]);
  read_i32(r, a->ref[3]);
  read_i32(r, a->value_c);
  read_i32(r, s);
  read_i32(r, a->value_d);
  for (int32_t k = 0; k < ACTOR_SPARE_WORDS; k++) read_i32(r, spare);
  if (s < 0 || (int64_t(s) + FIXED_CHANNELS) * 4 > left(r))
    return cpod_media_refuse("a CANI actor claims %d bone channels, more than the %lld bytes left", s,
                             static_cast<long long>(left(r)));
  if (cactor_set_num_bone_channels(a, s) != 0) return false;
  for (canim_channel *&ch : a->transform)
    if (!read_channel(r, ch, CANIM_TRANSFORM_STATE)) return false;
  for (int32_t b = 0; b < s; b++)
    if (!read_channel(r, a->bones[b], CANIM_BONE_STATE)) return false;
  return read_channel(r, a->anchor, CANIM_ANCHOR_STATE);
}

bool read_anim(reader &r, cpod *pod) {
  int32_t n, va, vb;
  if (!read_i32(r, n) || !read_i32(r, va) || !read_i32(r, vb) || !skip(r, 4 * ANIM_SPARE_WORDS))
    return cpod_media_refuse("a CANI head is cut short");
  if (n < 0 || n > left(r) / ACTOR_MIN_BYTES)
    return cpod_media_refuse("a CANI chunk claims %d actors, more than the %lld bytes left hold", n,
                             static_cast<long long>(left(r)));
  canim *anim = wexo_create_anim();
  if (!anim) return false;
  anim->value_a = va;
  anim->value_b = vb;
  // The actor records are made at once: one growth per actor would copy
  // the array once per actor.
  bool ok = n == 0 || wexo_media_resize(anim->actors, n);
  if (ok && n > anim->max_actors) anim->max_actors = n;
  for (int32_t i = 0; ok && i < n; i++) ok = read_actor(r, anim);
  if (!ok || cpod_add_item(pod, CPOD_ANIM, anim) < 0) {
    wexo_destroy_anim(anim);
    return false;
  }
  return true;
}

// The states of a channel in a file have its kind's size; a channel of
// another size (or no channel) is written as 0 keyframes only when empty.
bool channel_writable(const canim_channel *ch, int32_t state_size) {
  return !ch || ch->num_states <= 0 || (ch->state_size == state_size && ch->states && ch->times && ch->commands);
}

bool anim_writable(const canim *anim) {
  if (!anim || anim->num_actors < 0 || (anim->num_actors > 0 && !anim->actors)) return false;
  for (int32_t i = 0; i < anim->num_actors; i++) {
    const cactor &a = anim->actors[i];
    if (a.num_bone_channels < 0 || (a.num_bone_channels > 0 && !a.bones)) return false;
    for (const canim_channel *ch : a.transform)
      if (!channel_writable(ch, CANIM_TRANSFORM_STATE)) return false;
    for (int32_t b = 0; b < a.num_bone_channels; b++)
      if (!channel_writable(a.bones[b], CANIM_BONE_STATE)) return false;
    if (!channel_writable(a.anchor, CANIM_ANCHOR_STATE)) return false;
  }
  return true;
}

void write_channel(writer &w, const canim_channel *ch) {
  const int32_t k = ch && ch->num_states > 0 ? ch->num_states : 0;
  put_i32(w, k);
  if (k == 0) return;
  put_words(w, ch->states, int64_t(k) * (ch->state_size / 4));
  put_words(w, ch->times, k);
  put_words(w, ch->commands, k);
}

void write_name(writer &w, const char *name) {
  char text[NAME_BYTES];
  std::memcpy(text, name, NAME_BYTES);
  text[NAME_BYTES - 1] = 0;
  wexo_put(w, text, NAME_BYTES);
}

void write_anim(writer &w, const canim *anim) {
  put_chunk(w, ID_CANI, 0);
  put_i32(w, anim->num_actors);
  put_i32(w, anim->value_a);
  put_i32(w, anim->value_b);
  for (int32_t k = 0; k < ANIM_SPARE_WORDS; k++) put_i32(w, 0);
  for (int32_t i = 0; i < anim->num_actors; i++) {
    const cactor &a = anim->actors[i];
    write_name(w, a.name);
    write_name(w, a.name2);
    put_i32(w, a.ref[1]);
    put_i32(w, a.ref[2]);
    put_i32(w, a.ref[3]);
    put_i32(w, a.value_c);
    put_i32(w, a.num_bone_channels);
    put_i32(w, a.value_d);
    for (int32_t k = 0; k < ACTOR_SPARE_WORDS; k++) put_i32(w, 0);
    for (const canim_channel *ch : a.transform) write_channel(w, ch);
    for (int32_t b = 0; b < a.num_bone_channels; b++) write_channel(w, a.bones[b]);
    write_channel(w, a.anchor);
  }
}

}  // namespace

bool cpod_media_refuse(const char *format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  wexo_debugf("wexo_load_pod_file: %s\n", text);
  return false;
}

bool cpod_media_read(reader &r, uint32_t id, uint32_t size, cpod *pod) {
  switch (id) {
    case ID_CMOD: return read_model(r, pod);
    case ID_CANI: return read_anim(r, pod);
    case ID_CSND: return cpod_read_sound(r, size, pod);
    case ID_CSYN: return cpod_read_synth(r, pod);
    default: return false;
  }
}

bool cpod_media_writable(const void *item, int32_t type) {
  switch (type) {
    case CPOD_MODEL: return model_writable(static_cast<const cmodel *>(item));
    case CPOD_ANIM: return anim_writable(static_cast<const canim *>(item));
    case CPOD_SOUND: return item && cpod_sound_writable(item);
    case CPOD_SYNTH: return item && cpod_synth_writable(item);
    default: return false;
  }
}

void cpod_media_write(writer &w, const void *item, int32_t type) {
  switch (type) {
    case CPOD_MODEL: write_model(w, static_cast<const cmodel *>(item)); break;
    case CPOD_ANIM: write_anim(w, static_cast<const canim *>(item)); break;
    case CPOD_SOUND: cpod_write_sound(w, item); break;
    case CPOD_SYNTH: cpod_write_synth(w, item); break;
    default: break;
  }
}

void cpod_media_destroy(void *item, int32_t type) {
  switch (type) {
    case CPOD_MODEL: wexo_destroy_model(static_cast<cmodel *>(item)); break;
    case CPOD_ANIM: wexo_destroy_anim(static_cast<canim *>(item)); break;
    case CPOD_SOUND: cpod_destroy_sound(item); break;
    case CPOD_SYNTH: cpod_destroy_synth(item); break;
    default: break;
  }
}
