// The C API as native code sees it: one table of operations and what each
// must give, with the 16.16 rules where integers cross, then the few
// operations that need a program around them.
#include <cstdio>
#include <functional>
#include <string>

#include "run_util.h"
#include "vs_undump.h"

namespace {

// No test here calls it; they look only at its address, its type and its upvalues. The value is
// 1.0 as a raw 16.16 number.
int fast_one(lua_State *) { return 0x10000; }

// A writer for lua_dump, which hands the chunk over in pieces: each is appended to the std::string
// behind ud, so the order of calls is the order of bytes. Returning 0 tells the dump to go on;
// another value ends it and becomes its result.
int writer_to_string(lua_State *, const void *p, size_t sz, void *ud) {
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
  return 0;
}

// Adds nothing to RunTest; the tests use its L, run(), out() and alloc. Tests that address the
// stack by absolute index empty it with lua_settop first, because a value left below would shift
// every index they rely on.
class CApi : public RunTest {};

// Each row runs one lambda on the shared state and compares a single int64_t. A row that checks
// several things packs them as decimal digits, so one wrong answer changes one digit: 611 is type
// 6, then 1, then 1.
TEST_F(CApi, OperationsTable) {
  struct Case {
    const char *what;
    // Leaves its results on the stack if it likes, as the loop clears them. The return type is 64
    // bits wide so that unsigned answers such as 4294967295 fit beside negative ones.
    std::function<int64_t(lua_State *)> f;
    int64_t want;
  };
  // lua_tonumber gives the raw 16.16 value as a signed number, so the widening keeps its sign: -1
  // comes back as -65536, which is int32_t(0xffff0000). Rows that expect a value with the top bit
  // set as positive go through uint32_t first.
  auto raw_top = [](lua_State *L) { return int64_t(lua_tonumber(L, -1)); };
  // The rows share one lua_State, so whatever a row changes outside the stack lasts into the rows
  // after it. A row that sets a collector option or a metatable for a whole type must put it back
  // itself.
  for (const Case &c : std::initializer_list<Case>{
           {"pushinteger 32767", [&](lua_State *L) { lua_pushinteger(L, 32767); return raw_top(L); }, 0x7fff0000},
           {"pushinteger 32768 wraps",
            [&](lua_State *L) { lua_pushinteger(L, 32768); return int64_t(uint32_t(lua_tonumber(L, -1))); },
            0x80000000},
           {"pushinteger -1", [&](lua_State *L) { lua_pushinteger(L, -1); return raw_top(L); }, int32_t(0xffff0000)},
           {"pushinteger 65536 is 0", [&](lua_State *L) { lua_pushinteger(L, 65536); return raw_top(L); }, 0},
           {"pushunsigned 65537", [&](lua_State *L) { lua_pushunsigned(L, 65537); return raw_top(L); }, 0x10000},
           {"pushnumber takes the raw value", [&](lua_State *L) { lua_pushnumber(L, 3); return raw_top(L); }, 3},
           {"tointegerx -0.5 floors",
            [](lua_State *L) {
              // -0x8000 is -0.5 in raw form. Rounding to the floor gives -1, where cutting off the
              // fraction would give 0.
              lua_pushnumber(L, -0x8000);
              int isnum = 0;
              lua_Integer n = lua_tointegerx(L, -1, &isnum);
              // 999 can't be mistaken for the wanted -1, so a conversion that reports failure
              // fails the row even if its number happens to be right.
              return isnum == 1 ? int64_t(n) : 999;
            },
            -1},
           {"tointeger -1.5", [](lua_State *L) { lua_pushnumber(L, -0x18000); return int64_t(lua_tointeger(L, -1)); }, -2},
           {"tointeger 1.5", [](lua_State *L) { lua_pushnumber(L, 0x18000); return int64_t(lua_tointeger(L, -1)); }, 1},
           {"tointeger of \"0x10\"", [](lua_State *L) { lua_pushliteral(L, "0x10"); return int64_t(lua_tointeger(L, -1)); }, 16},
           {"tointegerx of \"abc\" fails",
            [](lua_State *L) {
              lua_pushliteral(L, "abc");
              // Starts at 5 so that the row also proves the flag is written on failure: the wanted
              // 0 is 0 * 10 + 0, while an untouched flag would give 5.
              int isnum = 5;
              return int64_t(lua_tointegerx(L, -1, &isnum)) * 10 + isnum;
            },
            0},
           {"tounsigned -1.0", [](lua_State *L) { lua_pushinteger(L, -1); return int64_t(lua_tounsigned(L, -1)); }, 4294967295LL},
           {"tonumberx of \"2.5\"", [](lua_State *L) { lua_pushliteral(L, "2.5"); return int64_t(lua_tonumber(L, -1)); }, 0x28000},
           {"tonumberx of a table", [](lua_State *L) { lua_newtable(L); return int64_t(lua_tonumber(L, -1)); }, 0},
           {"rawlen of \"abc\" is a plain count", [](lua_State *L) { lua_pushliteral(L, "abc"); return int64_t(lua_rawlen(L, -1)); }, 3},
           {"len of \"abc\" pushes 3.0",
            [&](lua_State *L) { lua_pushliteral(L, "abc"); lua_len(L, -1); return raw_top(L); }, 0x30000},
           {"rawlen of a userdata", [](lua_State *L) { lua_newuserdata(L, 10); return int64_t(lua_rawlen(L, -1)); }, 10},
           {"rawlen of a number", [](lua_State *L) { lua_pushinteger(L, 5); return int64_t(lua_rawlen(L, -1)); }, 0},
           {"a fast C function is a C function",
            [](lua_State *L) {
              lua_pushcclosure(L, fast_one, LUA_FASTCALL);
              // LUA_TFUNCTION is 6, so 600 + 10 + 1 gives 611: the type, the C function test and
              // the same address back.
              return int64_t(lua_type(L, -1)) * 100 + lua_iscfunction(L, -1) * 10 +
                     (lua_tocfunction(L, -1) == fast_one);
            },
            611},
           {"topointer of a fast C function",
            [](lua_State *L) {
              lua_pushcclosure(L, fast_one, LUA_FASTCALL);
              // For this kind of value the pointer is the address of the function itself, not of
              // an object that holds it.
              return int64_t(lua_topointer(L, -1) == reinterpret_cast<const void *>(fast_one));
            },
            1},
           {"an index past the top is no value", [](lua_State *L) { lua_pushnil(L); return int64_t(lua_type(L, 5)); }, LUA_TNONE},
           {"a light C function has no upvalues",
            [](lua_State *L) {
              // The function has no closure object behind it, so upvalue index 1 must read as
              // LUA_TNONE. That is -1, which passes through the integer push and lua_tointeger
              // unchanged.
              lua_pushcfunction(L, [](lua_State *L) -> int {
                lua_pushinteger(L, lua_type(L, lua_upvalueindex(1)));
                return 1;
              });
              lua_call(L, 0, 1);
              return int64_t(lua_tointeger(L, -1));
            },
            LUA_TNONE},
           {"a C closure's upvalues and the one past them",
            [](lua_State *L) {
              lua_pushinteger(L, 7);
              lua_pushcclosure(L, [](lua_State *L) -> int {
                // Upvalue 1 holds 7 and gives 70. Index 2 is one past the closure's only upvalue,
                // so its type is LUA_TNONE, -1, which the added 1 cancels: 70 + 1 - 1.
                lua_pushinteger(L, lua_tointeger(L, lua_upvalueindex(1)) * 10 + 1 + lua_type(L, lua_upvalueindex(2)));
                return 1;
              }, 1);
              lua_call(L, 0, 1);
              return int64_t(lua_tointeger(L, -1));
            },
            70},
           {"numbers compare as signed raws",
            [](lua_State *L) {
              lua_pushinteger(L, -1);
              lua_pushinteger(L, 1);
              // -1 < 1 gives the 10 and 1 <= -1 adds 0. Compared as unsigned, 0xffff0000 would be
              // above 0x00010000 and the result would be 1.
              return int64_t(lua_compare(L, 1, 2, LUA_OPLT) * 10 + lua_compare(L, 2, 1, LUA_OPLE));
            },
            10},
           {"arith 19 negates one value",
            [](lua_State *L) { lua_pushinteger(L, 5); lua_arith(L, LUA_OPUNM); return int64_t(lua_tointeger(L, -1)) * 10 + lua_gettop(L); },
            -49},
           {"arith 14 takes two and leaves one",
            [](lua_State *L) {
              lua_pushnumber(L, 0);
              lua_pushnumber(L, 12345);
              // The complement is of the first value: ~0 is raw -1, and the 12345 above it is
              // consumed without affecting the result. With one value left, that makes -1 * 10 + 1
              // = -9. The second push is needed because this operation pops two.
              lua_arith(L, LUA_OPBNOT);
              return int64_t(lua_tonumber(L, -1)) * 10 + lua_gettop(L);
            },
            -1 * 10 + 1},
           {"arith 15 divides to the floor",
            [](lua_State *L) { lua_pushinteger(L, -7); lua_pushinteger(L, 2); lua_arith(L, LUA_OPIDIV); return int64_t(lua_tointeger(L, -1)); },
            -4},
           {"registry key 1 is the main thread",
            [](lua_State *L) { lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD); return int64_t(lua_tothread(L, -1) == L); },
            1},
           {"registry key 2 is the globals",
            [](lua_State *L) {
              lua_pushinteger(L, 42);
              lua_setglobal(L, "answer");
              // Reads back through the registry what lua_setglobal stored by name, so the row
              // holds only if both reach the same table.
              lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
              lua_getfield(L, -1, "answer");
              return int64_t(lua_tointeger(L, -1));
            },
            42},
           {"concat of none is the empty string",
            [](lua_State *L) { lua_concat(L, 0); return int64_t(lua_rawlen(L, -1)) * 10 + lua_type(L, -1); }, 4},
           {"concat turns numbers into text",
            [](lua_State *L) {
              lua_pushinteger(L, 1);
              lua_pushnumber(L, 0x28000);
              // 0x28000 is 2.5 and prints without trailing zeros, while the 1 prints as \"1\" with
              // no fraction; joined they read 12.5.
              lua_concat(L, 2);
              return int64_t(std::string(lua_tostring(L, -1)) == "12.5");
            },
            1},
           {"tolstring converts a number in its slot",
            [](lua_State *L) { lua_pushnumber(L, 0x18000); lua_tostring(L, -1); return int64_t(lua_type(L, -1)); }, LUA_TSTRING},
           {"the version", [](lua_State *L) { return int64_t(lua_version(L) == lua_version(nullptr)) * *lua_version(L); },
            502 << 16},
           {"the allocator", [this](lua_State *L) {
              void *ud = nullptr;
              // Both halves must match: the function and the user data pointer, which has to be
              // this fixture's own alloc object.
              return int64_t(lua_getallocf(L, &ud) == CountingAlloc::fn && ud == &alloc);
            },
            1},
           {"stack room past the limit", [](lua_State *L) { return int64_t(lua_checkstack(L, 2000000)); }, 0},
           {"stack room", [](lua_State *L) { return int64_t(lua_checkstack(L, 500)); }, 1},
           {"insert, remove, replace, copy",
            [](lua_State *L) {
              for (int i = 1; i <= 4; i++) lua_pushinteger(L, i);
              lua_insert(L, 1);   // 4 1 2 3
              lua_remove(L, 2);   // 4 2 3
              lua_pushinteger(L, 9);
              lua_replace(L, 1);  // 9 2 3
              lua_copy(L, 3, 2);  // 9 3 3
              int64_t r = 0;
              for (int i = 1; i <= lua_gettop(L); i++) r = r * 10 + lua_tointeger(L, i);
              // The three slots give the digits 9, 3, 3, and lua_absindex turns -1 into 3, the
              // height of the stack: 9333.
              return r * 10 + lua_absindex(L, -1);
            },
            9333},
           {"moving values between threads",
            [](lua_State *L) {
              lua_State *T = lua_newthread(L);
              lua_pushinteger(L, 5);
              lua_pushinteger(L, 6);
              // Pops both values from L and pushes them on T in the same order, so 6 is at index 2
              // of T. Only the thread itself stays on L: 2 * 100 + 6 * 10 + 1 = 261.
              lua_xmove(L, T, 2);
              return int64_t(lua_gettop(T)) * 100 + lua_tointeger(T, 2) * 10 + lua_gettop(L);
            },
            261},
           {"raw access by pointer",
            [](lua_State *L) {
              // Only the address matters, as the key in the table. Being static, it's one fixed
              // object that outlives the call.
              static int key;
              lua_newtable(L);
              lua_pushinteger(L, 8);
              lua_rawsetp(L, 1, &key);
              lua_rawgetp(L, 1, &key);
              return int64_t(lua_tointeger(L, -1));
            },
            8},
           {"user values",
            [](lua_State *L) {
              lua_newuserdata(L, 4);
              lua_newtable(L);
              const void *t = lua_topointer(L, -1);
              lua_setuservalue(L, 1);
              lua_getuservalue(L, 1);
              // lua_setuservalue popped the table, so the pointer taken before is compared with
              // the value that came back: the same object, not a copy.
              int64_t same = lua_topointer(L, -1) == t;
              lua_pushnil(L);
              lua_setuservalue(L, 1);
              lua_getuservalue(L, 1);
              // After nil was stored, reading gives nil, whose type is 0, so the result is 1 * 10
              // + 0.
              return same * 10 + lua_type(L, -1);
            },
            10},
           {"what the is-tests accept",
            [](lua_State *L) {
              static int tag;
              lua_pushliteral(L, "0x10");
              lua_pushliteral(L, "x1");
              lua_pushinteger(L, 5);
              lua_pushlightuserdata(L, &tag);
              int isnum = 7;
              lua_tounsignedx(L, 2, &isnum);
              // The digits in order: \"0x10\" counts as a number, \"x1\" doesn't, a number counts
              // as a string, light userdata counts as userdata, and isnum was overwritten with 0
              // for \"x1\". Together they give 10110.
              return int64_t(lua_isnumber(L, 1)) * 10000 + lua_isnumber(L, 2) * 1000 + lua_isstring(L, 3) * 100 +
                     lua_isuserdata(L, 4) * 10 + isnum;
            },
            10110},
           {"setupvalue of a C closure, past its upvalues, of a script closure",
            [](lua_State *L) {
              lua_pushinteger(L, 1);
              lua_pushcclosure(L, fast_one, 1);
              lua_pushinteger(L, 9);
              // A C closure's upvalues have an empty name, so success is the non-null \"\" and
              // failure is a null pointer. The 1 here becomes the leading digit of 19211.
              int64_t r = std::string(lua_setupvalue(L, 1, 1)) == "";
              lua_getupvalue(L, 1, 1);
              r = r * 10 + lua_tointeger(L, -1);
              lua_pushinteger(L, 3);
              // The stack holds the closure, the 9 read back and the 3. On failure the 3 must
              // stay, so both tests are true and add 2, giving 192.
              r = r * 10 + (lua_setupvalue(L, 1, 2) == nullptr) + (lua_gettop(L) == 3);  // nothing taken
              lua_settop(L, 0);
              luaL_loadstring(L, "return x");
              lua_newtable(L);
              r = r * 10 + (std::string(lua_setupvalue(L, 1, 1)) == "_ENV");
              // The new table was popped when it became _ENV, so only the loaded function is left:
              // the digits end in 1 and 1.
              return r * 10 + lua_gettop(L);
            },
            19211},
           {"gettable and settable go through the handlers",
            [](lua_State *L) {
              lua_newtable(L);                    // 1: t
              lua_newtable(L);                    // 2: its metatable
              lua_newtable(L);                    // 3: the table both handlers name
              lua_pushinteger(L, 5);
              lua_setfield(L, 3, "x");
              lua_pushvalue(L, 3);
              lua_setfield(L, 2, "__index");
              lua_pushvalue(L, 3);
              lua_setfield(L, 2, "__newindex");
              lua_pushvalue(L, 2);
              lua_setmetatable(L, 1);
              lua_pushliteral(L, "x");
              lua_gettable(L, 1);                 // 5 through __index
              lua_pushliteral(L, "y");
              lua_pushinteger(L, 7);
              lua_settable(L, 1);                 // into table 3 through __newindex
              lua_getfield(L, 3, "y");
              lua_pushliteral(L, "y");
              lua_rawget(L, 1);                   // t itself has no y
              // Slot 4 is the 5 found through __index, slot 5 the 7 that landed in table 3, and
              // slot 6 is nil with type 0: 500 + 70 + 0.
              return int64_t(lua_tointeger(L, 4)) * 100 + lua_tointeger(L, 5) * 10 + lua_type(L, 6);
            },
            570},
           {"metatables shared by a kind",
            [](lua_State *L) {
              lua_pushinteger(L, 1);
              lua_newtable(L);
              // Set on one number, it holds for all numbers, because values that aren't tables or
              // full userdata share one metatable for each type.
              lua_setmetatable(L, 1);
              lua_pushliteral(L, "s");
              int64_t r = lua_getmetatable(L, 2) * 10;  // strings have none
              lua_pushinteger(L, 2);
              r += lua_getmetatable(L, -1);  // every number has the one set
              lua_settop(L, 0);
              lua_pushinteger(L, 1);
              lua_pushnil(L);
              // Needed for the rows that follow: this metatable belongs to the whole state, and
              // emptying the stack doesn't remove it.
              lua_setmetatable(L, 1);  // gone again
              return r * 10 + lua_getmetatable(L, 1);
            },
            10},
           {"no context outside a continuation", [](lua_State *L) { int ctx = 3; return int64_t(lua_getctx(L, &ctx)) * 10 + ctx; }, 3},
           {"collector: pause set returns the old one",
            [](lua_State *L) { int old = lua_gc(L, LUA_GCSETPAUSE, 150); lua_gc(L, LUA_GCSETPAUSE, old); return int64_t(old); }, 200},
           {"collector: unknown option", [](lua_State *L) { return int64_t(lua_gc(L, 99, 0)); }, -1},
           {"collector: KiB in use", [](lua_State *L) { return int64_t(lua_gc(L, LUA_GCCOUNT, 0) > 0); }, 1},
       }) {
    // Gives every row an empty stack, so its absolute indexes start at 1 whatever the row before
    // it left.
    lua_settop(L, 0);
    EXPECT_EQ(c.f(L), c.want) << c.what;
  }
  lua_settop(L, 0);
}

