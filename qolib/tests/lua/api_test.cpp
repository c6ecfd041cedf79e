// The native interface: values, wide strings, userdata, pseudo-indices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "lua/core/lobject.h"
#include "lua/core/llimits.h"
#include "script_harness.h"

namespace {

// Each test gets its own state with an empty stack, which is why the tests can use absolute
// indices such as 1 for the first value they push. TearDown closes the state, so a test that
// closes it itself cannot use this fixture.
class LuaApi : public ::testing::Test {
 protected:
  void SetUp() override { L = OpenTestState(); }
  void TearDown() override { lua_close(L); }
  lua_State* L = nullptr;
};

// The cast only changes the pointer type, so it relies on lua_WChar being a 16-bit unit like
// char16_t.
const lua_WChar* W(const char16_t* s) { return reinterpret_cast<const lua_WChar*>(s); }

// The conversion rewrites the stack slot itself: after the call the number 12.5 has become a wide
// string. A table has no such conversion and gives null.
TEST_F(LuaApi, ToWStringConvertsANumberInPlace) {
  lua_pushnumber(L, 12.5);
  const lua_WChar* w = lua_towstring(L, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w)), u"12.5");
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  lua_newtable(L);
  EXPECT_EQ(lua_towstring(L, -1), nullptr);
}

