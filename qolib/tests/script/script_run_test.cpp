// Running text and files: results, the log lines of parse and run errors, the script's
// own error reporters, and the compiled-file cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/asset.h"
#include "core/script/luapath.h"
#include "core/script/script.h"
#include "core/script/scriptcode.h"
#include "scripttestutil.h"
#include "../support/chunkplace.h"

namespace {

using Lines = std::vector<std::string>;

class ScriptRunTest : public TScriptTest {};

TEST_F(ScriptRunTest, DoLuaStringRunsTextAndKeepsTheStack) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("x = 6 * 7");
  EXPECT_EQ(script.GetNumber("x"), 42);
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptRunTest, DoLuaStringRunsOnlyTheGivenBytes) {
  TScript script;
  script.DoLuaString(std::string_view("x = 1 y = 2", 5));
  EXPECT_EQ(script.GetNumber("x"), 1);
  EXPECT_EQ(script.GetNumber("y"), 0);
}

TEST_F(ScriptRunTest, DoLuaStringReadsExactlyTheBytesGiven) {
  // Each text sits alone in a heap block of its own size, without a terminating zero, so
  // a read past it is caught.
  struct Case {
    std::string bytes;
    double x;        // x after the run
    bool reported;   // LuaErrorMessage was called
  };
  const Case cases[] = {
      {"x = 42", 42, false},
      {std::string("x = 1\0x = 2", 11), 0, true},  // a zero byte is part of the chunk
      {std::string("x = 7 --\0", 9), 7, false},     // inside a comment it is harmless
      {std::string("\0", 1), 0, true},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    TScript script;
    script.DoLuaString("function LuaErrorMessage( text ) gReported = text end");
    std::unique_ptr<char[]> block(new char[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), block.get());
    script.DoLuaString(std::string_view(block.get(), c.bytes.size()));
    EXPECT_EQ(script.GetNumber("x"), c.x) << c.bytes.size();
    EXPECT_EQ(!script.GetString("gReported").IsEmpty(), c.reported) << c.bytes.size();
    EXPECT_EQ(lua_gettop(script.GetState()), 0);
  }
}

TEST_F(ScriptRunTest, DoLuaStringLeavesTheAskedResults) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("return 1, 'two', 3", 2);
  ASSERT_EQ(lua_gettop(L), 2) << DescribeStack(L);
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  EXPECT_STREQ(lua_tostring(L, 2), "two");
}

TEST_F(ScriptRunTest, ParseErrorIsLoggedAndPassedToLuaErrorMessage) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function LuaErrorMessage( text ) gReported = text end");
  script.DoLuaString("x = = 1");
  const std::string error = "Lua Error: [string \"x = = 1\"]:1: unexpected symbol near `='\n\twhen parsing";
  EXPECT_EQ(LogLines(), Lines{"DoLuaString " + error + " x = = 1"});
  EXPECT_EQ(script.GetString("gReported").CStr(), error);
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

TEST_F(ScriptRunTest, RunErrorGoesThroughAlertOnly) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function LuaErrorMessage( text ) gReported = text end");
  script.DoLuaString("error( 'boom' )");
  EXPECT_EQ(LogLines(), Lines{"Lua error: [string \"error( 'boom' )\"]:1: boom"});
  EXPECT_TRUE(script.GetString("gReported").IsEmpty());
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

// A run error that is no text (a table, even one with a __tostring, nil, a boolean, a wide
// text) is logged by its kind after the place of the line that raised it, as a text the
// runtime placed is: its __tostring is never run.
TEST_F(ScriptRunTest, ARunErrorThatIsNoTextIsLoggedByItsKindAtTheLineThatRaisedIt) {
  const std::pair<const char*, const char*> kValues[] = {
      {"{code = 7}", "table"},
      {"setmetatable({}, {__tostring = function() while true do end end})", "table"},
      {"nil", "nil"},
      {"true", "boolean"},
      {"L\"wide\", 0", "wstring"},
  };
  struct Place {
    const char* name;
    std::string code;  // "@" stands for error's arguments
    std::string at;
  };
  const Place kPlaces[] = {
      {"the chunk", "x = 1\nerror(@)\n", "game.lua:2: "},
      {"a function it called", "function F()\n  error(@)\nend\nF()\n", "game.lua:2: "},
      {"a chunk it loaded", "local f = loadstring('\\nerror(@)', 'foo')\nf()\n", "[string \"foo\"]:2: "},
  };
  for (const Place& p : kPlaces) {
    for (const auto& [raised, kind] : kValues) {
      SCOPED_TRACE(std::string(p.name) + ", error(" + raised + ")");
      std::string code = p.code;
      code.replace(code.find('@'), 1, raised);
      TScript script;
      ClearLog();
      EXPECT_FALSE(script.DoLuaString(code, 0, "@game.lua"));
      EXPECT_EQ(LogLines(), Lines{"Lua error: " + p.at + "(error object is a " + kind + " value)"});
      EXPECT_EQ(lua_gettop(script.GetState()), 0) << DescribeStack(script.GetState());
    }
  }
}

