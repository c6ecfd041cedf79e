// Engine methods bound as native closures: argument conversions, results, the raw form,
// extra upvalues, free functions and methods reached through an adjusted object.
#include <gtest/gtest.h>

#include <climits>

#include "core/script/luabind.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

// Binds C++ methods and functions as Lua globals, runs script chunks that call them, and checks
// what arrived and what came back. Setters leave their converted argument in a field of the
// fixture's TBound, where a test reads it directly; results travel the other way, through script
// globals read with GetString or GetNumber. The fixture registers the common methods before each
// test, while the tests of extra upvalues, free functions and adjusted objects build their
// closures by hand on the Lua stack. The last test runs no script and calls the helpers on stack
// slots.
class TBound {
 public:
  void SetInt(i32 v) { mInt = v; }
  void SetUnsigned(u32 v) { mUnsigned = v; }
  void SetFloat(f32 v) { mFloat = v; }
  void SetBool(bool v) { mBool = v; }
  void SetText(TStr v) { mText = v; }
  void SetChars(const char* v) { mCharsWasNull = (v == nullptr); }
  i32 Add(i32 a, i32 b) { return a + b; }
  double Scale(double v) const { return v * mFactor; }
  bool IsPositive(double v) { return v > 0; }
  TStr Greet(const TStr& name) { return TStr("hi ") + name; }
  const char* Nothing() { return nullptr; }
  int Raw(lua_State* L) {
    // The top is read before anything is pushed, so it counts the script's arguments alone. The
    // returned 2 tells Lua how many values from the top of the stack are results.
    lua_pushnumber(L, lua_gettop(L));
    lua_pushstring(L, "raw");
    return 2;
  }
  // Reads the two values bound after the record.
  int Extras(lua_State* L) {
    // Upvalue 1 is the record holding object and method, so the extra values start at 2.
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, lua_upvalueindex(3));
    return 2;
  }

  i32 mInt = 0;
  u32 mUnsigned = 0;
  f32 mFloat = 0;
  bool mBool = false;
  TStr mText;
  bool mCharsWasNull = false;
  double mFactor = 10;
};

TStr gFreeText;
void FreeSetText(TStr text) { gFreeText = text; }
i32 FreeTwice(i32 v) { return v * 2; }

class LuaBindTest : public TScriptTest {
 protected:
  void SetUp() override {
    TScriptTest::SetUp();
    // The object is bound by address, so a chunk's call changes this very mBound.
    LuaRegisterMember(L, "SetInt", &mBound, &TBound::SetInt);
    LuaRegisterMember(L, "SetUnsigned", &mBound, &TBound::SetUnsigned);
    LuaRegisterMember(L, "SetFloat", &mBound, &TBound::SetFloat);
    LuaRegisterMember(L, "SetBool", &mBound, &TBound::SetBool);
    LuaRegisterMember(L, "SetText", &mBound, &TBound::SetText);
    LuaRegisterMember(L, "SetChars", &mBound, &TBound::SetChars);
    LuaRegisterMember(L, "Add", &mBound, &TBound::Add);
    LuaRegisterMember(L, "Scale", &mBound, &TBound::Scale);
    LuaRegisterMember(L, "IsPositive", &mBound, &TBound::IsPositive);
    LuaRegisterMember(L, "Greet", &mBound, &TBound::Greet);
    LuaRegisterMember(L, "Nothing", &mBound, &TBound::Nothing);
    LuaRegisterMember(L, "Raw", &mBound, &TBound::Raw);
  }
  TBound mBound;
  TScript mScript;
  // Initialised from mScript, so it must stay declared after it. mBound stands before both and is
  // therefore destroyed after mScript, keeping the bound address valid for the script's whole
  // life.
  lua_State* L = mScript.GetState();
};

