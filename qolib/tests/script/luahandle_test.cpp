// Handles keep script values alive through collections and release them when deleted;
// queued handles are deleted by their script's next run.
#include <gtest/gtest.h>

#include "core/script/luaobjectwrapper.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/script/luathread.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

using Lines = std::vector<std::string>;

// Shared by every test in the file, since a plain C callback has no other place to count; SetUp
// sets it back to zero.
int gCollected = 0;

int CountCollection(lua_State*) {
  ++gCollected;
  return 0;
}

// A userdata whose collection is counted.
void PushTracked(lua_State* L) {
  // The block's content doesn't matter, only its finalizer. lua_settable pops the key and
  // function, and lua_setmetatable pops the metatable, so just the userdata is left on top for a
  // handle to take.
  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, CountCollection);
  lua_settable(L, -3);
  lua_setmetatable(L, -2);
}

// A handle that reports its deletion.
class TFlagHandle : public TLuaObjectWrapper {
 public:
  // The flag must outlive the handle, because the destructor writes through this pointer, perhaps
  // as late as the script's own destruction.
  TFlagHandle(lua_State* L, bool* deleted) : TLuaObjectWrapper(L), mDeleted(deleted) {}
  ~TFlagHandle() override { *mDeleted = true; }

 private:
  bool* mDeleted;
};

class LuaHandleTest : public TScriptTest {
 protected:
  void SetUp() override {
    TScriptTest::SetUp();
    gCollected = 0;
  }
  TScript mScript;
  // Declared after mScript because its initializer reads mScript, and members are initialized in
  // declaration order.
  lua_State* L = mScript.GetState();
};

TEST_F(LuaHandleTest, HandleKeepsItsValueThroughCollectionsUntilDeleted) {
  PushTracked(L);
  TLuaObjectWrapper* handle = new TLuaObjectWrapper(L);
  EXPECT_EQ(lua_gettop(L), 0) << "the constructor takes the value";
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 0);
  handle->Push();
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  // The pushed copy must leave the stack before the delete, or the stack would still keep the
  // value alive and the count would stay 0.
  lua_pop(L, 1);
  delete handle;
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 1);
}

TEST_F(LuaHandleTest, TwoHandlesOfOneValueAreIndependent) {
  PushTracked(L);
  // Each constructor takes one stack slot, so the same userdata is pushed twice to give both
  // handles a reference to it.
  lua_pushvalue(L, -1);
  TLuaObjectWrapper* first = new TLuaObjectWrapper(L);
  TLuaObjectWrapper* second = new TLuaObjectWrapper(L);
  delete first;
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 0);
  delete second;
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 1);
}

TEST_F(LuaHandleTest, DeletedTableHandleLetsTheTableBeCollected) {
  // With mode 'v' the table's entry doesn't keep the inner table alive, so gWeak[1] turns nil once
  // nothing else refers to it.
  mScript.DoLuaString("gWeak = setmetatable( {}, { __mode = 'v' } ) gWeak[1] = { 'kept' }");
  lua_getglobal(L, "gWeak");
  lua_rawgeti(L, -1, 1);
  TLuaTable* table = new TLuaTable(L);
  lua_pop(L, 1);
  CollectGarbage(L);
  mScript.DoLuaString("gAlive = gWeak[1] ~= nil");
  EXPECT_STREQ(table->GetString(1, "").CStr(), "kept");
  delete table;
  CollectGarbage(L);
  mScript.DoLuaString("gGone = gWeak[1] == nil");
  lua_getglobal(L, "gAlive");
  lua_getglobal(L, "gGone");
  EXPECT_TRUE(lua_toboolean(L, -2)) << "kept while the handle exists";
  EXPECT_TRUE(lua_toboolean(L, -1)) << "collected after the handle is deleted";
  lua_settop(L, 0);
}

TEST_F(LuaHandleTest, GetStringAndGetNReadTheValue) {
  // n is the expected GetN: 3 for three array items, 7 where the field n says so though the array
  // part is empty, and 0 for values that are not tables.
  struct Case {
    const char* expression;
    const char* text;
    i32 n;
  };
  const Case cases[] = {
      {"'words'", "words", 0},
      {"12", "12", 0},
      {"{ 1, 2, 3 }", "", 3},
      {"{ n = 7 }", "", 7},
      {"nil", "", 0},
  };
  for (const Case& c : cases) {
    mScript.DoLuaString(TStr("return ") + c.expression, 1);
    TLuaObjectWrapper handle(L);
    EXPECT_STREQ(handle.GetString().CStr(), c.text) << c.expression;
    EXPECT_EQ(handle.GetN(), c.n) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0) << c.expression;
  }
}