// There is no conversion from wide to narrow: lua_tostring gives null and the slot keeps its type,
// although lua_isstring accepts both kinds. The length counts characters, so u"abc" is 3 and not 6
// bytes. Pushing a null pointer pushes nil.
TEST_F(LuaApi, ToStringOfAWideStringIsNullAndLeavesIt) {
  lua_pushwstring(L, W(u"abc"));
  EXPECT_EQ(lua_tostring(L, -1), nullptr);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 3u);
  EXPECT_TRUE(lua_isstring(L, -1));
  lua_pushwstring(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// Wide text is read as a number with hexadecimal allowed, so "0x10" gives 16. Text that is no
// number reads as 0, so only lua_isnumber tells it from a real zero.
TEST_F(LuaApi, WideStringNumbersConvert) {
  lua_pushwstring(L, W(u"0x10"));
  EXPECT_TRUE(lua_isnumber(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 16);
  lua_pushwstring(L, W(u"abc"));
  EXPECT_FALSE(lua_isnumber(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 0);
}

// Equal text of the two string kinds must not meet in one table slot: "ab" keeps 1 while u"ab"
// keeps 2.
TEST_F(LuaApi, NarrowAndWideStringsAreDifferentKeys) {
  lua_newtable(L);
  lua_pushstring(L, "ab");
  lua_pushnumber(L, 1);
  lua_settable(L, -3);
  lua_pushwstring(L, W(u"ab"));
  lua_pushnumber(L, 2);
  lua_settable(L, -3);
  lua_pushstring(L, "ab");
  lua_gettable(L, -2);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  // Dropping the value read leaves the table on top again, so that it is at -2 once the next key
  // is pushed.
  lua_pop(L, 1);
  lua_pushwstring(L, W(u"ab"));
  lua_gettable(L, -2);
  EXPECT_EQ(lua_tonumber(L, -1), 2);
}

// A numeric field n wins over the contents and is cut to an integer, so 2.9 gives 2. Without it
// the result is the largest numeric key, not the length of an unbroken run: keys 1 and 7 give 7.
TEST_F(LuaApi, GetNFollowsFieldNThenKeys) {
  struct {
    const char* script;
    int n;
  } cases[] = {{"return {n = 2, 10, 20, 30}", 2},
               {"return {10, 20, 30}", 3},
               {"local t = {} t[1] = 1 t[7] = 7 return t", 7},
               {"return {}", 0},
               {"return {n = 2.9}", 2},
               {"local t = {1, 2, 3} t[3] = nil return t", 2}};
  for (const auto& c : cases) {
    ASSERT_EQ(LoadText(L, c.script), 0) << c.script;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.script;
    EXPECT_EQ(lua_getn(L, -1), c.n) << c.script;
    lua_pop(L, 1);
  }
}

// Unlike lua_getn, this count ignores the field n and any key after a gap. Keys 1, 2, 3, 4 and 6
// give 4, and a table holding only key 2 gives 0.
TEST_F(LuaApi, RawCountStopsAtTheFirstNil) {
  struct {
    const char* script;
    int n;
  } cases[] = {{"return {10, 20, 30}", 3},
               {"return {10, 20, nil, 40}", 2},
               {"return {n = 9, 1}", 1},
               {"return {}", 0},
               {"local t = {} t[2] = 2 return t", 0},
               // the run goes on from the array part into the hash part
               {"local t = {1, 2} t[3] = 3 t[4] = 4 t[6] = 6 return t", 4},
               {"local t = {} for i = 100, 1, -1 do t[i] = i end return t", 100},
               // a first nil at each place of a four-slot step
               {"return {1, 2, 3, 4, 5, 6, 7, nil, 9}", 7},
               {"return {1, 2, 3, 4, 5, 6, nil, 8, 9}", 6},
               {"return {1, 2, 3, 4, 5, nil, 7, 8, 9}", 5},
               {"return {1, 2, 3, 4, nil, 6, 7, 8, 9}", 4},
               {"return {1, 2, 3, 4, 5, 6, 7, 8, 9}", 9}};
  for (const auto& c : cases) {
    ASSERT_EQ(LoadText(L, c.script), 0) << c.script;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.script;
    EXPECT_EQ(lua_rawcount(L, -1), c.n) << c.script;
    lua_pop(L, 1);
  }
}

TEST_F(LuaApi, FixedNamesAreTheInternedStringsAndFindMetafields) {
  const char* names[] = {"__metatable", "__tostring", "__fenv", "n"};
  // The index passed to lua_pushfixedname is the position in names, so the order of that array has
  // to match the library's own order.
  for (int i = 0; i < 4; i++) {
    lua_pushfixedname(L, i);
    lua_pushstring(L, names[i]);
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << names[i];
    lua_pop(L, 2);
  }
  ASSERT_EQ(LoadText(L, "return setmetatable({}, {__tostring = 5})"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  // lua_getmetaname pushes a value only when it returns 1. The height noted here is compared at
  // the end to show that the two failed lookups pushed nothing.
  int top = lua_gettop(L);
  ASSERT_EQ(lua_getmetaname(L, -1, LUA_NAME_TOSTRING), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_pop(L, 1);
  // The metatable exists but has no __metatable field, which counts as a failure just as a missing
  // metatable does.
  EXPECT_EQ(lua_getmetaname(L, -1, LUA_NAME_METATABLE), 0);
  lua_pushnil(L);
  EXPECT_EQ(lua_getmetaname(L, -1, LUA_NAME_TOSTRING), 0);  // nil has no metatable
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), top);
}

// All three readers give back &x itself, not the address of a block that holds it. For a block
// from lua_newuserdata, lua_touserdata gives the address that the allocation returned.
TEST_F(LuaApi, BoxPointerAndUserdata) {
  int x = 0;
  lua_boxpointer(L, &x);
  EXPECT_EQ(lua_touserdata(L, -1), &x);
  EXPECT_EQ(lua_topointer(L, -1), &x);
  EXPECT_EQ(lua_unboxpointer(L, -1), &x);
  void* block = lua_newuserdata(L, 3);
  EXPECT_EQ(lua_touserdata(L, -1), block);
  void* five = lua_newuserdata(L, 5);
  // The Udata header lies directly before the block, so one step back from the block reaches it. A
  // request for 5 bytes is recorded as a length of 6.
  const Udata* u = static_cast<const Udata*>(five) - 1;
  EXPECT_EQ(u->uv.len, 6u);
}

TEST_F(LuaApi, PushingBeyondTheFrameGrowsTheStack) {
  lua_pushcfunction(L, [](lua_State* L) {
    // The function pushes 100 numbers without asking for room through lua_checkstack, so the
    // pushes themselves have to make the stack grow.
    for (int i = 0; i < 100; i++) lua_pushnumber(L, i);
    // lua_gettop is evaluated before its result is pushed, so it counts the 100 numbers and not
    // itself.
    lua_pushnumber(L, lua_gettop(L));
    return 1;
  });
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 100);
}

// A registry slot with an integer key can be read like a stack index, without pushing the registry
// first. The slot set to 42 is read through index 3, while the unset slot 5 is nil and not "none".
TEST_F(LuaApi, RegistryIntegerPseudoIndices) {
  lua_pushnumber(L, 42);
  lua_rawseti(L, LUA_REGISTRYINDEX, 3);
  lua_pushvalue(L, lua_registryintindex(3));
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  EXPECT_EQ(lua_type(L, lua_registryintindex(5)), LUA_TNIL);
  EXPECT_TRUE(lua_isnil(L, -40000 - 5));
}

TEST_F(LuaApi, UpvaluePseudoIndices) {
  lua_pushnumber(L, 7);
  lua_pushcclosure(L, [](lua_State* L) {
    // The closure was made with one upvalue, the 7 that lua_pushcclosure took off the stack. Index
    // 1 therefore reads 7 and index 2, past the last upvalue, is none.
    lua_pushnumber(L, lua_tonumber(L, lua_upvalueindex(1)));
    lua_pushboolean(L, lua_isnone(L, lua_upvalueindex(2)));
    return 2;
  }, 1);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -2), 7);
  EXPECT_TRUE(lua_toboolean(L, -1));
}

// Numbers already have a metatable here, so the first part can check that a refused
// lua_setmetatable leaves that one in place.
TEST_F(LuaApi, SetMetatableOnlyForTablesAndUserdata) {
  lua_pushnumber(L, 1);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  const void* before = lua_topointer(L, -1);
  lua_pop(L, 1);
  lua_newtable(L);
  EXPECT_EQ(lua_setmetatable(L, -2), 0);
  // The refused call still takes the new table off the stack, leaving only the number. A caller
  // must not pop it a second time.
  EXPECT_EQ(lua_gettop(L), 1);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_EQ(lua_topointer(L, -1), before);
  lua_settop(L, 0);
  // a table set to nil gets the default metatable, never none
  lua_newtable(L);
  lua_pushnil(L);
  EXPECT_EQ(lua_setmetatable(L, -2), 1);
  EXPECT_TRUE(lua_getmetatable(L, -1));
  lua_pushnil(L);
  // A nil value has no metatable, so the call returns false.
  EXPECT_FALSE(lua_getmetatable(L, -1));
}

// A field read on a userdata falls back to the metatable itself when that has no __index, which
// gives "widget". An __index function is called instead and gives "x!". A userdata made without a
// metatable argument reads as nil and raises no error.
TEST_F(LuaApi, UserdataWithoutIndexReadsItsMetatable) {
  lua_register(L, "newud", [](lua_State* L) {
    lua_newuserdata(L, 4);
    if (!lua_isnone(L, 1)) {
      // The argument is copied to the top because lua_setmetatable takes the metatable from there,
      // with the userdata then at -2.
      lua_pushvalue(L, 1);
      lua_setmetatable(L, -2);
    }
    return 1;
  });
  ScriptResult r = RunScriptIn(L,
                               "local u = newud({kind = 'widget'}) print(u.kind)\n"
                               "local v = newud({__index = function(u, k) return k .. '!' end}) print(v.x)\n"
                               "local w = newud() print(w.anything)");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output, "widget\nx!\nnil\n");
}