TEST_F(ScriptRunTest, FailedRunsLeaveTheStackAsASuccessfulRunWould) {
  TScript script;
  lua_State* L = script.GetState();
  struct Case {
    const char* code;
    i32 nresults;
  };
  for (const Case& c : {Case{"x = = 1", 0}, Case{"error( 'x' )", 0}, Case{"x = = 1", 2}, Case{"error( 'x' )", 3}}) {
    lua_settop(L, 0);
    lua_pushstring(L, "below");
    script.DoLuaString(c.code, c.nresults);
    ASSERT_EQ(lua_gettop(L), 1 + c.nresults) << c.code << " " << c.nresults << " " << DescribeStack(L);
    EXPECT_STREQ(lua_tostring(L, 1), "below") << c.code;
    for (i32 i = 2; i <= lua_gettop(L); ++i) EXPECT_TRUE(lua_isnil(L, i)) << c.code << " " << DescribeStack(L);
  }
}

TEST_F(ScriptRunTest, RepeatedFailuresDoNotGrowTheStack) {
  TScript script;
  for (int i = 0; i < 200; ++i) {
    script.DoLuaString("x = = 1");
    script.DoLuaString("error( 'x' )");
  }
  EXPECT_EQ(lua_gettop(script.GetState()), 0);
}

// Script values that replace the error reporters must never end the process; every
// message still reaches the log.
TEST_F(ScriptRunTest, BrokenErrorReportersAreCalledProtected) {
  struct Case {
    const char* setup;
    const char* code;
    Lines log;
  };
  const Case cases[] = {
      {"_ALERT = 5", "error( 'boom' )", {"Lua error: [string \"error( 'boom' )\"]:1: boom"}},
      {"_ALERT = 5", "x = = 1",
       {"DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected symbol near `='\n\twhen parsing x = = 1"}},
      {"LuaErrorMessage = 5", "x = = 1",
       {"DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected symbol near `='\n\twhen parsing x = = 1"}},
      {"function LuaErrorMessage() error( 'reporter' ) end", "x = = 1",
       {"DoLuaString Lua Error: [string \"x = = 1\"]:1: unexpected symbol near `='\n\twhen parsing x = = 1",
        "LuaErrorMessage failed: [string \"function LuaErrorMessage() error( 'reporter...\"]:1: reporter"}},
  };
  for (const Case& c : cases) {
    TScript script;
    script.DoLuaString(c.setup);
    ClearLog();
    script.DoLuaString(c.code);
    EXPECT_EQ(LogLines(), c.log) << c.setup << " / " << c.code;
    EXPECT_EQ(lua_gettop(script.GetState()), 0) << c.setup;
  }
}

// An error text too long to hand back into a limited state: the report of it fails as a
// script error (never outside a protected call, which would end the process), and the
// reporter still hears that the run failed.
TEST_F(ScriptRunTest, AnErrorTooLongForTheCeilingIsStillReported) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function _ALERT( m ) return m end function LuaErrorMessage( t ) gReported = t end "
                     "gReported = '' s = string.rep( 'x', 4194304 )");
  CollectGarbage(L);
  lua_setmemlimit(L, size_t(lua_getgccount(L)) * 1024 + (size_t(2) << 20));
  EXPECT_FALSE(script.DoLuaString("error( s, 0 )"));
  lua_setmemlimit(L, 0);
  EXPECT_EQ(script.GetString("gReported").CStr(), std::string("Lua Error: (an error text of 4194329 bytes)\n\twhen running"));
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
  EXPECT_TRUE(script.DoLuaString("x = 1"));
}

TEST_F(ScriptRunTest, FailingAlertTurnsTheRunErrorIntoAnErrorHandlingFailure) {
  TScript script;
  script.DoLuaString("function _ALERT( m ) error( 'alert broke' ) end");
  script.DoLuaString("error( 'boom' )");
  EXPECT_EQ(LogLines(), Lines{"DoLuaString Lua Error: error in error handling\n\twhen running error( 'boom' )"});
}

