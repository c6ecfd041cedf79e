// The auxiliary library through the native interface: buffers, checks,
// references, sizes, loading and the load-and-run helpers; plus the parts of
// the base library that write to the standard streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lualib_harness.h"

namespace {

using lualibtest::ScriptState;

// Defines the global err in one state, so a test that uses err must run this first in its own
// ScriptState. The chunk returns nothing, hence the empty text the tests expect from it.
const char* kErr = "function err(f) local ok, m = pcall(f) if ok then return 'no error' end return m end";

// Real paths go through the engine's file name space with the "::" mark.
std::string DiskPath(const char* name) { return lualibtest::DiskFolder() + "/lualib_" + name; }
std::string TempPath(const char* name) { return "::" + DiskPath(name); }

// Takes a path made by TempPath and drops its two-character "::" mark, since std::ofstream needs
// the plain path. Binary mode keeps chunk and UTF-16 bytes from newline translation, and the
// stream is closed on return, before the file is loaded.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path.substr(2), std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Joins the 300 units 0x4E00 to 0x4F2B (0x4E00 + 299) one at a time, so the buffer has to flush on
// the way. Returns the number of partial strings it had on the stack, then the joined string.
int WideBuffer300(lua_State* L) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (int i = 0; i < 300; i++) {
    lua_WChar u = static_cast<lua_WChar>(0x4E00 + i);
    luaL_addlwstring(&b, &u, 1);
  }
  lua_pushnumber(L, b.lvl);  // partial results before the end
  // The buffer keeps its partial strings on top of the stack, and luaL_pushresult joins from the
  // top down. Moving the number to the bottom keeps it out of the result; left on top it would sit
  // between the pieces and the last part.
  lua_insert(L, 1);
  luaL_pushresult(&b);
  return 2;
}

// Mixes the three ways of adding text: single characters, a value from the stack and a C string.
// The result is 3000 + 7 + 3 = 3010 bytes long.
int NarrowBuffer(lua_State* L) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 0; i < 3000; i++) luaL_putchar(&b, 'a' + i % 26);
  lua_pushliteral(L, "|value|");
  luaL_addvalue(&b);
  luaL_addstring(&b, "end");
  luaL_pushresult(&b);
  return 1;
}

// luaL_addvalue consumes the value on top, so a copy of the argument is pushed and the argument
// itself stays at index 1.
int AddValue(lua_State* L) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  lua_pushvalue(L, 1);
  luaL_addvalue(&b);
  luaL_pushresult(&b);
  return 1;
}

// wjoin(...): a wide buffer fed with luaL_addvalue.
int WideJoin(lua_State* L) {
  // Read before the buffer is used, because the buffer's partial strings raise the top. They pile
  // up above the arguments, so indexes 1 to n stay valid through the loop.
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, i);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  return 1;
}

// Pushes back what luaL_checklwstring returned, so a script sees the converted argument: the
// number 7 comes back as the one unit 0x0037.
int CheckWide(lua_State* L) {
  uint32_t n;
  const lua_WChar* w = luaL_checklwstring(L, 1, &n);
  lua_pushlwstring(L, w, n);
  return 1;
}

int CheckNumber(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1));
  return 1;
}

// An absent argument and nil both give "dflt"; a number is taken as its text, so 4 gives "4".
int OptString(lua_State* L) {
  size_t n;
  const char* s = luaL_optlstring(L, 1, "dflt", &n);
  lua_pushlstring(L, s, n);
  return 1;
}

TEST(AuxLibrary, WideBufferFlushesOnceAndJoinsToOneWideString) {
  ScriptState s;
  lua_register(s.L, "wide300", WideBuffer300);
  EXPECT_EQ(s.Run("local lvl, w = wide300() return lvl, type(w), string.len(tostring(w))"),
            "1 | wstring | 300");
  // In whex a unit takes four digits and a blank, so the first 9 characters are the first two
  // units and the last 4 are the final unit.
  EXPECT_EQ(s.Run("local lvl, w = wide300() return string.sub(whex(w), 1, 9), string.sub(whex(w), -4)"),
            "4E00 4E01 | 4F2B");
}

