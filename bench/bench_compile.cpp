// Compile time of a cart-sized source (64 KiB of typical cart code: update
// and draw functions, entity tables, loops, the console's operators).
// Goal: under 5 ms per compile.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "compile_util.h"

namespace {

// Follows Lua's allocator contract: a new size of 0 frees the block and returns null, and any
// other size goes to realloc, which acts as malloc when the block is null.
void *plain_alloc(void *, void *block, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, nsize);
}

// One function of cart code; n makes names and constants differ.
std::string cart_function(int n) {
  std::string i = std::to_string(n);
  // Nothing here runs the compiled chunk, so globals such as mget and spr need no definition. The
  // remainders bound the constants: n = 130 gives x = 2, sfx(2) and spr(130). Each block also adds
  // one local to the main chunk, where Lua allows 200, so a much larger source could fail to
  // compile.
  return
      "-- actor " + i + "\n"
      "local actor" + i + " = {x = " + std::to_string(n % 128) + ", y = 64, dx = 1, dy = -1, hp = 3, t = 0}\n"
      "function update_actor" + i + "(a)\n"
      "  a.t = a.t + 1\n"
      "  if btn(0) then a.x = a.x - 1 elseif btn(1) then a.x = a.x + 1 end\n"
      "  if a.x < 0 or a.x > 127 then a.dx = -a.dx end\n"
      "  a.x, a.y = a.x + a.dx, a.y + a.dy\n"
      "  local cell = mget(a.x \\ 8, a.y \\ 8)\n"
      "  if fget(cell, 0) and a.hp > 0 then\n"
      "    a.hp = a.hp - 1\n"
      "    sfx(" + std::to_string(n % 64) + ")\n"
      "  end\n"
      "  local flags = @(0x5f00 + a.t & 15) | (a.t << 2) ^^ %0x5f28\n"
      "  for k = 1, #a.trail or 0 do a.trail[k] = a.trail[k] >> 1 end\n"
      "  return flags ~= 0 and a or nil\n"
      "end\n"
      "function draw_actor" + i + "(a)\n"
      "  local c = a.hp > 1 and 7 or 8\n"
      "  spr(" + std::to_string(n % 256) + ", a.x, a.y, 1, 1, a.dx < 0)\n"
      "  rectfill(a.x - 2, a.y - 2, a.x + 2, a.y + 2, c)\n"
      "  print(\"hp \" .. a.hp .. \"/\" .. 3, a.x, a.y - 8, c)\n"
      "  for _, p in ipairs(a.parts or {}) do\n"
      "    pset(p.x, p.y, p.c)\n"
      "  end\n"
      "end\n";
}

std::string cart_source() {
  std::string src =
      "-- a cart of about 64 KiB\n"
      "local actors = {}\n"
      "function _init()\n  for i = 1, 8 do actors[i] = {x = i * 8, y = 0, hp = 3} end\nend\n";
  const std::string tail =
      "function _update()\n  for _, a in ipairs(actors) do update_actor0(a) end\nend\n"
      "function _draw()\n  cls()\n  for _, a in ipairs(actors) do draw_actor0(a) end\nend\n";
  for (int n = 0;; n++) {
    std::string f = cart_function(n);
    // The tail counts towards the limit, so adding it last cannot pass 65536 bytes. Block 0 goes
    // in first and defines the two functions the tail calls.
    if (src.size() + f.size() + tail.size() > 65536) break;
    src += f;
  }
  // Pad with comment lines to exactly 64 KiB.
  while (src.size() + tail.size() < 65536) {
    size_t room = 65536 - tail.size() - src.size();
    src += room > 1 ? "--" + std::string(room > 80 ? 77 : room - 3, '=') + "\n" : "\n";
  }
  return src + tail;
}

void BM_CompileCart(benchmark::State &state) {
  std::string src = cart_source();
  for (auto _ : state) {
    state.PauseTiming();
    // A new state for each pass keeps the garbage and interned strings of earlier compiles out of
    // the measurement.
    lua_State *L = lua_newstate(plain_alloc, nullptr);
    state.ResumeTiming();
    int status = vs_test::compile(L, src.data(), src.size(), "=cart");
    state.PauseTiming();
    if (status != LUA_OK) {
      // The message belongs to the state, so it is read before lua_close frees it.
      state.SkipWithError(svalue(L->top - 1));
      lua_close(L);
      break;
    }
    lua_close(L);
    state.ResumeTiming();
  }
  // The byte rate rests on the compile alone, since paused time is not counted.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  state.counters["source_bytes"] = double(src.size());
}
BENCHMARK(BM_CompileCart)->Unit(benchmark::kMillisecond);

}  // namespace