// A new table does not get a metatable of its own: it shares the one type table, as the raw
// comparison of the two shows. A change to that table is therefore seen by other tables that still
// use it.
TEST_F(LuaApi, NewTablesGetTheTableTypeTable) {
  lua_newtable(L);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  lua_pushtypetable(L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(LuaApi, SetTypeTableReplacesOnlyWithATable) {
  lua_newtable(L);
  // This string goes into a global and leaves the stack, so the new table is on top again and
  // rawset still finds it at -3.
  lua_pushstring(L, "v");
  lua_setglobal(L, "dummy");
  lua_pushstring(L, "x");
  lua_pushnumber(L, 9);
  lua_rawset(L, -3);
  lua_settypetable(L, LUA_TBOOLEAN);
  EXPECT_EQ(RunScriptIn(L, "print((true).x)").output, "9\n");
  // A number is no type table: it is popped, as the height of 0 shows, but the table set before
  // stays and (true).x still reads 9.
  lua_pushnumber(L, 1);
  lua_settypetable(L, LUA_TBOOLEAN);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(RunScriptIn(L, "print((true).x)").output, "9\n");
}

// Joining zero values pushes a new empty string instead of leaving the stack as it was. The second
// call takes only the top three values, turning the numbers into text, and leaves that empty
// string below them.
TEST_F(LuaApi, ConcatOfNothingIsTheEmptyString) {
  lua_concat(L, 0);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 0u);
  lua_pushnumber(L, 1);
  lua_pushstring(L, "x");
  lua_pushnumber(L, 2.5);
  lua_concat(L, 3);
  EXPECT_STREQ(lua_tostring(L, -1), "1x2.5");
}

// The length of a number is that of its text: "3.25" has 4 characters.
TEST_F(LuaApi, CopyStringAndStrlenOfNumber) {
  lua_pushnumber(L, 3.25);
  EXPECT_EQ(lua_strlen(L, -1), 4u);
  char buf[16];
  EXPECT_STREQ(lua_copystring(L, -1, buf), "3.25");
}

// The result of lua_pushthread tells the main thread, 1, from a coroutine, 0. The new thread stays
// on the stack of L, which keeps it from being collected while co is in use.
TEST_F(LuaApi, PushThreadAndFunctionPointer) {
  EXPECT_EQ(lua_pushthread(L), 1);
  lua_State* co = lua_newthread(L);
  EXPECT_EQ(lua_pushthread(co), 0);
  lua_pushfunctionpointer(L, [](lua_State* L) {
    lua_pushnumber(L, lua_tonumber(L, 1) * 2);
    return 1;
  });
  // The argument goes above the function, and lua_pcall replaces both with the one result, 21 * 2
  // = 42.
  lua_pushnumber(L, 21);
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
}

TEST_F(LuaApi, TypeNamesAndVersion) {
  EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
  EXPECT_STREQ(lua_typename(L, LUA_TWSTRING), "wstring");
  // Light userdata shares its type name with full userdata, so the name alone cannot tell them
  // apart.
  EXPECT_STREQ(lua_typename(L, LUA_TLIGHTUSERDATA), "userdata");
  EXPECT_STREQ(lua_version(), "Lua 5.0.2");
  // An index above the top of the stack is "none", which differs from a slot that holds nil.
  EXPECT_EQ(lua_type(L, 5), LUA_TNONE);
}

TEST_F(LuaApi, ErrorFunctionReceivesTheMessage) {
  // The error function has to lie below the chunk, at index 1, which is the last argument given to
  // lua_pcall. It finds the message at its own index 1, puts the prefix beneath it and joins the
  // two.
  lua_pushcfunction(L, [](lua_State* L) {
    lua_pushstring(L, "handled: ");
    lua_insert(L, 1);
    lua_concat(L, 2);
    return 1;
  });
  ASSERT_EQ(LoadText(L, "local x = nil + 1"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "handled: test:1: attempt to perform arithmetic on a nil value");
}

// The status still reports a run-time error, but the original message is lost: with no result from
// the error function, nil takes its place.
TEST_F(LuaApi, ErrorFunctionReturningNothingMakesNil) {
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  ASSERT_EQ(LoadText(L, "error('x')"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// Neither the original 'x' nor the function's own "again" reaches the caller. A fixed text
// replaces them, and the status is LUA_ERRERR instead of LUA_ERRRUN.
TEST_F(LuaApi, FailingErrorFunctionGivesStatus5) {
  lua_pushcfunction(L, [](lua_State* L) {
    lua_pushstring(L, "again");
    return lua_error(L);
  });
  ASSERT_EQ(LoadText(L, "error('x')"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
}

// An error function that fails is called again for its own error only a few times (a
// run stopped at every instruction fails in it every time), then the status is 5. A
// protected call inside the error function keeps its own one.
TEST_F(LuaApi, AFailingErrorFunctionIsCalledAgainOnlyAFewTimes) {
  // The counters are static because lambdas passed as C functions cannot capture. They are set to
  // 0 separately so that a repeated run of the test in one process starts afresh.
  static int calls, innerCalls;
  calls = innerCalls = 0;
  lua_pushcfunction(L, [](lua_State* L) {
    ++calls;
    lua_pushcfunction(L, [](lua_State* L) {
      ++innerCalls;
      lua_pushstring(L, "inner handled");
      return 1;
    });
    // This function raises its own argument, the string "inner", as the error.
    lua_pushcfunction(L, [](lua_State* L) { return lua_error(L); });
    lua_pushstring(L, "inner");
    // Counted from the top, -1 is the argument, -2 the function and -3 the inner error function.
    EXPECT_EQ(lua_pcall(L, 1, 0, -3), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "inner handled");
    lua_pushstring(L, "again");
    return lua_error(L);
  });
  ASSERT_EQ(LoadText(L, "error('x')"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
  // The first call is for the error of the chunk, and the others are for errors raised by the
  // error function itself. Each of them runs the inner error function once, so both counters end
  // equal.
  EXPECT_EQ(calls, 1 + LUAI_MAXERRRETRIES);
  EXPECT_EQ(innerCalls, calls);
  // The state handles the next error as before.
  lua_settop(L, 0);
  // Returning 1 without pushing anything hands back the message unchanged. Level 0 in the script's
  // error call keeps the position out of it, which leaves just "y".
  lua_pushcfunction(L, [](lua_State*) { return 1; });
  ASSERT_EQ(LoadText(L, "error('y', 0)"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "y");
}

TEST_F(LuaApi, NestedNativeCallsOverflow) {
  // a native function that calls itself through lua_call
  lua_register(L, "recurse", [](lua_State* L) {
    // Each level goes through lua_call and so uses native stack as well as Lua frames. The limit
    // has to end this as an ordinary error before the process runs out of stack.
    lua_getglobal(L, "recurse");
    lua_call(L, 0, 0);
    return 0;
  });
  ScriptResult r = RunScriptIn(L, "recurse()");
  EXPECT_EQ(r.status, LUA_ERRRUN);
  // The message has no "test:1:" in front, unlike errors raised by script code.
  EXPECT_EQ(r.error, "C stack overflow");
}

TEST_F(LuaApi, OverflowWhileHandlingAnErrorGivesStatus5) {
  lua_register(L, "recurse", [](lua_State* L) {
    lua_getglobal(L, "recurse");
    lua_call(L, 0, 0);
    return 0;
  });
  lua_getglobal(L, "recurse");  // the error function overflows again
  // Indexing nil is a plain run-time error. The status 5 comes only from what the error function
  // does afterwards.
  ASSERT_EQ(LoadText(L, "local t = nil t.x = 1"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
}

TEST_F(LuaApi, ChunkIdsShortenSources) {
  // a source's first line shows up to 43 bytes of it
  const std::string fits(43, 'a'), shown = "[string \"" + fits + "...\"]";
  // a file's name shows whole up to a long path's length; past it, its last part
  const std::string longPath = "/" + std::string(600, 'd') + "/x.lua";
  // The sizeof counts 7 characters and the closing zero, so the tail keeps the last LUA_IDSIZE - 8
  // characters of the path, after three dots.
  const std::string longTail = "..." + longPath.substr(longPath.size() - (LUA_IDSIZE - sizeof(" `...' ")));
  // A leading "=" or "@" is dropped and the rest shown as it is, while other names count as source
  // text. Dots mark anything left out: 43 characters show whole, but 43 and a newline already get
  // them. The last case has over a million characters and no newline, and must still give the
  // short form.
  struct {
    std::string chunk;
    std::string id;
  } cases[] = {{"=stdin", "stdin"},
               {"@scripts/effect.lua", "scripts/effect.lua"},
               {"@/a/very/long/path/that/does/not/fit/into/the/buffer/of/sixty/characters/x.lua",
                "/a/very/long/path/that/does/not/fit/into/the/buffer/of/sixty/characters/x.lua"},
               {"@" + longPath, longTail},
               {"local a = 1\nlocal b", "[string \"local a = 1...\"]"},
               {"x = 1", "[string \"x = 1\"]"},
               {fits, "[string \"" + fits + "\"]"},
               {fits + "a", shown},
               {fits + "\n", shown},
               {fits + "aaa\nb", shown},
               {fits + std::string(1 << 20, 'b'), shown}};
  for (const auto& c : cases) {
    // The script is the same in every case and only the chunk name differs. The addition to nil
    // fails before error is called, so the message begins with the chunk id and then ":1:".
    ASSERT_EQ(LoadText(L, "error(nil + 1)", c.chunk.c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    std::string msg = lua_tostring(L, -1);
    // Only 80 characters of the name are printed on failure, since one of the names is over a
    // million long.
    EXPECT_EQ(msg.substr(0, msg.find(":1:")), c.id) << c.chunk.substr(0, 80);
    lua_pop(L, 1);
  }
}

TEST_F(LuaApi, GetInfoOnANonFunctionIsAnError) {
  // The option ">" makes lua_getinfo take the function from the top of the stack, where a number
  // lies here. The call sits inside a native function so that lua_pcall can catch the error.
  lua_pushcfunction(L, [](lua_State* L) {
    lua_Debug ar;
    lua_pushnumber(L, 1);
    lua_getinfo(L, ">S", &ar);
    return 0;
  });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "value for `lua_getinfo' is not a function");
}

TEST_F(LuaApi, NativeErrorsUnwindThroughDestructors) {
  // A captureless lambda and a local struct can reach a static variable but not an ordinary local
  // one, and the destructor needs this counter.
  static int destroyed;
  destroyed = 0;
  struct Guard {
    ~Guard() { destroyed++; }
  };
  lua_register(L, "fails", [](lua_State* L) {
    // lua_error never returns, so the guard is destroyed only if the error unwinds the native
    // frame. A plain jump out of the function would leave the count at 0.
    Guard g;
    lua_pushstring(L, "native failure");
    return lua_error(L);
  });
  ScriptResult r = RunScriptIn(L, "fails()");
  EXPECT_EQ(r.status, LUA_ERRRUN);
  EXPECT_EQ(r.error, "native failure");
  EXPECT_EQ(destroyed, 1);
}

// An exception derived from std::exception that leaves a native function is turned into a script
// error with its what() text. The second run shows that the state still works afterwards.
TEST_F(LuaApi, ForeignExceptionsBecomeRuntimeErrors) {
  lua_register(L, "throws", [](lua_State*) -> int { throw std::runtime_error("cpp failure"); });
  ScriptResult r = RunScriptIn(L, "throws()");
  EXPECT_EQ(r.status, LUA_ERRRUN);
  EXPECT_EQ(r.error, "cpp failure");
  EXPECT_EQ(RunScriptIn(L, "print('still fine')").output, "still fine\n");
}

// The pointer arrives as the only argument, at index 1. It may refer to a local variable because
// the function has finished by the time lua_cpcall returns.
TEST_F(LuaApi, CpcallPassesTheUserData) {
  int value = 5;
  int status = lua_cpcall(L, [](lua_State* L) {
    *static_cast<int*>(lua_touserdata(L, 1)) = 6;
    return 0;
  }, &value);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, 6);
}

TEST_F(LuaApi, DumpWithoutCodecReturnsZero) {
  ASSERT_EQ(LoadText(L, "return 1"), 0);
  EXPECT_EQ(lua_dump(L, [](lua_State*, const void*, size_t, void*) { return 0; }, nullptr), 0);
  // These five bytes are the signature that starts precompiled Lua code and one byte more. Loading
  // them has to fail.
  std::string bin = "\x1bLua\x50";
  EXPECT_NE(LoadText(L, bin), 0);
}

TEST_F(LuaApi, LoadUsesQuestionMarkWithoutChunkName) {
  std::string src = "x = = 1";
  struct R {
    const std::string* s;
    bool done;
  } r{&src, false};
  int status = lua_load(L, [](lua_State*, void* ud, size_t* sz) -> const char* {
    // The reader hands over the whole source at once, and on the next call returns null to signal
    // the end. It returns a pointer into src, which must therefore live until lua_load is done.
    R* r = static_cast<R*>(ud);
    if (r->done) return nullptr;
    r->done = true;
    *sz = r->s->size();
    return r->s->data();
  }, &r, nullptr);
  EXPECT_EQ(status, LUA_ERRSYNTAX);
  // A null chunk name is replaced by "?", which is then shown as source text.
  EXPECT_STREQ(lua_tostring(L, -1), "[string \"?\"]:1: unexpected symbol near `='");
}

TEST_F(LuaApi, DebugInfoNamesTheCaller) {
  lua_register(L, "where", [](lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    lua_getinfo(L, "Sl", &ar);
    lua_pushfstring(L, "%s:%d %s", ar.short_src, ar.currentline, ar.what);
    lua_Debug self;
    lua_getstack(L, 0, &self);
    lua_getinfo(L, "n", &self);
    // The name is null when the call site gives none, and it must not be pushed as it is.
    lua_pushstring(L, self.name ? self.name : "?");
    lua_pushstring(L, self.namewhat);
    return 3;
  });
  EXPECT_EQ(RunScriptIn(L, "\nprint(where())").output, "test:2 main\twhere\tglobal\n");
}

TEST_F(LuaApi, CallerLineIsRightAfterJumpsLoopsReturnsAndClosures) {
  lua_register(L, "line", [](lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    lua_getinfo(L, "l", &ar);
    lua_pushnumber(L, ar.currentline);
    return 1;
  });
  const char* script =
      "local out = {}\n"
      "local function f() return line() end\n"
      "for i = 1, 2 do\n"
      "  if i == 2 then out[1] = line() end\n"
      "end\n"
      "out[2] = f()\n"
      "local g = function() return out end out[3] = line()\n"
      "while true do\n"
      "  out[4] = line() break\n"
      "end\n"
      "print(out[1], out[2], out[3], out[4], line())";
  EXPECT_EQ(RunScriptIn(L, script).output, "4\t2\t7\t9\t11\n");
  // The error names the field that was nil, a, and not the field b that was being read from it.
  EXPECT_EQ(RunScriptIn(L, "local t = {}\nlocal x = t.a.b").error, "test:2: attempt to index field `a' (a nil value)");
}

TEST_F(LuaApi, LineHookSeesEachLine) {
  static std::string lines;
  lines.clear();
  lua_sethook(L, [](lua_State*, lua_Debug* ar) { lines += std::to_string(ar->currentline) + " "; },
              LUA_MASKLINE, 0);
  RunScriptIn(L, "local a = 1\nlocal b = 2\nlocal c = 3");
  // A null hook with mask 0 switches hooks off, so nothing is added to lines after this.
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(lines, "1 2 3 ");
}

// f(3) calls itself in tail position down to f(0), so frames are replaced and do not return one by
// one. Those calls are reported as LUA_HOOKTAILRET, and only with both return events counted do
// calls and returns match.
TEST_F(LuaApi, CallAndReturnHooksPair) {
  static int calls, returns;
  calls = returns = 0;
  lua_sethook(L, [](lua_State*, lua_Debug* ar) {
    if (ar->event == LUA_HOOKCALL) calls++;
    if (ar->event == LUA_HOOKRET || ar->event == LUA_HOOKTAILRET) returns++;
  }, LUA_MASKCALL | LUA_MASKRET, 0);
  RunScriptIn(L, "local function f(n) if n > 0 then return f(n - 1) end return 0 end f(3) print(1)");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(lua_gethookmask(L), 0);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(calls, returns);
}

TEST_F(LuaApi, CallAndReturnHooksSeeEveryNestedCall) {
  static int calls, returns;
  calls = returns = 0;
  lua_sethook(L, [](lua_State*, lua_Debug* ar) {
    if (ar->event == LUA_HOOKCALL) calls++;
    if (ar->event == LUA_HOOKRET) returns++;
  }, LUA_MASKCALL | LUA_MASKRET, 0);
  // the chunk, f four times (none a tail call) and print
  ScriptResult r = RunScriptIn(L, "local function f(n) if n > 0 then return 1 + f(n - 1) end return 0 end print(f(3))");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.output, "3\n");
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(returns, 6);
}

// where(): the calling script line and the name this native was called by,
// as the debug interface sees them from inside the native's frame
int WhereCalled(lua_State* L) {
  lua_Debug self, caller;
  // If either level does not exist the script gets no results. The order matters for reading the
  // fields: self supplies the name and caller the line.
  if (!lua_getstack(L, 0, &self) || !lua_getstack(L, 1, &caller)) return 0;
  lua_getinfo(L, "n", &self);
  lua_getinfo(L, "l", &caller);
  lua_pushstring(L, self.name ? self.name : "?");
  lua_pushnumber(L, caller.currentline);
  return 2;
}

// spread(n): the numbers 1 to n (more than the 20 free cells a native starts with)
int Spread(lua_State* L) {
  // For n = 0 the loop pushes nothing and the function returns no results, so print(spread(0))
  // writes an empty line.
  int n = static_cast<int>(lua_tonumber(L, 1));
  for (int i = 1; i <= n; i++) lua_pushnumber(L, i);
  return n;
}

TEST_F(LuaApi, NativeCallsGiveTheirResultsAndFrames) {
  lua_register(L, "where", WhereCalled);
  lua_register(L, "spread", Spread);
  // The name comes from the call site, so where called as t.w() reports w. In the depth case f(d)
  // gives d + 1 and 2. Over d = 0, 7, ... 294, which is 43 values, the sum of d + 3 is 6321 + 129
  // = 6450.
  const struct {
    const char* script;
    const char* output;
  } cases[] = {
      {"local a, b = where()\nprint(a, b)\nprint(where())", "where\t1\nwhere\t3\n"},
      {"local t = {w = where}\n\nprint(t.w())", "w\t3\n"},
      // fewer results than asked are filled with nil, more are dropped
      {"local a, b, c = spread(2) local d = spread(3) print(a, b, c, d)", "1\t2\tnil\t1\n"},
      {"print(spread(3)) print((spread(3))) print(spread(0))", "1\t2\t3\n1\n\n"},
      {"local function last(...) return arg[arg.n] end print(last(spread(150)))", "150\n"},
      // a native called at every depth, so that some calls find the stack
      // or the frame list full and take the long way
      {"local function f(n) if n == 0 then return spread(30) end local a, b = f(n - 1) return a + 1, b end\n"
       "local sum = 0 for d = 0, 300, 7 do local x, y = f(d) sum = sum + x + y end print(sum)",
       "6450\n"},
      {"return nosuch(1)", nullptr},
  };
  for (const auto& c : cases) {
    ScriptResult r = RunScriptIn(L, c.script);
    // A null output marks the case that is expected to fail, where only the error text is
    // compared.
    if (c.output) {
      EXPECT_EQ(r.error, "") << c.script;
      EXPECT_EQ(r.output, c.output) << c.script;
    } else {
      EXPECT_EQ(r.error, "test:1: attempt to call global `nosuch' (a nil value)") << c.script;
    }
  }
}

TEST_F(LuaApi, ErrorsInsideNativesNameTheScriptLine) {
  lua_register(L, "fail", [](lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    lua_getinfo(L, "Sl", &ar);
    lua_pushfstring(L, "%s:%d: failed", ar.short_src, ar.currentline);
    return lua_error(L);
  });
  ScriptResult r = RunScriptIn(L, "local x = 1\nlocal function g()\n  return fail()\nend\nx = g()");
  EXPECT_EQ(r.error, "test:3: failed");
  // the state stays usable and a line hook still sees each line after it
  static std::string lines;
  lines.clear();
  lua_sethook(L, [](lua_State*, lua_Debug* ar) { lines += std::to_string(ar->currentline) + " "; },
              LUA_MASKLINE, 0);
  r = RunScriptIn(L, "local a = type(1)\nlocal b = type(a)\nprint(b)");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.output, "string\n");
  EXPECT_EQ(lines, "1 2 3 ");
}

TEST_F(LuaApi, CountHookThatMovesTheStackLeavesArithmeticIntact) {
  // each hook call asks for more room, so the stack is reallocated between
  // instructions that keep working on their registers
  static int calls;
  calls = 0;
  // With a count of 1 the hook runs at every instruction. It asks for one more slot each time, up
  // to 1900, and for 1900 from then on.
  lua_sethook(L, [](lua_State* L, lua_Debug*) { lua_checkstack(L, ++calls < 1900 ? calls : 1900); },
              LUA_MASKCOUNT, 1);
  ScriptResult r = RunScriptIn(L,
                               "local s, x = 0, 1\n"
                               "for i = 1, 400 do s = s + i * 2 - 1 x = -x if s < x then s = 0 end end\n"
                               "local t = 0 while t < 300 do t = t + 1 end print(s, x, t)");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.error, "");
  // The odd numbers 1 to 799 add up to 400 * 400 = 160000, and x changes sign an even number of
  // times, so it ends at 1. A register written to the old stack would spoil one of these.
  EXPECT_EQ(r.output, "160000\t1\t300\n");
  // More than 1900 calls show that the requests went through their whole range.
  EXPECT_GT(calls, 1900);
}

TEST_F(LuaApi, CountHookCanStopARunawayScript) {
  // The loop never ends by itself, so the error has to come from the hook, which runs after every
  // 1000 instructions.
  lua_sethook(L, [](lua_State* L, lua_Debug*) {
    lua_pushstring(L, "too long");
    lua_error(L);
  }, LUA_MASKCOUNT, 1000);
  ScriptResult r = RunScriptIn(L, "while true do end");
  // The hook is taken off before the next script, which it could otherwise stop as well.
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.status, LUA_ERRRUN);
  EXPECT_EQ(r.error, "too long");
  EXPECT_EQ(RunScriptIn(L, "print('again')").output, "again\n");
}

// line(): the line its script caller is running
int CallerLine(lua_State* L) {
  lua_Debug ar;
  // Without a caller at level 1 the function returns no results.
  if (!lua_getstack(L, 1, &ar)) return 0;
  lua_getinfo(L, "l", &ar);
  lua_pushnumber(L, ar.currentline);
  return 1;
}

TEST_F(LuaApi, ScriptCallsReturnIntoTheirCallersLineAfterAYield) {
  // the callee yields and is resumed by a later run of the interpreter loop,
  // then returns into a caller entered by the earlier one
  lua_register(L, "line", CallerLine);
  const char* script =
      "local function inner()\n"
      "  coyield(1)\n"
      "  return 10\n"
      "end\n"
      "local function outer()\n"
      "  local v = inner()\n"
      "  coyield(v, line())\n"
      "  return inner() + nil\n"
      "end\n"
      "local co = cocreate(outer)\n"
      "print(coresume(co))\n"
      "print(pcall(coresume, co))\n"
      "print(coresume(co))\n"
      "print(pcall(pcall, coresume, co))";
  // the resumes that finish inner run deeper on the native stack than the
  // ones that started it
  EXPECT_EQ(RunScriptIn(L, script).output,
            "true\t1\n"
            "true\ttrue\t10\t7\n"
            "true\t1\n"
            "true\ttrue\tfalse\ttest:8: attempt to perform arithmetic on a nil value\n");
}

TEST_F(LuaApi, HooksSetInsideNestedScriptCallsSeeTheirReturns) {
  static int calls, returns;
  calls = returns = 0;
  lua_register(L, "hookon", [](lua_State* L) {
    lua_sethook(L, [](lua_State*, lua_Debug* ar) {
      if (ar->event == LUA_HOOKCALL) calls++;
      if (ar->event == LUA_HOOKRET) returns++;
    }, LUA_MASKCALL | LUA_MASKRET, 0);
    return 0;
  });
  // entered without hooks; returns: hookon, f four times, print, the chunk
  ScriptResult r = RunScriptIn(L, "local function f(n) if n == 0 then hookon() return 0 end return 1 + f(n - 1) end\n"
                                  "print(f(3))");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.output, "3\n");
  // The hook is set while hookon is already running, so the only call still to come is print.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(returns, 7);
}

TEST_F(LuaApi, LineHookFollowsScriptCallsAndReturns) {
  static std::string lines;
  lines.clear();
  lua_sethook(L, [](lua_State*, lua_Debug* ar) { lines += std::to_string(ar->currentline) + " "; },
              LUA_MASKLINE, 0);
  ScriptResult r = RunScriptIn(L,
                               "local function f(x)\n"
                               "  return x + 1\n"
                               "end\n"
                               "local y = f(1)\n"
                               "y = f(y)\n"
                               "print(y)");
  lua_sethook(L, nullptr, 0, 0);
  EXPECT_EQ(r.output, "3\n");
  EXPECT_EQ(lines, "3 4 2 5 2 6 ");
}

TEST_F(LuaApi, ScriptRecursionOverflowsAtTheFrameLimitAndRecovers) {
  ScriptResult r = RunScriptIn(L,
                               "local d = 0\n"
                               "local function f() d = d + 1 return 1 + f() end\n"
                               "print(pcall(f)) print(d)\n"
                               "local function g(n) if n == 0 then return 0 end return 1 + g(n - 1) end\n"
                               "print(g(3000))");
  // The message gives the line of f, and d holds the 4093 calls that began before the limit.
  // g(3000) then needs 3001 nested calls of its own, which works only if the failed recursion has
  // given its frames back.
  EXPECT_EQ(r.output, "false\ttest:2: stack overflow\n4093\n3000\n");
}

TEST_F(LuaApi, LocalsAreVisibleToNatives) {
  lua_register(L, "peek", [](lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    // Local 2 of the caller is b. lua_getlocal pushes its value, 2, and returns its name.
    const char* name = lua_getlocal(L, &ar, 2);
    lua_pushnumber(L, 99);
    // lua_setlocal takes the 99 off the stack and stores it in b, so the old value is on top
    // again. The script sees the change when it prints b after the call.
    lua_setlocal(L, &ar, 2);
    lua_pushstring(L, name ? name : "?");
    // The name was pushed last and is moved below the value, so the script receives the name
    // first.
    lua_insert(L, -2);
    return 2;
  });
  EXPECT_EQ(RunScriptIn(L, "local a, b = 1, 2 local n, v = peek() print(n, v, b)").output, "b\t2\t99\n");
}

TEST(LuaNumbers, WideParserForms) {
  // A lone sign, point or exponent counts as 0, but empty text fails. A blank is allowed after the
  // number and not before it. Hexadecimal text takes no sign, and a fraction works by sixteenths:
  // "0x1.8" is 1 + 8/16 = 1.5. An exponent of two is accepted only after a point, so "0x1.p4" is
  // 16 while "0x1p4" fails.
  struct {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {{u"0x", true, 0},       {u"1e2", true, 100},     {u"-.5", true, -0.5},  {u"+", true, 0},
               {u".", true, 0},        {u"e5", true, 0},        {u"", false, 0},       {u" 12", false, 0},
               {u"0x10", true, 16},    {u"0x1p4", false, 0},    {u"0x1.p4", true, 16}, {u"12 ", true, 12},
               {u"0x1.8", true, 1.5},  {u"1e-1", true, 0.1},    {u"12\u3000", false, 0}, {u"-0x10", false, 0},
               {u"0X1F", true, 31},    {u"2.5E+1", true, 25}};
  for (const auto& c : cases) {
    // Starting at -1 keeps a parser that stores nothing from passing the cases that expect 0.
    double v = -1;
    int ok = luaO_wstr2d(reinterpret_cast<const lua_WChar*>(c.text), &v);
    // The index is printed because the char16_t text cannot be streamed readably.
    EXPECT_EQ(ok != 0, c.ok) << "case index " << (&c - cases);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

TEST(LuaNumbers, NarrowParserIsDecimalOnly) {
  // Unlike the wide parser, this one accepts blanks on both sides and refuses hexadecimal. Values
  // out of range count as converted: too large gives an infinity with its sign, too small gives 0.
  // In "123456789e302" the exponent alone would fit, but the whole value, about 1.2e310, does not.
  struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{" 12 ", true, 12}, {"0x10", false, 0}, {"inf", false, 0}, {"nan", false, 0},
               {"1e", false, 0},   {"-.5", true, -0.5}, {"+3", true, 3}, {"", false, 0},
               {"1e400", true, HUGE_VAL}, {"1e-400", true, 0},
               {"-1e400", true, -HUGE_VAL}, {"123456789e302", true, HUGE_VAL}, {"0.001e-330", true, 0}, {"5.", true, 5}, {"0.1", true, 0.1}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(luaO_str2d(c.text, &v) != 0, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(LuaNumbers, FormatsLikeC99) {
  // Numbers are written with 14 significant digits. 123456789012345 has 15, so it loses its last
  // one and switches to exponent form, while 4294967295 with 10 digits stays whole. Negative zero
  // keeps its sign.
  struct {
    double n;
    const char* text;
  } cases[] = {{1, "1"}, {0.1, "0.1"}, {1e15, "1e+15"}, {123456789012345.0, "1.2345678901234e+14"},
               {-0.0, "-0"}, {1.0 / 3, "0.33333333333333"}, {4294967295.0, "4294967295"}};
  for (const auto& c : cases) {
    char buf[32];
    luaO_num2str(c.n, buf);
    EXPECT_STREQ(buf, c.text);
  }
}

}  // namespace

namespace {

TEST(LuaPanic, UnprotectedErrorCallsPanicThenExitsWithStatus1) {
  // The statement runs in a child process, since it ends by exiting. The panic function returns
  // normally, and the exit with status 1 comes after that. The expected text is looked for in what
  // the child writes to stderr.
  EXPECT_EXIT(
      {
        lua_State* L = lua_open();
        lua_atpanic(L, [](lua_State* L) {
          fprintf(stderr, "panic: %s\n", lua_tostring(L, -1));
          return 0;
        });
        lua_pushstring(L, "unprotected");
        lua_error(L);
      },
      ::testing::ExitedWithCode(1), "panic: unprotected");
}

// This test has no fixture because it closes the state itself, and closing is what runs the
// finalisers. Each one counts before it raises its error, so a total of 3 shows that neither error
// kept another from running.
TEST(LuaClose, FailingFinalisersDoNotStopTheOthers) {
  lua_State* L = OpenTestState();
  lua_register(L, "newud", [](lua_State* L) {
    lua_newuserdata(L, 4);
    lua_pushvalue(L, 1);
    // The metatable carries the __gc function, so it must be attached here for lua_close to find a
    // finaliser.
    lua_setmetatable(L, -2);
    return 1;
  });
  static int finalised;
  finalised = 0;
  lua_register(L, "count", [](lua_State*) {
    finalised++;
    return 0;
  });
  RunScriptIn(L,
              "a = newud({__gc = function() count() error('bad') end})\n"
              "b = newud({__gc = function() count() end})\n"
              "c = newud({__gc = function() count() error('worse') end})");
  lua_close(L);
  EXPECT_EQ(finalised, 3);
}

}  // namespace