TEST(AuxLibrary, NarrowBufferJoinsPartsAndValues) {
  ScriptState s;
  lua_register(s.L, "narrow", NarrowBuffer);
  lua_register(s.L, "addvalue", AddValue);
  ASSERT_EQ(s.Run(kErr), "");
  // The letters repeat every 26, so the zero-based positions 2998 and 2999 hold i and j (2998 =
  // 115 * 26 + 8). string.sub counts from 1, and its 2999 is that i, followed by the 7 and 3 bytes
  // added last.
  EXPECT_EQ(s.Run("local r = narrow() return string.len(r), string.sub(r, 1, 3), string.sub(r, 2999)"),
            "3010 | abc | ij|value|end");
  EXPECT_EQ(s.Run("return addvalue(12), addvalue(string.rep('z', 600)) == string.rep('z', 600)"),
            "12 | true");
  // A wide value has no narrow text to add.
  EXPECT_EQ(s.Run("return err(function() addvalue(L\"w\") end)"), "test:1: string expected, got wstring");
}

TEST(AuxLibrary, WideBufferTakesWideValues) {
  ScriptState s;
  lua_register(s.L, "wjoin", WideJoin);
  ASSERT_EQ(s.Run(kErr), "");
  // With no arguments the result is still a wide string, of length 0, and an empty value in the
  // middle adds no unit.
  EXPECT_EQ(s.Run("return type(wjoin()), string.len(tostring(wjoin())), whex(wjoin(L\"a\", L\"\", L\"bc\"))"),
            "wstring | 0 | 0061 0062 0063");
  // 1 + 400 + 400 + 1 = 802 units; the comparison with the expected text also shows that the
  // pieces were joined in order.
  EXPECT_EQ(s.Run("local big = towstring(string.rep('x', 400)) local r = wjoin(L\"<\", big, big, L\">\") "
                  "return string.len(tostring(r)), tostring(r) == '<' .. string.rep('x', 800) .. '>'"),
            "802 | true");
  EXPECT_EQ(s.Run("return err(function() wjoin('narrow') end)"), "test:1: wstring expected, got string");
}

