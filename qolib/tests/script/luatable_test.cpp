// Typed access to a script table through its handle: defaults for missing fields, the
// API's conversions for mismatched ones, setters, and traversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/script/luatable.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

// Reads, writes and walks Lua tables through TLuaTable handles on a live script state. SetUp runs
// a script that builds gT with text, number, false, table and function values under named, whole
// and fractional keys, and the tests go through mTable or through handles to tables of their own.
// A handle's constructor takes the value from the top of the Lua stack, so a lua_gettop of 0
// afterwards shows that the calls left nothing behind. Handles returned by GetTable, GetFunction
// and Next as a value are deleted by the test that asked for them.
class LuaTableTest : public TScriptTest {
 protected:
  void SetUp() override {
    TScriptTest::SetUp();
    mScript.DoLuaString(
        "gT = { name = 'box', size = 3, flag = false, on = true, list = { 1, 2 }, [1] = 'first', [0] = 'zero', "
        "[2.5] = 'half', fn = function() end, color = { 1, 0.5 } }");
    lua_getglobal(L, "gT");
    mTable = new TLuaTable(L);
  }
  void TearDown() override {
    // The handle goes while mScript still holds its Lua state: fixture members are destroyed only
    // after TearDown has returned.
    delete mTable;
    TScriptTest::TearDown();
  }
  TScript mScript;
  // Must stay declared after mScript, because members are initialised in declaration order.
  lua_State* L = mScript.GetState();
  TLuaTable* mTable = nullptr;
};

TEST_F(LuaTableTest, GetStringNumberAndBoolWithDefaults) {
  struct Case {
    TLuaKey key;
    const char* label;
    const char* text;
    double number;
    bool truth;
  };
  // Defaults used below: "dflt", -1 and true.
  const Case cases[] = {
      {"name", "name", "box", 0, true},
      {"size", "size", "3", 3, true},
      {"flag", "flag", "", 0, false},
      {"on", "on", "", 0, true},
      {"list", "list", "", 0, true},
      {"missing", "missing", "dflt", -1, true},
      {TStr("name"), "TStr name", "box", 0, true},
      {1, "1", "first", 0, true},
      {0, "0", "zero", 0, true},
      {2.5, "2.5", "half", 0, true},
      {7, "7", "dflt", -1, true},
      {std::nan(""), "NaN", "dflt", -1, true},
      {static_cast<const char*>(nullptr), "null name", "dflt", -1, true},
  };
  // A field that is present but of another type is converted and does not give the default: 'box'
  // reads as the number 0 and the list as an empty text. Only absent keys give "dflt" and -1, and
  // a NaN key or a null name counts as absent.
  for (const Case& c : cases) {
    EXPECT_STREQ(mTable->GetString(c.key, "dflt").CStr(), c.text) << c.label;
    EXPECT_EQ(mTable->GetNumber(c.key, -1), c.number) << c.label;
    // With a default of true only the flag row can tell a stored value from the default, hence the
    // separate check with false below.
    EXPECT_EQ(mTable->GetBool(c.key, true), c.truth) << c.label;
    EXPECT_EQ(lua_gettop(L), 0) << c.label;
  }
  EXPECT_FALSE(mTable->GetBool("missing", false));
}

TEST_F(LuaTableTest, GetFunctionAndGetTableCheckTheType) {
  TLuaFunction* fn = mTable->GetFunction("fn");
  ASSERT_NE(fn, nullptr);
  EXPECT_TRUE(fn->IsFunction());
  delete fn;
  // A value of the wrong type and a missing field both give null, so a caller cannot tell them
  // apart.
  EXPECT_EQ(mTable->GetFunction("list"), nullptr);
  EXPECT_EQ(mTable->GetFunction("missing"), nullptr);
  TLuaTable* list = mTable->GetTable("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetN(), 2);
  EXPECT_EQ(list->GetNumber(2, 0), 2);
  delete list;
  EXPECT_EQ(mTable->GetTable("fn"), nullptr);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTableTest, GetColorFillsMissingChannelsFromTheDefault) {
  const TColor fallback(0, 0, 0, 1);
  // The table holds two channels, 1 and 0.5; the third and fourth come from the fallback as 0 and
  // 1.
  EXPECT_EQ(mTable->GetColor("color", fallback), TColor(1, 0.5f, 0, 1));
  EXPECT_EQ(mTable->GetColor("name", fallback), fallback);
  EXPECT_EQ(mTable->GetColor("missing", &fallback), fallback);
  // With a null default pointer a missing colour is all zeros, alpha included.
  EXPECT_EQ(mTable->GetColor("missing", nullptr), TColor(0, 0, 0, 0));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTableTest, PushValueLeavesOnlyPresentValues) {
  EXPECT_TRUE(mTable->PushValue("name"));
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "box");
  // A failed push leaves nothing, not even a nil, so a caller pops only after true.
  EXPECT_FALSE(mTable->PushValue("missing"));
  EXPECT_FALSE(mTable->PushValue(42));
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pop(L, 1);
}

