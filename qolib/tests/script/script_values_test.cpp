// The stack and global accessors of TScript and the globals every script defines.
#include <gtest/gtest.h>

#include <cmath>

#include "core/script/luatable.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

using Lines = std::vector<std::string>;

// Tests run Lua text in a TScript built anew for each test, then read the values back through the
// accessor under test and compare the result, often with the stack height or the log. mScript and
// L work on one Lua state, so raw lua_ calls and TScript calls share a stack, and a value one step
// leaves behind shifts what the next step pops.
class ScriptValuesTest : public TScriptTest {
 protected:
  // Runs "return <expression>" and leaves its one value on the stack.
  void PushValue(const char* expression) {
    mScript.DoLuaString(TStr("return ") + expression, 1);
  }
  TScript mScript;
  // Must stay below mScript: members are initialised in declaration order, and GetState needs a
  // constructed script.
  lua_State* L = mScript.GetState();
};

TEST_F(ScriptValuesTest, PopBoolByType) {
  struct Case {
    const char* expression;
    bool expected;
    const char* log;  // empty: nothing logged
  };
  // Unlike in Lua itself, 0 and strings count as false here. 0/0 is NaN, which is unequal to 0 and
  // so true, and -0.5 is true because it isn't cut to an integer first.
  const Case cases[] = {
      {"nil", false, ""},
      {"true", true, ""},
      {"false", false, ""},
      {"0", false, ""},
      {"-0.5", true, ""},
      {"0/0", true, ""},
      {"'yes'", false, "PopBool used on lua string yes"},
  };
  for (const Case& c : cases) {
    ClearLog();
    PushValue(c.expression);
    EXPECT_EQ(mScript.PopBool(), c.expected) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0) << c.expression;
    // An empty log text becomes an empty list, since Lines{""} would expect one blank line.
    EXPECT_EQ(LogLines(), c.log[0] ? Lines{c.log} : Lines{}) << c.expression;
  }
}

// A refused string is popped, but a refused table stays, so the caller has to drop it. Type 5 is
// LUA_TTABLE.
TEST_F(ScriptValuesTest, PopBoolOnATableLeavesIt) {
  PushValue("{}");
  EXPECT_FALSE(mScript.PopBool());
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(LogLines(), Lines{"PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"});
}

TEST_F(ScriptValuesTest, PopNumberAndPopString) {
  PushValue("'12.5'");
  EXPECT_EQ(mScript.PopNumber(), 12.5);
  PushValue("7");
  EXPECT_STREQ(mScript.PopString().CStr(), "7");
  PushValue("{}");
  EXPECT_TRUE(mScript.PopString().IsEmpty());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptValuesTest, PopColorReadsFourElements) {
  // A marker under the values: popping one too many would remove it.
  lua_pushstring(L, "below");
  // The missing fourth element reads as 0, not as 1.
  PushValue("{ 0.25, 0.5, 0.75 }");
  EXPECT_EQ(mScript.PopColor(), TColor(0.25f, 0.5f, 0.75f, 0.0f));
  PushValue("'not a table'");
  EXPECT_EQ(mScript.PopColor(), TColor(0, 0, 0, 0));
  ASSERT_EQ(lua_gettop(L), 1) << DescribeStack(L);
  EXPECT_STREQ(lua_tostring(L, 1), "below");
}

TEST_F(ScriptValuesTest, PopRectReadsTheTableOnTop) {
  // With two strings below, the table sits at index 3, so reading from a fixed index 1 would find
  // a string.
  lua_pushstring(L, "one");
  lua_pushstring(L, "two");
  // Fractions are cut toward zero: 1.9 gives 1, and -2.9 gives -2 where rounding down would give
  // -3.
  PushValue("{ 1.9, -2.9, 30, 40 }");
  EXPECT_EQ(mScript.PopRect(), TRect(1, -2, 30, 40));
  EXPECT_EQ(lua_gettop(L), 2) << DescribeStack(L);
}