TEST_F(ScriptRunTest, RunFunctionWithSeveralResultsLogsItsFailure) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function Fail() error( 'no' ) end");
  ClearLog();
  lua_getglobal(L, "Fail");
  EXPECT_EQ(script.RunFunction(0, 2), LUA_ERRRUN);
  EXPECT_EQ(LogLines(), (Lines{"Lua error: [string \"function Fail() error( 'no' ) end\"]:1: no",
                               "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 1)"}));
  EXPECT_EQ(lua_gettop(L), 1) << "one error value: " << DescribeStack(L);
}

TEST_F(ScriptRunTest, RunFunctionPassesArgumentsAndResults) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function Sum( a, b ) return a + b, a - b end");
  lua_getglobal(L, "Sum");
  lua_pushnumber(L, 5);
  lua_pushnumber(L, 3);
  ASSERT_EQ(script.RunFunction(2, 2), 0);
  ASSERT_EQ(lua_gettop(L), 2) << DescribeStack(L);
  EXPECT_EQ(lua_tonumber(L, 1), 8);
  EXPECT_EQ(lua_tonumber(L, 2), 2);
}

TEST_F(ScriptRunTest, LuaPathIsSetAsAPlainValue) {
  const TStr saved = gLuaPath;
  gLuaPath = "it's]] 'quoted' ?;x";
  TScript script;
  script.DoLuaString("gPath = LUA_PATH");
  EXPECT_STREQ(script.GetString("gPath").CStr(), "it's]] 'quoted' ?;x");
  EXPECT_TRUE(LogLines().empty());
  gLuaPath = saved;
}