TEST_F(LuaTableTest, GettersHonourMetamethods) {
  mScript.DoLuaString("gProxy = setmetatable( {}, { __index = function( t, k ) return k .. '!' end } )");
  TLuaTable* proxy = mScript.GetTable("gProxy");
  ASSERT_NE(proxy, nullptr);
  // The table itself is empty, so a raw read would give the default ""; the key coming back with
  // '!' shows that __index ran.
  EXPECT_STREQ(proxy->GetString("anything", "").CStr(), "anything!");
  delete proxy;
}

TEST_F(LuaTableTest, FailingMetamethodsAreLoggedInsteadOfEndingTheProcess) {
  mScript.DoLuaString(
      "gBad = setmetatable( {}, { __index = function() error( 'no read' ) end, "
      "__newindex = function() error( 'no write' ) end } )");
  TLuaTable* bad = mScript.GetTable("gBad");
  ASSERT_NE(bad, nullptr);
  ClearLog();
  EXPECT_STREQ(bad->GetString("x", "fallback").CStr(), "fallback");
  EXPECT_EQ(bad->GetNumber(3, 7.0), 7.0);
  bad->SetNumber("y", 1.0);
  EXPECT_EQ(lua_gettop(L), 0);
  const std::vector<std::string> log = LogLines();
  // One line per failed access, in call order: the two reads, then the write. The assertion also
  // guards the indexing below.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("no read"), std::string::npos) << log[0];
  EXPECT_NE(log[2].find("no write"), std::string::npos) << log[2];
  delete bad;
}

TEST_F(LuaTableTest, SettersWriteWhatGettersRead) {
  mTable->SetString(5, "five");
  mTable->SetString("label", "text");
  mTable->SetNumber("count", 12.5);
  mTable->SetBool("ready", true);
  mTable->SetBool(6, false);
  lua_getglobal(L, "print");
  TLuaFunction print(L);
  mTable->SetValue("callback", print);
  // Clearing stores nil, which the script sees as an absent field. That differs from the false
  // stored at 6, which stays present.
  mTable->Clear("name");
  mTable->Clear(1);
  EXPECT_EQ(lua_gettop(L), 0);
  mScript.DoLuaString("gSeen = gT[5] .. gT.label .. gT.count .. tostring( gT.ready ) .. tostring( gT[6] ) "
                      ".. tostring( gT.callback == print ) .. tostring( gT.name ) .. tostring( gT[1] )");
  EXPECT_STREQ(mScript.GetString("gSeen").CStr(), "fivetext12.5truefalsetruenilnil");
}

TEST_F(LuaTableTest, NextVisitsEveryPairOnceAndClearsTheKey) {
  mScript.DoLuaString("gSmall = { a = 1, b = 'two', 'first' }");
  TLuaTable* small = mScript.GetTable("gSmall");
  ASSERT_NE(small, nullptr);
  std::vector<std::string> seen;
  // A null key asks Next for the first pair; each call then moves the key on, so the loop deletes
  // only the values.
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = small->Next(key)) {
    ASSERT_NE(key, nullptr);
    seen.push_back(std::string(key->GetString().CStr()) + "=" + value->GetString().CStr());
    delete value;
    // Three pairs are expected, so reaching ten means that the walk repeats itself.
    ASSERT_LT(seen.size(), 10u) << "the traversal does not end";
  }
  EXPECT_EQ(key, nullptr) << "the key handle is cleared at the end";
  // Lua promises no traversal order, so the pairs are sorted before they are compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"1=first", "a=1", "b=two"}));
  EXPECT_EQ(lua_gettop(L), 0);
  delete small;
}

TEST_F(LuaTableTest, HandleOnANonTableGivesDefaults) {
  lua_pushnumber(L, 5);
  TLuaTable notATable(L);
  EXPECT_EQ(notATable.GetNumber("x", 9), 9);
  EXPECT_STREQ(notATable.GetString(1, "d").CStr(), "d");
  EXPECT_EQ(notATable.GetTable("x"), nullptr);
  EXPECT_FALSE(notATable.PushValue("x"));
  // Writing through a handle on a number does nothing: the value still reads as "5" below.
  notATable.SetNumber("x", 1);
  notATable.Clear(1);
  TLuaObjectWrapper* key = nullptr;
  EXPECT_EQ(notATable.Next(key), nullptr);
  EXPECT_EQ(key, nullptr);
  EXPECT_STREQ(notATable.GetString().CStr(), "5");
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