TEST_F(CApi, NextGivesArrayKeysAsNumbers) {
  ASSERT_EQ(run("t = {10, 20}"), LUA_OK);
  lua_settop(L, 0);
  lua_getglobal(L, "t");
  lua_pushnil(L);
  std::vector<int32_t> keys;
  // Each step pops the key and pushes the next key and its value. At the end it pushes nothing, so
  // only the table is left.
  while (lua_next(L, 1)) {
    keys.push_back(lua_tonumber(L, -2));
    // Drops the value and leaves the key, which the next lua_next needs on top.
    lua_pop(L, 1);
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{0x10000, 0x20000}));
  lua_settop(L, 0);
}

// A failed run leaves its error status and its call chain on the state. The reset must bring back
// both: the status to LUA_OK and ci to the base entry, from where the next call starts.
TEST_F(CApi, ResetAfterAnErrorLeavesStatusOk) {
  ASSERT_EQ(run("error_here()"), LUA_ERRRUN);
  EXPECT_EQ(lua_status(L), LUA_ERRRUN);
  lua_reset_call_state_vorn5(L);
  EXPECT_EQ(lua_status(L), LUA_OK);
  EXPECT_EQ(L->ci, &L->base_ci);
}

TEST_F(CApi, LoadingNamesAndStartsAProgram) {
  // A run that fails on line 7 leaves its line; the next load clears it.
  std::string err;
  EXPECT_EQ(run("\n\n\n\n\n\nlocal x = nil + 1", &err), LUA_ERRRUN);
  EXPECT_EQ(vorn5_runtime_line, 7);
  lua_reset_call_state_vorn5(L);
  // Hands out the whole text in one block and then a null pointer with size 0, which ends the
  // input. A finished load leaves text null, so it must be set again before the reader is reused.
  struct Reader {
    const char *text;
    static const char *read(lua_State *, void *ud, size_t *sz) {
      Reader *r = static_cast<Reader *>(ud);
      const char *t = r->text;
      r->text = nullptr;
      *sz = t ? std::strlen(t) : 0;
      return t;
    }
  } reader{"return +"};
  // The null chunk name shows up as \"?\" in the message below, and the null mode sets no limit on
  // the kind of chunk.
  EXPECT_EQ(lua_load(L, Reader::read, &reader, nullptr, nullptr), LUA_ERRSYNTAX);
  // The failed load still cleared the 7 left by the run before it, so a syntax error can't be
  // reported with an old run-time line.
  EXPECT_EQ(vorn5_runtime_line, 0);
  EXPECT_STREQ(lua_tostring(L, -1), "[string \"?\"]:1: unexpected symbol near '+'");
  lua_settop(L, 0);
  // The loaded function's one upvalue is the globals table.
  reader.text = "return x";
  ASSERT_EQ(lua_load(L, Reader::read, &reader, "=chunk", "t"), LUA_OK);
  EXPECT_STREQ(lua_getupvalue(L, -1, 1), "_ENV");
  lua_pushglobaltable(L);
  // The upvalue's value was pushed by lua_getupvalue, so the two top slots must be the very same
  // table.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
}