TEST_F(LuaBindTest, IntegerArgumentsTruncateTowardZero) {
  struct Case {
    const char* argument;
    i32 expected;
  };
  const Case cases[] = {
      {"2.9", 2}, {"-2.9", -2}, {"'7'", 7}, {"nil", 0}, {"{}", 0}, {"1e12", INT_MIN}, {"0/0", INT_MIN},
  };
  for (const Case& c : cases) {
    // A value no case expects: without it, a call that never reached SetInt could pass on the
    // previous case's result, as "{}" would after "nil", both expecting 0.
    mBound.mInt = 99;
    mScript.DoLuaString(TStr("SetInt( ") + c.argument + " )");
    EXPECT_EQ(mBound.mInt, c.expected) << c.argument;
  }
  mScript.DoLuaString("SetUnsigned( 4294967295 )");
  EXPECT_EQ(mBound.mUnsigned, 4294967295u);
  // A negative number wraps modulo 2^32, so -1 gives the same 4294967295 as the largest value
  // passed directly.
  mScript.DoLuaString("SetUnsigned( -1 )");
  EXPECT_EQ(mBound.mUnsigned, 4294967295u);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(LuaBindTest, OtherArgumentConversions) {
  mScript.DoLuaString("SetFloat( 0.1 ) SetBool( 0 ) SetText( 12 )");
  EXPECT_EQ(mBound.mFloat, 0.1f);
  EXPECT_TRUE(mBound.mBool) << "0 is a true value in scripts";
  EXPECT_STREQ(mBound.mText.CStr(), "12");
  // The chunk before left true and "12" behind, so false and an empty text here prove that nil and
  // a table were passed on as values rather than the calls being dropped.
  mScript.DoLuaString("SetBool( nil ) SetText( {} ) SetChars( {} )");
  EXPECT_FALSE(mBound.mBool);
  EXPECT_TRUE(mBound.mText.IsEmpty());
  EXPECT_TRUE(mBound.mCharsWasNull);
  mScript.DoLuaString("SetChars( 'x' )");
  EXPECT_FALSE(mBound.mCharsWasNull);
}

TEST_F(LuaBindTest, ResultsArePushed) {
  // Add truncates 2.9 to 2 before adding 3, giving 5; Scale gives 1.5 * 10 = 15; a null char
  // pointer arrives as nil. The extra parentheses around SetInt turn its empty result list into
  // one nil, since type() raises an error when given no argument.
  mScript.DoLuaString("gSeen = tostring( Add( 2.9, 3 ) ) .. ' ' .. tostring( Scale( 1.5 ) ) .. ' ' .. "
                      "tostring( IsPositive( -1 ) ) .. ' ' .. Greet( 'you' ) .. ' ' .. tostring( Nothing() ) .. ' ' .. "
                      "type( ( SetInt( 1 ) ) )");
  EXPECT_STREQ(mScript.GetString("gSeen").CStr(), "5 15 false hi you nil nil");
}

TEST_F(LuaBindTest, RawFormPushesItsOwnResults) {
  mScript.DoLuaString("gCount, gWord = Raw( 'a', 'b', 'c' )");
  EXPECT_EQ(mScript.GetNumber("gCount"), 3);
  EXPECT_STREQ(mScript.GetString("gWord").CStr(), "raw");
}

TEST_F(LuaBindTest, ExtraUpvaluesFollowTheRecord) {
  // The key goes first because lua_settable wants it below the value. The closure takes the two
  // values above it as upvalues, leaving just key and closure, and the empty stack checked
  // afterwards confirms that.
  lua_pushstring(L, "Extras");
  lua_pushstring(L, "second");
  lua_pushnumber(L, 3);
  PushLuaMemberClosure(L, &mBound, &TBound::Extras, 2);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_gettop(L), 0);
  mScript.DoLuaString("gA, gB = Extras()");
  EXPECT_STREQ(mScript.GetString("gA").CStr(), "second");
  EXPECT_EQ(mScript.GetNumber("gB"), 3);
}

