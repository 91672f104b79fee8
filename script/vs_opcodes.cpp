// The opcode table turned into the two arrays other modules index by
// opcode: the printable names and the mode bytes.
#include "vs_opcodes.h"

namespace {

constexpr lu_byte mode_byte(OpMode layout, OpArgMask b, OpArgMask c, lu_byte flags) {
  return lu_byte(flags | (int(b) << 4) | (int(c) << 2) | int(layout));
}

}  // namespace

const char *const luaP_opnames[NUM_OPCODES + 1] = {
#define VS_OPCODE_NAME(name, layout, b, c, flags) #name,
    VS_OPCODE_TABLE(VS_OPCODE_NAME)
#undef VS_OPCODE_NAME
    nullptr,
};

const lu_byte luaP_opmodes[NUM_OPCODES] = {
#define VS_OPCODE_MODE(name, layout, b, c, flags) mode_byte(layout, b, c, flags),
    VS_OPCODE_TABLE(VS_OPCODE_MODE)
#undef VS_OPCODE_MODE
};