TEST_F(CApi, UpvalueIdentityAndJoins) {
  ASSERT_EQ(run("local a, b = 1, 2 "
                "function fa() return a end function fa2() return a + 0 end function fb() return b end"),
            LUA_OK);
  lua_settop(L, 0);
  lua_getglobal(L, "fa");
  lua_getglobal(L, "fa2");
  lua_getglobal(L, "fb");
  EXPECT_STREQ(lua_getupvalue(L, 1, 1), "a");
  lua_pop(L, 1);
  // fa and fa2 were made in one scope and share the variable a, so they have one upvalue between
  // them; fb holds b.
  EXPECT_EQ(lua_upvalueid(L, 1, 1), lua_upvalueid(L, 2, 1));
  EXPECT_NE(lua_upvalueid(L, 1, 1), lua_upvalueid(L, 3, 1));
  // Makes fa's upvalue the one fb holds. fa2 keeps a, which is why the print below gives 2, 1, 2:
  // only fa has changed.
  lua_upvaluejoin(L, 1, 1, 3, 1);
  EXPECT_EQ(lua_upvalueid(L, 1, 1), lua_upvalueid(L, 3, 1));
  lua_settop(L, 0);
  EXPECT_EQ(out("print(fa(), fa2(), fb())"), "2\t1\t2\n");
  // A C closure: its upvalues have an empty name and their slot as id.
  lua_pushinteger(L, 1);
  lua_pushcclosure(L, fast_one, 1);
  EXPECT_STREQ(lua_getupvalue(L, 1, 1), "");
  EXPECT_NE(lua_upvalueid(L, 1, 1), nullptr);
  lua_settop(L, 0);
}