TEST_F(ScriptRunTest, RunScriptRunsAFile) {
  WriteScript("ok.lua", "gValue = 'from file'\n");
  MountScripts();
  TScript script;
  EXPECT_TRUE(script.RunScript("t/ok.lua"));
  EXPECT_STREQ(script.GetString("gValue").CStr(), "from file");
  EXPECT_EQ(lua_gettop(script.GetState()), 0);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptRunTest, RunScriptOfAMissingFileReturnsFalseSilently) {
  MountScripts();
  TScript script;
  EXPECT_FALSE(script.RunScript("t/missing.lua"));
  EXPECT_FALSE(script.RunScript(""));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptRunTest, RunScriptReportsCompileAndRunErrors) {
  WriteScript("bad.lua", "x = = 1\n");
  WriteScript("fails.lua", "x = 1\nerror( 'stop' )\n");
  MountScripts();
  TScript script;
  lua_State* L = script.GetState();
  EXPECT_FALSE(script.RunScript("t/bad.lua"));
  EXPECT_EQ(LogLines(), Lines{"Lua error: t/bad.lua:1: unexpected symbol near `='"});
  ClearLog();
  EXPECT_FALSE(script.RunScript("t/fails.lua"));
  EXPECT_EQ(LogLines(), (Lines{"Lua error: t/fails.lua:2: stop", "Failed to run script t/fails.lua: 1"}));
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

TEST_F(ScriptRunTest, RunScriptReportsLoadErrorsThroughTheScriptsAlert) {
  WriteScript("bad.lua", "x = = 1\n");
  MountScripts();
  const std::string message = "t/bad.lua:1: unexpected symbol near `='";
  struct Case {
    const char* setup;
    Lines log;
  };
  const Case cases[] = {
      {"function _ALERT( m ) gAlert = m end", {}},
      {"_ALERT = 5", {"Lua error: " + message}},
      {"function _ALERT() error('no') end",
       {"Lua error: " + message, "_ALERT failed: [string \"function _ALERT() error('no') end\"]:1: no"}},
  };
  for (const Case& c : cases) {
    TScript script;
    script.DoLuaString(c.setup);
    ClearLog();
    EXPECT_FALSE(script.RunScript("t/bad.lua")) << c.setup;
    EXPECT_EQ(LogLines(), c.log) << c.setup;
    if (c.log.empty()) {
      EXPECT_EQ(script.GetString("gAlert").CStr(), message) << c.setup;
    }
    EXPECT_EQ(lua_gettop(script.GetState()), 0) << c.setup;
  }
}

TEST_F(ScriptRunTest, ScriptCodeIsCompiledOnceWhileHeld) {
  WriteScript("count.lua", "gRuns = ( gRuns or 0 ) + 1\n");
  MountScripts();
  TAssetManager assets;
  SetAssetManager(&assets);
  TStr error;
  std::shared_ptr<TScriptCode> first = TScriptCode::Get("t/count.lua", "", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_STREQ(first->GetClassName(), "TScriptCode");
  EXPECT_TRUE(first->IsA(TAsset::ClassId()));
  // A changed file is not read again while the compiled code is held.
  WriteScript("count.lua", "this no longer compiles (\n");
  EXPECT_EQ(TScriptCode::Get("t/count.lua", "", &error), first);
  TScript script;
  EXPECT_TRUE(script.RunScript("t/count.lua"));
  EXPECT_TRUE(script.RunScript("t/count.lua"));
  EXPECT_EQ(script.GetNumber("gRuns"), 2);
  // Once every holder let go, the file is compiled again.
  first.reset();
  EXPECT_FALSE(TScriptCode::Get("t/count.lua", "", &error));
  EXPECT_STREQ(error.CStr(), "t/count.lua:1: `=' expected near `no'");
}

// Once the name space is mounted again, held code whose file was saved anew is dropped
// from the cache and compiled again; code whose file did not change is kept.
TEST_F(ScriptRunTest, HeldScriptCodeWhoseFileChangedIsCompiledAgainAfterTheChangeIsForgotten) {
  WriteScript("edited.lua", "gValue = 1\n");
  WriteScript("kept.lua", "gKept = 1\n");
  MountScripts();
  TAssetManager assets;
  SetAssetManager(&assets);
  const std::shared_ptr<TScriptCode> code = TScriptCode::Get("t/edited.lua", "", nullptr);
  const std::shared_ptr<TScriptCode> kept = TScriptCode::Get("t/kept.lua", "", nullptr);
  ASSERT_TRUE(code && kept);
  EXPECT_EQ(assets.ForgetChanged(), 0);
  // Saved as an editor saves: written beside, renamed over.
  WriteScript("edited.lua.new", "gValue = 2\n");
  const std::string edited = mRoot + "/scripts/edited.lua";
  ASSERT_EQ(rename((edited + ".new").c_str(), edited.c_str()), 0);
  EXPECT_EQ(assets.ForgetChanged(), 1);
  EXPECT_EQ(TScriptCode::Get("t/kept.lua", "", nullptr), kept);
  TScript script;
  EXPECT_TRUE(script.RunScript("t/edited.lua"));
  EXPECT_EQ(script.GetNumber("gValue"), 2);
  EXPECT_NE(TScriptCode::Get("t/edited.lua", "", nullptr), code);
}

TEST_F(ScriptRunTest, ScriptCodeHoldsPrecompiledBytesThatRunAsText) {
  WriteScript("fn.lua", "function Twice( v ) return v * 2 end\n");
  MountScripts();
  std::shared_ptr<TScriptCode> code = TScriptCode::Get("t/fn.lua", "", nullptr);
  ASSERT_TRUE(code);
  ASSERT_GT(code->GetSize(), 4u);
  EXPECT_EQ(std::string(code->GetBytes(), 4), "\033Lua");
  EXPECT_EQ(TScriptCode::Get("", "", nullptr), nullptr);
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString(code->GetChunk());
  lua_getglobal(L, "Twice");
  lua_pushnumber(L, 21);
  ASSERT_EQ(script.RunFunction(1, 1), 0);
  EXPECT_EQ(script.PopNumber(), 42);
}

// The engine's chunks of every script state (DumpTable, and GetClosure once a call was
// made while the script waits) are marked as its own by what it loaded, not by their names:
// a script's chunk of either name names its own line, and DumpTable still names its caller's.
TEST_F(ScriptRunTest, AScriptsChunkNamedLikeTheEnginesChunkNamesItsOwnPlace) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function Same(a) return a end");
  script.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  lua_getglobal(L, "Same");
  lua_pushnumber(L, 1);
  ASSERT_EQ(script.RunFunction(1, 1), 0);
  lua_pop(L, 1);
  for (const char* name : {"DumpTable", "GetClosure"})
    EXPECT_EQ(MessageOfChunkNamed(L, name), "[string \"" + std::string(name) + "\"]:1: boom");
  const char* caller = "local ok, m = pcall(function() DumpTable(5) end) return m";
  ASSERT_EQ(luaL_loadbuffer(L, caller, std::strlen(caller), "@game.lua"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "game.lua:1: bad argument #1 to `foreach' (table expected, got number)");
  lua_pop(L, 1);
}

}  // namespace