TEST_F(ScriptValuesTest, GlobalsReadAndWritten) {
  mScript.SetNumber("gNumber", 2.5);
  mScript.SetString("gText", "hello");
  int local = 0;
  mScript.SetPointer("gPointer", &local);
  mScript.DoLuaString("gList = { 'a', 'b' } gSum = gNumber * 2 gCopy = gText .. '!' gKind = type( gPointer )");
  EXPECT_EQ(mScript.GetNumber("gSum"), 5);
  EXPECT_STREQ(mScript.GetString("gCopy").CStr(), "hello!");
  EXPECT_STREQ(mScript.GetString("gKind").CStr(), "userdata");
  EXPECT_EQ(mScript.GetNumber("gMissing"), 0);
  EXPECT_TRUE(mScript.GetString("gMissing").IsEmpty());
  // Indexes count from 1, so 2 is 'b' and 3 is past the end.
  EXPECT_STREQ(mScript.GetTableString("gList", 2).CStr(), "b");
  EXPECT_TRUE(mScript.GetTableString("gList", 3).IsEmpty());
  EXPECT_TRUE(mScript.GetTableString("gText", 1).IsEmpty());
  TLuaTable* list = mScript.GetTable("gList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetN(), 2);
  // GetTable hands over an object that the caller deletes; for a global that isn't a table it
  // returns null.
  delete list;
  EXPECT_EQ(mScript.GetTable("gText"), nullptr);
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

TEST_F(ScriptValuesTest, ToParamsSpreadsTheElements) {
  struct Case {
    const char* table;
    const char* expected;
  };
  // A nil between elements keeps its place in the count, while an explicit n overrides it: n = 1
  // drops 'b'.
  const Case cases[] = {
      {"{ 10, 20, 30 }", "3: 10 20 30"},
      {"{}", "0:"},
      {"{ 1, nil, 3 }", "3: 1 nil 3"},
      {"{ 'a', 'b', n = 1 }", "1: a"},
  };
  for (const Case& c : cases) {
    mScript.DoLuaString(TStr("local function show( ... ) local s = arg.n .. ':' "
                             "for i = 1, arg.n do s = s .. ' ' .. tostring( arg[i] ) end return s end "
                             "gShown = show( toparams( ") + c.table + " ) )");
    EXPECT_STREQ(mScript.GetString("gShown").CStr(), c.expected) << c.table;
  }
  // Without an argument toparams yields nothing usable and raises no error, so the "or" picks
  // 'none'.
  mScript.DoLuaString("gNone = toparams() or 'none'");
  EXPECT_STREQ(mScript.GetString("gNone").CStr(), "none");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptValuesTest, DumpTableHelpersFormatNestedTables) {
  // The second argument is the indent in spaces, and nesting adds two. At 12 even an empty table
  // prints as dots.
  mScript.DoLuaString("gFlat = _Internal_DumpTable( { a = 1 }, 2 ) "
                      "gNested = _Internal_DumpTable( { t = { x = true } }, 0 ) "
                      "gDeep = _Internal_DumpTable( {}, 12 ) "
                      "DumpTable( { 1 } )");
  EXPECT_STREQ(mScript.GetString("gFlat").CStr(), "  a -> 1\n");
  EXPECT_STREQ(mScript.GetString("gNested").CStr(), "t -> {\n  x -> true\n}\n");
  EXPECT_STREQ(mScript.GetString("gDeep").CStr(), "            ...\n");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptValuesTest, ScriptGlobalsAreDefined) {
  mScript.DoLuaString("gTypes = type( _ALERT ) .. type( DebugOut ) .. type( toparams ) .. type( _SCRIPT ) "
                      ".. type( string.rep ) .. type( table.insert ) .. type( coroutine.yield ) "
                      "DebugOut( 'nowhere' )");
  EXPECT_STREQ(mScript.GetString("gTypes").CStr(), "functionfunctionfunctionuserdatafunctionfunctionfunction");
  // _SCRIPT holds the address of the TScript itself, which lets native code get from a Lua state
  // back to its object.
  lua_getglobal(L, "_SCRIPT");
  EXPECT_EQ(lua_touserdata(L, -1), &mScript);
  lua_pop(L, 1);
  mScript.DoLuaString("_ALERT( 'direct' )");
  // The single line also shows that the earlier DebugOut call logged nothing.
  EXPECT_EQ(LogLines(), Lines{"Lua error: direct"});
}

}  // namespace