TEST_F(LuaHandleTest, DeleteLaterWaitsForTheScriptsNextRun) {
  bool deleted = false;
  lua_pushnumber(L, 1);
  (new TFlagHandle(L, &deleted))->DeleteLater();
  EXPECT_FALSE(deleted);
  mScript.DoLuaString("x = 1");
  EXPECT_TRUE(deleted);

  // Also when asked from inside the run: the handle outlives that run.
  static TLuaObjectWrapper* sQueued;
  deleted = false;
  lua_pushnumber(L, 2);
  sQueued = new TFlagHandle(L, &deleted);
  // A lambda converts to a C function only without captures, so it reaches the handle through the
  // static sQueued.
  lua_register(L, "Release", [](lua_State*) -> int {
    sQueued->DeleteLater();
    return 0;
  });
  // Release queues the handle after this run has begun, so the flag is still false here; the
  // RunFunction call below is the next run and deletes it.
  mScript.DoLuaString("Release()");
  EXPECT_FALSE(deleted);
  lua_getglobal(L, "tostring");
  lua_pushnumber(L, 1);
  EXPECT_EQ(mScript.RunFunction(1, 0), 0);
  EXPECT_TRUE(deleted);
}

TEST_F(LuaHandleTest, ResumeAndDestructionDeleteQueuedHandles) {
  bool byResume = false;
  // Both flags stand outside the block so that they are still valid when the script is destroyed
  // at its end.
  bool byDestructor = false;
  {
    TScript script;
    lua_State* S = script.GetState();
    script.DoLuaString("return function() coroutine.yield() end");
    lua_pushnumber(S, 1);
    (new TFlagHandle(S, &byResume))->DeleteLater();
    script.Resume(0);
    EXPECT_TRUE(byResume);
    // No run follows this second handle, so only the script's destructor is left to delete it.
    lua_pushnumber(S, 2);
    (new TFlagHandle(S, &byDestructor))->DeleteLater();
  }
  EXPECT_TRUE(byDestructor);
}

TEST_F(LuaHandleTest, CallProtectedRunsOnlyFunctionsAndReportsErrors) {
  mScript.DoLuaString("function Good() gCalled = 1 return 'result' end");
  mScript.DoLuaString("function Bad() error('bad') end");
  // Empties the log so that the comparison below sees only what the three calls write.
  ClearLog();
  lua_getglobal(L, "Good");
  TLuaFunction good(L);
  lua_getglobal(L, "Bad");
  TLuaFunction bad(L);
  lua_pushnumber(L, 3);
  TLuaFunction notAFunction(L);
  EXPECT_TRUE(good.CallProtected());
  EXPECT_EQ(mScript.GetNumber("gCalled"), 1);
  EXPECT_FALSE(bad.CallProtected());
  EXPECT_FALSE(notAFunction.CallProtected());
  // A single line is expected: Bad's error. The handle holding the number 3 returns false without
  // logging anything.
  EXPECT_EQ(LogLines(), Lines{"Lua error: [string \"function Bad() error('bad') end\"]:1: bad"});
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

TEST_F(LuaHandleTest, ThreadIsKeptUntilItsHandleIsDeleted) {
  TLuaThread* thread = new TLuaThread(L);
  lua_State* T = thread->GetThreadState();
  ASSERT_NE(T, L);
  EXPECT_EQ(lua_gettop(L), 0);
  PushTracked(T);  // lives on the thread's stack: reachable only through the thread
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 0);
  delete thread;
  // The userdata is counted only now, as it became unreachable together with the thread whose
  // stack held it.
  CollectGarbage(L);
  EXPECT_EQ(gCollected, 1);
}

TEST_F(LuaHandleTest, StackGuardRestoresTheTopAlsoWhenUnwound) {
  lua_pushnumber(L, 1);
  {
    TLuaStackGuard guard(L);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
  }
  EXPECT_EQ(lua_gettop(L), 1);
  try {
    TLuaStackGuard guard(L);
    lua_pushnumber(L, 2);
    // Unwinding destroys the guard before the handler is entered, so the top goes from 2 back to
    // 1, the number pushed before the guard.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pop(L, 1);
}

}  // namespace
