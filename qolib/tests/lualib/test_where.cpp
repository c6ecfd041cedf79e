// The place an error message names: the function that raised it, as the chunk names it
// (a text as [string "..."], "=name" as name, "@file" as the file's whole path), nothing
// for a native, and never a level past a pcall; a chunk of the host's own names the
// script line that called into it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lualib_harness.h"

namespace {

using lualibtest::ScriptState;

// Line 1 of every case: err(f, ...) returns the message of f's failure.
const char* const kErrLine = "local function err(f, ...) local ok, m = pcall(f, unpack(arg)) return m end\n";

// The host's wrappers, each raising an error on a line of its own.
const char* const kWrapper =
    "function Wrapped(n) return string.rep('x', n) end\n"
    "function WrappedError(m) error(m) end\n"
    "function WrappedDeep(n) return (Wrapped(n)) end\n"
    "function WrappedEach(n) table.foreachi({1}, function() string.rep('x', n) end) end\n"
    "function WrappedPlace() return (place()) end\n";

// place(): where a stop that fails every level would say the script was.
int StopPlace(lua_State* L) {
  luaL_where(L, luaL_scriptlevel(L));
  return 1;
}

struct TWhereCase {
  const char* name;
  std::string script;  // line 2 and on, after kErrLine, in the chunk "@game.lua"
  std::string expected;
};

class WhereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lua_register(s.L, "place", StopPlace);
    ASSERT_EQ(luaL_loadhostbuffer(s.L, kWrapper, std::strlen(kWrapper), "wrapper"), 0);
    ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), 0);
  }
  void Check(const TWhereCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(s.Run(kErrLine + cases[i].script, "@game.lua"), cases[i].expected) << cases[i].name;
  }
  ScriptState s;
};

TEST_F(WhereTest, MessagesNameTheFunctionThatRaisedThem) {
  const TWhereCase cases[] = {
      {"a text chunk through pcall", "return err(loadstring(\"error('boom')\"))", "[string \"error('boom')\"]:1: boom"},
      {"a text chunk called by the file",
       "local f = loadstring(\"error('boom')\")\nreturn err(function() f() end)", "[string \"error('boom')\"]:1: boom"},
      {"a named chunk", "return err(loadstring(\"error('boom')\", '=named'))", "named:1: boom"},
      {"a file chunk", "return err(loadstring(\"\\nerror('boom')\", '@other.lua'))", "other.lua:2: boom"},
      {"an argument error in a text chunk", "return err(loadstring('string.rep()'))",
       "[string \"string.rep()\"]:1: bad argument #1 to `rep' (string expected, got no value)"},
      {"an argument error in a named chunk", "return err(loadstring('string.rep()', '=named'))",
       "named:1: bad argument #1 to `rep' (string expected, got no value)"},
      {"error called by pcall", "return err(error, 'boom')", "boom"},
      {"a library function called by pcall", "return err(string.rep)",
       "bad argument #1 to `?' (string expected, got no value)"},
      {"level 2: the file's caller", "local f = loadstring(\"error('up', 2)\")\nreturn err(function() f() end)",
       "game.lua:3: up"},
      {"level 2: pcall", "return err(loadstring(\"error('up', 2)\"))", "up"},
  };
  Check(cases, std::size(cases));
}

TEST_F(WhereTest, HostWrappersNameTheLineThatCalledThem) {
  const TWhereCase cases[] = {
      {"an argument error", "return err(function() Wrapped() end)",
       "game.lua:2: bad argument #2 to `rep' (number expected, got nil)"},
      {"an error", "return err(function() WrappedError('boom') end)", "game.lua:2: boom"},
      {"through two wrappers", "return err(function() WrappedDeep() end)",
       "game.lua:2: bad argument #2 to `rep' (number expected, got nil)"},
      {"through a native the wrapper called", "return err(function() WrappedEach() end)",
       "game.lua:2: bad argument #2 to `rep' (number expected, got nil)"},
      {"from a text chunk", "return err(loadstring('\\n\\nWrappedError(\"boom\")'))",
       "[string \"...\"]:3: boom"},
      // No script line called it: pcall did, or a tail call left no caller.
      {"called by pcall", "return err(Wrapped)", "[string \"wrapper\"]:1: bad argument #2 to `rep' (number expected, got nil)"},
      {"a tail call", "return err(function() return Wrapped() end)",
       "[string \"wrapper\"]:1: bad argument #2 to `rep' (number expected, got nil)"},
  };
  Check(cases, std::size(cases));
}