TEST_F(CApi, DumpWritesTheHeaderAndTheFunction) {
  ASSERT_EQ(luaL_loadstring(L, "local t = {} return 1 + 1"), LUA_OK);
  std::string chunk;
  EXPECT_EQ(lua_dump(L, writer_to_string, &chunk), 0);
  lu_byte header[LUAC_HEADERSIZE];
  luaU_header(header);
  ASSERT_GT(chunk.size(), size_t(LUAC_HEADERSIZE));
  EXPECT_EQ(chunk.substr(0, LUAC_HEADERSIZE), std::string(reinterpret_cast<char *>(header), LUAC_HEADERSIZE));
  // luaL_loadstring names the chunk after its own text, so the program's source can be found in
  // the dump.
  EXPECT_NE(chunk.find("local t = {}"), std::string::npos);  // not stripped: the source is there
  // A failing writer's status comes back.
  EXPECT_EQ(lua_dump(L, [](lua_State *, const void *, size_t, void *) -> int { return 7; }, nullptr), 7);
  lua_pushcfunction(L, fast_one);
  // Only functions written in Lua can be dumped; for a C function the result is 1.
  EXPECT_EQ(lua_dump(L, writer_to_string, &chunk), 1);
  lua_settop(L, 0);
}

TEST_F(CApi, PrintTableState) {
  ASSERT_EQ(run("t = {1, nil, 3, 4} t[0] = 5 e = {}"), LUA_OK);
  lua_settop(L, 0);
  lua_getglobal(L, "t");
  lua_getglobal(L, "e");
  testing::internal::CaptureStdout();
  // Elements count from 0: t[0] is set and the nil at t[2] gives the dash. The empty table below
  // adds no line at all.
  print_table_state(hvalue(L->top - 2));
  print_table_state(hvalue(L->top - 1));
  // The output may still be in stdio's buffer and must be written out before the capture is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  table el 0: !nill\n  table el 1: !nill\n  table el 2: -\n  table el 3: !nill\n");
  lua_settop(L, 0);
}

}  // namespace
