// Cart save data (see the header).
//
// Invariants: the id is set at most once per program run and only to 1-64
// characters of the legal set, so it always names a file inside the
// cart-data folder; every write goes through the safe file writer (the old
// file stays whole when it fails). The script errors are raised before any
// object with a destructor lives in this frame (errors leave by longjmp).
#include "vorn5_cart_data.h"

#include <cstdio>
#include <cstring>

#include "vorn5_cart.h"
#include "vorn5_cart_text.h"
#include "vorn5_frontend.h"
#include "vorn5_machine.h"
#include "wexo_file.h"
#include "wexo_stream.h"

namespace {

int refuse(lua_State *L, const char *message) {
  if (L) vorn5_runtime_error(L, message);
  return 2;
}

// The cart-data folder (ending in '/') into folder; false when none fits.
bool cdata_folder(char *folder) {
  if (pstate.cdata_folder[0]) return std::snprintf(folder, WEXO_PATH_SIZE, "%s", pstate.cdata_folder) < WEXO_PATH_SIZE;
  return wexo_prefix_with_appdata_path("cdata/", folder) == 0 && folder[0];
}

bool program_runs() { return pstate.cart_state.machine_mode == 1 && pstate.cart_state.cart_program; }

}  // namespace

int is_legal_cdata_cart_label_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int vorn5_cdata_path(const char *id, char *out) {
  char folder[WEXO_PATH_SIZE];
  out[0] = '\0';
  if (!cdata_folder(folder)) return -1;
  const int n = std::snprintf(out, WEXO_PATH_SIZE, "%s%s.vnd.txt", folder, id ? id : "");
  if (n < 0 || n >= WEXO_PATH_SIZE) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

void vorn5_parse_cdata(const char *text, int len, int *words) {
  char digits[513];
  int n = 0;
  for (int i = 0; i < len && i < 1024 && n < 512; i++) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) digits[n++] = c;
  }
  for (int w = 0; w < 64; w++) {
    uint32_t v = 0;
    for (int k = 8 * w; k < 8 * w + 8 && k < n; k++) v = v << 4 | uint32_t(hexchar2int(digits[k] | 0x20));
    words[w] = int32_t(v);
  }
}

int load_cdata(const char *id, lua_State *L) {
  if (!id) return 3;
  if (!program_runs()) return 1;
  vorn5_cart_state &cs = pstate.cart_state;
  if (cs.cartdata_id[0]) return refuse(L, "cartdata() can only be called once");
  const size_t len = strnlen(id, VORN5_CDATA_ID_MAX + 1);
  if (len == 0 || len > size_t(VORN5_CDATA_ID_MAX)) return refuse(L, "cart data id too long");
  for (size_t i = 0; i < len; i++)
    if (!is_legal_cdata_cart_label_char(static_cast<unsigned char>(id[i]))) return refuse(L, "cart data id: bad char");
  std::memcpy(cs.cartdata_id, id, len);
  cs.cartdata_id[len] = '\0';
  for (int32_t &w : cs.cartdata_words) w = 0;
  char path[WEXO_PATH_SIZE];
  if (vorn5_cdata_path(cs.cartdata_id, path) != 0) return 1;
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return 1;
  char text[1024];
  const size_t got = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  int words[64];
  vorn5_parse_cdata(text, int(got), words);
  for (int w = 0; w < 64; w++) cs.cartdata_words[w] = words[w];
  return 0;
}

int save_cdata() {
  vorn5_cart_state &cs = pstate.cart_state;
  cs.cartdata_dirty = 0;
  const size_t len = strnlen(cs.cartdata_id, sizeof cs.cartdata_id);
  if (!program_runs() || len == 0 || len > size_t(VORN5_CDATA_ID_MAX)) return 0;
  char text[VORN5_CDATA_FILE_BYTES + 1];
  for (int line = 0; line < 8; line++) {
    char *p = text + 65 * line;
    for (int k = 0; k < 8; k++) std::snprintf(p + 8 * k, 9, "%08x", uint32_t(cs.cartdata_words[8 * line + k]));
    p[64] = '\n';
  }
  char path[WEXO_PATH_SIZE], folder[WEXO_PATH_SIZE];
  if (vorn5_cdata_path(cs.cartdata_id, path) != 0) return 1;
  if (cdata_folder(folder)) wexo_mkdir(folder);
  return vorn5_write_file_safely(path, text, VORN5_CDATA_FILE_BYTES);
}