TEST_F(LuaBindTest, FreeFunctionsAndTheStrThunk) {
  lua_pushstring(L, "FreeSetText");
  PushLuaFunctionClosure(L, &FreeSetText);
  lua_settable(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "FreeTwice");
  PushLuaFunctionClosure(L, &FreeTwice);
  lua_settable(L, LUA_GLOBALSINDEX);
  // The TStr thunk over a hand-made record, as binding sites write it out.
  lua_pushstring(L, "StrThunk");
  // lua_newuserdata returns raw memory owned by Lua, so both fields are filled in before the
  // closure can run. The userdata then becomes upvalue 1, which lua_pushcclosure pops from the
  // stack.
  auto* record = static_cast<TLuaMemberClosure<TBound, void (TBound::*)(TStr)>*>(
      lua_newuserdata(L, sizeof(TLuaMemberClosure<TBound, void (TBound::*)(TStr)>)));
  record->object = &mBound;
  record->method = &TBound::SetText;
  lua_pushcclosure(L, LuaMemberThunkStr<TBound>, 1);
  lua_settable(L, LUA_GLOBALSINDEX);

  // 21.7 is truncated to 21 before the call, so gTwice is 42 and not 43.
  mScript.DoLuaString("FreeSetText( 'free' ) gTwice = FreeTwice( 21.7 ) StrThunk( 'via thunk' )");
  EXPECT_STREQ(gFreeText.CStr(), "free");
  EXPECT_EQ(mScript.GetNumber("gTwice"), 42);
  EXPECT_STREQ(mBound.mText.CStr(), "via thunk");
  // A global outlives the fixture, so the text is cleared for whatever runs next.
  gFreeText = TStr();
}

struct TFirstPart {
  i32 mFirst = 0;
  virtual ~TFirstPart() = default;
};
struct TSecondPart {
  i32 mSecond = 0;
  virtual ~TSecondPart() = default;
  void Set(i32 v) { mSecond = v; }
};
struct TBoth : TFirstPart, TSecondPart {};

TEST_F(LuaBindTest, AdjustedFormCallsOnTheOffsetObject) {
  TBoth both;
  // The distance from the whole object to its second base. TFirstPart has data and a virtual table
  // pointer, so it isn't zero; common 64-bit layouts give 16.
  const i32 adjust = static_cast<i32>(reinterpret_cast<char*>(static_cast<TSecondPart*>(&both)) -
                                      reinterpret_cast<char*>(&both));
  ASSERT_NE(adjust, 0);
  lua_pushstring(L, "SetSecond");
  // The address passed is that of the whole object, and the closure must add the offset itself.
  // Without it, Set would write into the first part, which the check that mFirst is still 0 would
  // catch.
  PushLuaMemberClosureAdj<TSecondPart>(L, &both, adjust, &TSecondPart::Set);
  lua_settable(L, LUA_GLOBALSINDEX);
  mScript.DoLuaString("SetSecond( 5 )");
  EXPECT_EQ(both.mSecond, 5);
  EXPECT_EQ(both.mFirst, 0);
}

TEST_F(LuaBindTest, SingleValueHelpers) {
  lua_pushnumber(L, 2.5);
  lua_pushnil(L);
  lua_pushstring(L, "text");
  int local = 0;
  lua_pushlightuserdata(L, &local);
  // Slots 1 to 4 hold the number, nil, the string and the pointer; 9 lies above the top and stands
  // for an argument the script left out.
  EXPECT_STREQ(LuaToStr(L, 1).CStr(), "2.5");
  EXPECT_TRUE(LuaToStr(L, 2).IsEmpty());
  EXPECT_TRUE(LuaToStr(L, 9).IsEmpty());
  EXPECT_EQ(ToUserdataOrNull(L, 4), &local);
  EXPECT_EQ(ToUserdataOrNull(L, 3), nullptr);
  EXPECT_EQ(ToUserdataOrNull(L, 2), nullptr);
  EXPECT_EQ(ToUserdataOrNull(L, 9), nullptr);
  // The returned 1 is the result count, so a bound function can return the helper's value straight
  // to Lua.
  EXPECT_EQ(PushStrResult(L, "pushed"), 1);
  EXPECT_STREQ(lua_tostring(L, -1), "pushed");
  EXPECT_EQ(PushBool(L, true), 1);
  EXPECT_EQ(lua_type(L, -1), LUA_TBOOLEAN);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
}

}  // namespace