// The host's mark is on the functions it loaded, not on a name: a script's chunk of the
// wrapper's name, or a copy of a wrapper made by dumping it, is the script's own.
TEST_F(WhereTest, AScriptsChunkOfAWrappersNameIsTheScriptsOwn) {
  const TWhereCase cases[] = {
      {"a chunk of the same name", "local f = loadstring(\"error('boom')\", 'wrapper')\nreturn err(function() f() end)",
       "[string \"wrapper\"]:1: boom"},
      {"its argument error", "local f = loadstring('string.rep()', 'wrapper')\nreturn err(function() f() end)",
       "[string \"wrapper\"]:1: bad argument #1 to `rep' (string expected, got no value)"},
      {"a dumped copy of a wrapper",
       "local f = loadstring(string.dump(WrappedError))\nreturn err(function() f('boom') end)",
       "[string \"wrapper\"]:2: boom"},
      {"the wrapper itself, beside them", "local f = loadstring('', 'wrapper')\nreturn err(function() WrappedError('boom') end)",
       "game.lua:3: boom"},
  };
  Check(cases, std::size(cases));
}

TEST_F(WhereTest, AStopNamesTheScriptsOwnLineAcrossEverything) {
  const TWhereCase cases[] = {
      {"called by the file", "return place()", "game.lua:2: "},
      {"through pcall", "local ok, m = pcall(place) return m", "game.lua:2: "},
      {"through a wrapper", "return (WrappedPlace())", "game.lua:2: "},
      {"through pcall and a wrapper", "local ok, m = pcall(WrappedPlace) return m", "game.lua:2: "},
      {"in a text chunk", "return (loadstring('\\n return place()')())", "[string \"...\"]:2: "},
  };
  Check(cases, std::size(cases));
}

TEST_F(WhereTest, SyntaxErrorsNameTheWholePath) {
  std::string path = "/";
  while (path.size() < 290) path += "folder" + std::to_string(path.size()) + "/";
  path += "effect.lua";
  ASSERT_GE(path.size(), 300u);
  lua_pushlstring(s.L, path.data(), path.size());
  lua_setglobal(s.L, "P");
  const std::string text60(60, 'x');
  const TWhereCase cases[] = {
      {"a syntax error", "local f, m = loadstring('x =', '@' .. P) return m", path + ":1: unexpected symbol near `<eof>'"},
      {"a runtime error", "return err(loadstring('error(\"boom\")', '@' .. P))", path + ":1: boom"},
      {"a wide char no narrow chunk starts with", "local f, m = loadstring('\\255x', '@' .. P) return m",
       path + ":1: invalid wide char near `char(255)'"},
      {"a long name", "local f, m = loadstring('x =', '=' .. P) return m", path + ":1: unexpected symbol near `<eof>'"},
      // A chunk named by its text shows as much of it as ever.
      {"a long text's syntax error", "local f, m = loadstring('x = = " + text60 + "') return m",
       "[string \"x = = " + text60.substr(0, 57) + "...\"]:1: unexpected symbol near `='"},
      {"a long text's runtime error", "return err(loadstring(\"error('boom') --" + text60 + "\"))",
       "[string \"error('boom') --" + text60.substr(0, 27) + "...\"]:1: boom"},
  };
  Check(cases, std::size(cases));
}

}  // namespace