TEST(AuxLibrary, ChecksReportTheFunctionAndArgument) {
  ScriptState s;
  lua_register(s.L, "checkw", CheckWide);
  lua_register(s.L, "checknum", CheckNumber);
  lua_register(s.L, "optstr", OptString);
  ASSERT_EQ(s.Run(kErr), "");
  // The call form decides the message. In o:m() the table o is itself argument 1, so the report
  // speaks of a bad self, while o.m(3) passes just the 3 and succeeds.
  const lualibtest::ScriptCase cases[] = {
      {"return whex(checkw(7)), whex(checkw(L\"ab\"))", "0037 | 0061 0062"},
      {"return err(function() checkw({}) end)", "test:1: bad argument #1 to `checkw' (wstring expected, got table)"},
      {"return err(function() checkw('s') end)", "test:1: bad argument #1 to `checkw' (wstring expected, got string)"},
      {"return checknum('10'), checknum(' 5 ')", "10 | 5"},
      {"return err(function() checknum({}) end)", "test:1: bad argument #1 to `checknum' (number expected, got table)"},
      {"return err(function() checknum() end)", "test:1: bad argument #1 to `checknum' (number expected, got no value)"},
      {"return err(function() checknum(L\"x\") end)", "test:1: bad argument #1 to `checknum' (number expected, got wstring)"},
      {"return checknum(L\"12\")", "12"},
      {"local o = {m = checknum} return err(function() o:m() end)",
       "test:1: calling `m' on bad self (number expected, got table)"},
      {"local o = {m = checknum} return o.m(3)", "3"},
      {"return optstr(), optstr(nil), optstr('x'), optstr(4)", "dflt | dflt | x | 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.script), c.expected) << c.script;
  // Called from native code there is no name to report.
  lua_pushcfunction(s.L, CheckNumber);
  lua_newtable(s.L);
  // lua_pcall removes the function and its argument and leaves the message in their place, so one
  // pop empties the stack again.
  ASSERT_NE(lua_pcall(s.L, 1, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(s.L, -1), "bad argument #1 to `?' (number expected, got table)");
  lua_pop(s.L, 1);
}

// luaL_ref pops the value it stores and returns its key. A key given back through luaL_unref is
// handed out again before a new one is made, so code must not use a reference after releasing it.
TEST(AuxLibrary, ReferencesAreReusedAfterUnref) {
  ScriptState s;
  lua_pushliteral(s.L, "a");
  int r1 = luaL_ref(s.L, LUA_REGISTRYINDEX);
  lua_pushliteral(s.L, "b");
  int r2 = luaL_ref(s.L, LUA_REGISTRYINDEX);
  EXPECT_GT(r1, 2);  // 1 and 2 are reserved
  EXPECT_NE(r1, r2);
  lua_rawgeti(s.L, LUA_REGISTRYINDEX, r2);
  EXPECT_STREQ(lua_tostring(s.L, -1), "b");
  lua_pop(s.L, 1);
  luaL_unref(s.L, LUA_REGISTRYINDEX, r1);
  lua_pushliteral(s.L, "c");
  EXPECT_EQ(luaL_ref(s.L, LUA_REGISTRYINDEX), r1);
  lua_pushnil(s.L);
  // Nil takes no slot: it is popped like other values, but the shared LUA_REFNIL comes back
  // instead of a key of its own.
  EXPECT_EQ(luaL_ref(s.L, LUA_REGISTRYINDEX), LUA_REFNIL);
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(AuxLibrary, SizesFollowFieldNThenExplicitSizeThenCount) {
  ScriptState s;
  lua_newtable(s.L);
  for (int i = 1; i <= 3; i++) {
    lua_pushnumber(s.L, i);
    lua_rawseti(s.L, 1, i);
  }
  EXPECT_EQ(luaL_getn(s.L, 1), 3);
  // There is no field n yet, so this size is recorded apart from the table's fields and from then
  // on wins over the count of 3.
  luaL_setn(s.L, 1, 7);
  // The table is the one value on the stack, so -1 names it too; a relative index must give the
  // same size as 1.
  EXPECT_EQ(luaL_getn(s.L, -1), 7);
  lua_pushliteral(s.L, "n");
  lua_pushnumber(s.L, 2);
  lua_rawset(s.L, 1);
  // A numeric field n outranks the recorded 7.
  EXPECT_EQ(luaL_getn(s.L, 1), 2);
  luaL_setn(s.L, 1, 9);  // now stored in the field
  lua_pushliteral(s.L, "n");
  lua_rawget(s.L, 1);
  EXPECT_EQ(lua_tonumber(s.L, -1), 9);
  lua_settop(s.L, 0);
}

TEST(AuxLibrary, BaseRegistersTheTypeTablesAsTheyStandWhenOpened) {
  lua_State* L = lua_open();
  luaopen_base(L);
  EXPECT_EQ(lua_gettop(L), 0);
  // The order is that of the type tags, since the loop pairs names[tag - 1] with tag: _boolean
  // goes with 1 and _wstring with 9.
  const char* names[] = {"_boolean", "_lightuserdata", "_number", "_string", "_table",
                         "_function", "_userdata", "_thread", "_wstring"};
  for (int tag = 1; tag <= 9; tag++) {
    lua_pushstring(L, names[tag - 1]);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushtypetable(L, tag);
    EXPECT_TRUE(lua_istable(L, -1)) << names[tag - 1];
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << names[tag - 1];
    lua_pop(L, 2);
  }
  // The string library then installs its own table; the registry entry keeps
  // the one that stood when the base library was opened.
  luaopen_string(L);
  // luaopen_string leaves its table on the stack, so -2 below is that table. The type table is
  // then -2 in its turn when the registry entry is on top.
  lua_pushtypetable(L, LUA_TSTRING);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pushliteral(L, "_string");
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  lua_close(L);
}

TEST(AuxLibrary, OpenLibsKeepsTheStack) {
  lua_State* L = lua_open();
  // A marker under whatever the libraries push. Openers such as luaopen_string leave a table
  // behind, which luaL_openlibs has to remove.
  lua_pushnumber(L, 1);
  luaL_openlibs(L);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_close(L);
}

TEST(AuxLibrary, LoadFileReadsTextBinaryAndReportsMissingFiles) {
  ScriptState s;
  std::string text = TempPath("text.lua");
  WriteFile(text, "# first line skipped\nreturn 40 + 2\n");
  ASSERT_EQ(luaL_loadfile(s.L, text.c_str()), 0);
  lua_setglobal(s.L, "__f");
  EXPECT_EQ(s.Run("return __f()"), "42");

  // A precompiled chunk is read as it is.
  ASSERT_EQ(luaL_loadbuffer(s.L, "return L\"bin\"", 13, "=x"), 0);
  std::string chunk;
  // The writer may be called many times for one dump, so it appends to the string passed as ud.
  lua_dump(s.L, [](lua_State*, const void* p, size_t n, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 1;
  }, &chunk);
  // lua_dump leaves the function on the stack.
  lua_pop(s.L, 1);
  std::string bin = TempPath("chunk.luac");
  WriteFile(bin, chunk);
  ASSERT_EQ(luaL_loadfile(s.L, bin.c_str()), 0);
  lua_setglobal(s.L, "__f");
  EXPECT_EQ(s.Run("return whex(__f())"), "0062 0069 006E");

  // A syntax error names the file.
  std::string broken = TempPath("broken.lua");
  WriteFile(broken, "x = = 1");
  EXPECT_EQ(luaL_loadfile(s.L, broken.c_str()), LUA_ERRSYNTAX);
  std::string msg = lua_tostring(s.L, -1);
  // Just the end is compared, because the message starts with a path that depends on the test
  // folder.
  const std::string tail = "broken.lua:1: unexpected symbol near `='";
  EXPECT_TRUE(msg.size() >= tail.size() && msg.compare(msg.size() - tail.size(), tail.size(), tail) == 0) << msg;
  lua_pop(s.L, 1);

  // UTF-16 text with its byte-order mark is read unchanged and parsed as wide.
  std::string utf16 = TempPath("wide.lua");
  const std::u16string wideSrc = u"\xFEFFreturn L\"\x263A\", 'n'";
  // The size in bytes is twice the number of units. They are written in memory order, so on a
  // little-endian machine the file starts with FF FE.
  WriteFile(utf16, std::string(reinterpret_cast<const char*>(wideSrc.data()), wideSrc.size() * 2));
  ASSERT_EQ(luaL_loadfile(s.L, utf16.c_str()), 0) << lua_tostring(s.L, -1);
  lua_setglobal(s.L, "__f");
  EXPECT_EQ(s.Run("local w, n = __f() return whex(w), n"), "263A | n");

  EXPECT_EQ(luaL_loadfile(s.L, "no/such/file.lua"), LUA_ERRFILE);
  EXPECT_STREQ(lua_tostring(s.L, -1), "cannot read no/such/file.lua: No such file or directory");
  lua_pop(s.L, 1);
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(AuxLibrary, DofileRequireAndLoadfileRunFiles) {
  ScriptState s;
  std::string dir = lualibtest::DiskFolder();
  // count goes up each time the file runs. Two calls of require and a count of 1 show that the
  // second call returned the value kept in _LOADED.
  WriteFile(TempPath("mod.lua"), "count = (count or 0) + 1 return _REQUIREDNAME");
  WriteFile(TempPath("multi.lua"), "return 1, 2, 3");
  lua_pushstring(s.L, ("::" + dir).c_str());
  lua_setglobal(s.L, "DIR");
  // require puts the module name in place of the question mark, so mod gives lualib_mod.lua, which
  // matches the prefix added by DiskPath.
  EXPECT_EQ(s.Run("LUA_PATH = DIR .. '/lualib_?.lua' return require('mod'), require('mod'), count, _LOADED.mod"),
            "mod | mod | 1 | mod");
  EXPECT_EQ(s.Run("return dofile(DIR .. '/lualib_multi.lua')"), "1 | 2 | 3");
  EXPECT_EQ(s.Run("return loadfile(DIR .. '/lualib_multi.lua')()"), "1 | 2 | 3");
  WriteFile(TempPath("badmod.lua"), "x = = 1");
  ASSERT_EQ(s.Run(kErr), "");
  // string.find is not last in the list, so it yields its first result alone, the start position
  // 1. The last 48 characters are exactly the inner error and the closing parenthesis.
  EXPECT_EQ(s.Run("local m = err(function() require('badmod') end) "
                  "return string.find(m, \"test:1: error loading package `badmod' (\", 1, true), "
                  "string.sub(m, -48)"),
            "1 | lualib_badmod.lua:1: unexpected symbol near `=')");
  EXPECT_EQ(s.Run("return err(function() dofile('nofile') end)"),
            "cannot read nofile: No such file or directory");
}

// A source whose file reports itself closed after the first read.
int gFakeFile = 0;
// Set by the first FakeRead and not cleared afterwards; FakeRead and FakeFailure both act on it.
bool gFakeClosed = false;
// The address serves as a handle that is not null, so opening counts as a success.
void* FakeOpen(const char*, int) { return &gFakeFile; }
// An x is not the escape byte that starts a precompiled chunk, so the file is taken as text.
int FakeGetC(void*) { return 'x'; }
void FakeUngetC(void*) {}
// Gives one byte, then 0 as at a normal end of file. What makes the load fail is FakeFailure,
// which reports the closed file from the first read on.
int FakeRead(void*, unsigned char* b, int) {
  if (gFakeClosed) return 0;
  b[0] = 'x';
  gFakeClosed = true;
  return 1;
}
const char* FakeFailure(void* f) { return f && gFakeClosed ? "the file was closed" : nullptr; }
void FakeClose(void*) {}

TEST(AuxLibrary, FileSourceThatClosesMidReadGivesAFileError) {
  const luaL_FileSource fake = {FakeOpen, FakeGetC, FakeUngetC, FakeRead, FakeFailure, FakeClose};
  ScriptState s;
  // The source is set without a state, so it holds beyond this ScriptState. It is taken away right
  // after the load and before the checks.
  luaL_setfilesource(&fake);
  int status = luaL_loadfile(s.L, "virtual.lua");
  luaL_setfilesource(nullptr);
  EXPECT_EQ(status, LUA_ERRFILE);
  // rfind with position 0 can match just at the start, so this tests the beginning of the message
  // and leaves the reason open.
  EXPECT_EQ(std::string(lua_tostring(s.L, -1)).rfind("cannot read virtual.lua: ", 0), 0u);
  lua_pop(s.L, 1);
  EXPECT_EQ(lua_gettop(s.L), 0);
}

int gAlertCalls = 0;
std::string gAlertText;

// Stands in for _ALERT and records into globals shared by the tests. The count runs on from test
// to test, so one that checks it must set it to 0 first.
int RecordAlert(lua_State* L) {
  gAlertCalls++;
  gAlertText = lua_tostring(L, 1) ? lua_tostring(L, 1) : "(none)";
  return 0;
}

TEST(AuxLibrary, DoStringReportsThroughAlert) {
  ScriptState s;
  lua_register(s.L, "_ALERT", RecordAlert);
  gAlertCalls = 0;
  EXPECT_EQ(lua_dostring(s.L, "x = = 1"), LUA_ERRSYNTAX);
  EXPECT_EQ(gAlertCalls, 1);
  EXPECT_EQ(gAlertText, "[string \"x = = 1\"]:1: unexpected symbol near `='");
  EXPECT_EQ(lua_dostring(s.L, "error('boom')"), LUA_ERRRUN);
  EXPECT_EQ(gAlertText, "[string \"error('boom')\"]:1: boom");
  EXPECT_EQ(lua_dostring(s.L, "y = 5"), 0);
  // The run that succeeded raised no alert, so the count stays at the two failures.
  EXPECT_EQ(gAlertCalls, 2);
  EXPECT_EQ(lua_gettop(s.L), 0);
  EXPECT_EQ(lua_dobuffer(s.L, "return 1, 2", 11, "=buf"), 0);
  EXPECT_EQ(lua_gettop(s.L), 2);  // results stay
  lua_settop(s.L, 0);
}

TEST(AuxLibrary, DoStringWithoutAlertWritesToStandardError) {
  ScriptState s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(lua_dostring(s.L, "error('to stderr', 0)"), LUA_ERRRUN);
  // Level 0 adds no position to a message. A table has no text, so a fixed line is written in its
  // place.
  EXPECT_EQ(lua_dostring(s.L, "error({}, 0)"), LUA_ERRRUN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n(error object is not a string)\n");
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(AuxLibrary, DoStringWithAFailingAlertReportsAndKeepsTheStack) {
  ScriptState s;
  ASSERT_EQ(lua_dostring(s.L, "_ALERT = function(msg) error('handler broke', 0) end"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lua_dostring(s.L, "error('first', 0)"), LUA_ERRRUN);
  // The handler's own error is reported and the first message does not appear, yet the status
  // returned is that of the script.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "_ALERT failed: handler broke\n");
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(AuxLibrary, WideSourceLoadsAndRuns) {
  ScriptState s;
  const std::u16string src = u"result = L\"\x263A\" .. 1";
  // No length is passed, so the text must end in a zero unit, which c_str guarantees.
  // lua_dowbuffer below gets the size instead.
  ASSERT_EQ(lua_dowstring(s.L, reinterpret_cast<const lua_WChar*>(src.c_str()), "=wide"), 0);
  // Joining a wide string with the number 1 gives a wide string, with the digit as unit 0x0031.
  EXPECT_EQ(s.Run("return whex(result)"), "263A 0031");
  const std::u16string bad = u"x = = 1";
  lua_register(s.L, "_ALERT", RecordAlert);
  EXPECT_EQ(lua_dowbuffer(s.L, reinterpret_cast<const lua_WChar*>(bad.data()),
                          static_cast<uint32_t>(bad.size()), "=wide"),
            LUA_ERRSYNTAX);
  EXPECT_EQ(gAlertText, "wide:1: unexpected symbol near `='");
}

TEST(BaseLibrary, PrintWritesWideTextAsUtf8WithTabs) {
  ScriptState s;
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.Run("print(L\"abc\", 1, nil, true) print(L\"\\x263A\") print()"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\t1\tnil\ttrue\n\xE2\x98\xBA\n\n");
  ASSERT_EQ(s.Run(kErr), "");
  // print looks up the conversion function by its global name when it is called, so replacing
  // towstring changes how wide values are printed.
  EXPECT_EQ(s.Run("towstring = function() return {} end return err(function() print(L\"w\") end)"),
            "test:1: `tostring' must return a string to `print'");
  // tostring must be put back before the chunk returns, since Run itself calls the global tostring
  // on each result and would show "?" for the message.
  EXPECT_EQ(s.Run("local saved = tostring tostring = function() return nil end "
                  "local m = err(function() print(1) end) tostring = saved return m"),
            "test:1: `tostring' must return a string to `print'");
}

}  // namespace
