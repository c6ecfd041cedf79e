// Scripts as tasks: a function returned by a run starts as the state's coroutine and is
// resumed once per pass of the task list; calls made while it waits go through a closure.
#include <gtest/gtest.h>

#include "core/base/task.h"
#include "core/script/luaobjectwrapper.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

using Lines = std::vector<std::string>;

// Follows a script's coroutine from its start through waiting to its end or failure. DoLuaString
// or RunScript runs the returned function up to its first yield; after that a TTaskList pass,
// Animate or Resume carries it on to the next one. IsSuspended holds while it waits at a yield,
// and IsStopped once it has ended or failed. Calls made through RunFunction in the meantime are
// wrapped in a closure, which runs at once unless ResumeWithClosure takes it for later. The tests
// compare global variables, log lines and the stack height to see which part ran.
class ScriptCoroutineTest : public TScriptTest {};

// gStep tells how far the function got: 1 after the start, 2 after one resume, 3 after the second,
// which also ends it.
const char* const kThreeSteps =
    "return function()\n"
    "  gStep = 1; coroutine.yield()\n"
    "  gStep = 2; coroutine.yield()\n"
    "  gStep = 3\n"
    "end\n";

TEST_F(ScriptCoroutineTest, ReturnedFunctionRunsOnePassAtATimeToItsEnd) {
  TTaskList tasks;
  TScript* script = new TScript;  // the list owns it
  tasks.Add(script);
  lua_State* L = script->GetState();
  EXPECT_TRUE(script->IsStopped());
  script->DoLuaString(kThreeSteps);
  // No pass has run yet: DoLuaString itself ran the function up to its first yield.
  EXPECT_EQ(script->GetNumber("gStep"), 1);
  EXPECT_TRUE(script->IsSuspended());
  EXPECT_FALSE(script->IsStopped());
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
  tasks.Run(0);
  EXPECT_EQ(script->GetNumber("gStep"), 2);
  EXPECT_TRUE(script->IsSuspended());
  tasks.Run(0);
  EXPECT_EQ(script->GetNumber("gStep"), 3);
  EXPECT_FALSE(script->IsSuspended());
  EXPECT_TRUE(script->IsStopped());
  // The task stays listed but is no longer due.
  tasks.Run(0);
  EXPECT_TRUE(tasks.Contains(script));
  EXPECT_EQ(script->GetNumber("gStep"), 3);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptCoroutineTest, TaskPassNestedInsideTheScriptLeavesItRunning) {
  TTaskList tasks;
  TScript* script = new TScript;
  tasks.Add(script);
  // Only a lambda without captures converts to a lua_CFunction, so the list reaches it through a
  // static pointer.
  static TTaskList* sTasks;
  sTasks = &tasks;
  lua_register(script->GetState(), "PollEvents", [](lua_State*) -> int {
    // This pass meets the script while it is in the middle of its own resume. It must neither
    // resume it again nor mark it as stopped, or the outer pass could not reach the second yield.
    sTasks->Run(0);
    return 0;
  });
  script->DoLuaString("return function() coroutine.yield() PollEvents() gStep = 2 coroutine.yield() gStep = 3 end");
  tasks.Run(0);
  EXPECT_EQ(script->GetNumber("gStep"), 2);
  EXPECT_TRUE(script->IsSuspended());
  EXPECT_FALSE(script->IsStopped());
  tasks.Run(0);
  EXPECT_EQ(script->GetNumber("gStep"), 3);
  EXPECT_TRUE(script->IsStopped());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptCoroutineTest, RunScriptStartsAReturnedFunctionAsTheCoroutine) {
  WriteScript("co.lua", "return function() gStep = 1 coroutine.yield() gStep = 2 end\n");
  MountScripts();
  TScript script;
  EXPECT_TRUE(script.RunScript("t/co.lua"));
  EXPECT_EQ(script.GetNumber("gStep"), 1);
  EXPECT_TRUE(script.IsSuspended());
  // Without a task list Animate is called directly. It returns true even though the coroutine ends
  // during this call.
  EXPECT_TRUE(script.Animate());
  EXPECT_EQ(script.GetNumber("gStep"), 2);
  EXPECT_TRUE(script.IsStopped());
}

TEST_F(ScriptCoroutineTest, FailingCoroutineIsLoggedAndStopped) {
  TTaskList tasks;
  TScript* script = new TScript;
  tasks.Add(script);
  script->DoLuaString("return function() coroutine.yield() error( 'late' ) end");
  ASSERT_TRUE(script->IsSuspended());
  tasks.Run(0);
  EXPECT_TRUE(script->IsStopped());
  EXPECT_FALSE(script->IsSuspended());
  // Lua shortens a long source text in the chunk name, hence the dots before the closing quote.
  EXPECT_EQ(LogLines(), Lines{"lua_resume ERROR: [string \"return function() coroutine.yield() error( ...\"]:1: late"});
}

TEST_F(ScriptCoroutineTest, FailureWithANonStringValueNamesItsType) {
  TScript script;
  script.DoLuaString("return function() coroutine.yield() error( {} ) end");
  EXPECT_NE(script.Resume(0), 0);
  EXPECT_EQ(LogLines(), Lines{"lua_resume ERROR: (error object is a table value)"});
  // Resume has also taken the error value off the stack, though it was a table and not a text.
  EXPECT_EQ(lua_gettop(script.GetState()), 0) << DescribeStack(script.GetState());
}

TEST_F(ScriptCoroutineTest, CoroutineFailingAtOnceIsLogged) {
  TScript script;
  lua_State* L = script.GetState();
  // A value already on the stack must survive the failure; the final height of 1 is this text.
  lua_pushstring(L, "below");
  script.DoLuaString("return function() error( 'early' ) end");
  // A failure during the first run, inside DoLuaString, is logged as "lua_resume error"; one in a
  // later resume has "ERROR" in capitals.
  EXPECT_EQ(LogLines(), Lines{"lua_resume error: [string \"return function() error( 'early' ) end\"]:1: early"});
  EXPECT_FALSE(script.IsSuspended());
  EXPECT_EQ(lua_gettop(L), 1) << DescribeStack(L);
}

TEST_F(ScriptCoroutineTest, ResumePassesValuesToTheWaitingScript) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("return function() gGot = coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  // Resume takes the given number of values from the stack, and they become the results of the
  // yield that the script waits in.
  lua_pushstring(L, "message");
  EXPECT_EQ(script.Resume(1), 0);
  EXPECT_STREQ(script.GetString("gGot").CStr(), "message");
  EXPECT_FALSE(script.IsSuspended());
  // Resuming a finished script fails, is logged and pops the message.
  ClearLog();
  EXPECT_NE(script.Resume(0), 0);
  EXPECT_EQ(LogLines(), Lines{"lua_resume ERROR: cannot resume dead coroutine"});
}

TEST_F(ScriptCoroutineTest, CallsWhileSuspendedRunAndKeepTheStack) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function Add( a, b ) gCalls = ( gCalls or 0 ) + 1; return a + b end");
  script.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  // Heights are compared with the one found while the coroutine waits, so the test does not depend
  // on what that is.
  const int top = lua_gettop(L);
  lua_getglobal(L, "Add");
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 40);
  // The function and its two arguments are replaced by one result, 2 + 40 = 42, which PopNumber
  // then removes.
  ASSERT_EQ(script.RunFunction(2, 1), 0);
  ASSERT_EQ(lua_gettop(L), top + 1) << DescribeStack(L);
  EXPECT_EQ(script.PopNumber(), 42);
  script.DoLuaString("gText = 'still runs'");
  EXPECT_STREQ(script.GetString("gText").CStr(), "still runs");
  // The count of 1 shows that the wrapped call ran exactly once.
  EXPECT_EQ(script.GetNumber("gCalls"), 1);
  EXPECT_EQ(lua_gettop(L), top) << DescribeStack(L);
  EXPECT_TRUE(script.IsSuspended());
}

TEST_F(ScriptCoroutineTest, FailedClosureBuildIsReportedLikeAFailedCall) {
  TScript script;
  lua_State* L = script.GetState();
  // RunFunction calls the global GetClosure to wrap a call while the script waits, so replacing it
  // makes the wrapping itself fail.
  script.DoLuaString("function GetClosure() error('no') end");
  script.DoLuaString("function Work() gWorked = true end");
  script.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  ClearLog();
  const int top = lua_gettop(L);
  lua_getglobal(L, "Work");
  lua_pushnumber(L, 1);
  EXPECT_EQ(script.RunFunction(1, 1), LUA_ERRRUN);
  // The function and its argument are gone and one error value stands in their place, as after a
  // call that failed.
  EXPECT_EQ(lua_gettop(L), top + 1) << "one error value: " << DescribeStack(L);
  EXPECT_FALSE(script.GetString("gWorked").CStr()[0]);
  EXPECT_EQ(LogLines(), (Lines{"Lua error: [string \"function GetClosure() error('no') end\"]:1: no",
                               "TScript::RunFunction: building the closure failed (1)"}));
}

// A script that keeps the closure for its waiting coroutine, as a window script does.
class TKeepingScript : public TScript {
 public:
  // The closure is on top of the stack here and the handle's constructor takes it. Returning true
  // tells the caller that the closure was kept, so it is not called now.
  bool ResumeWithClosure() override {
    mClosure = new TLuaFunction(GetState());
    return true;
  }
  // The handle is released before TScript's own destructor runs, since a derived destructor comes
  // first.
  ~TKeepingScript() override { delete mClosure; }
  TLuaFunction* mClosure = nullptr;
};

TEST_F(ScriptCoroutineTest, ClosureTakenByTheScriptCallsTheFunctionLater) {
  TKeepingScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function Store( a, b, c ) gArgs = a .. b .. c; return 'stored' end");
  script.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  const int top = lua_gettop(L);
  lua_getglobal(L, "Store");
  lua_pushstring(L, "x");
  lua_pushnumber(L, 2);
  lua_pushstring(L, "z");
  // Success here means only that the closure was built and handed over; Store has not run, so
  // gArgs is still empty below.
  ASSERT_EQ(script.RunFunction(3, 1), 0);
  ASSERT_EQ(lua_gettop(L), top + 1) << "a nil for the one result: " << DescribeStack(L);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  EXPECT_TRUE(script.GetString("gArgs").IsEmpty());
  ASSERT_NE(script.mClosure, nullptr);
  // The closure carries the function together with its arguments, so the call needs none: "x", 2
  // and "z" join to "x2z". The returned 'stored' is not left on the stack.
  EXPECT_TRUE(script.mClosure->CallProtected());
  EXPECT_STREQ(script.GetString("gArgs").CStr(), "x2z");
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptCoroutineTest, NewThreadRunsOnACoroutineSharingTheGlobals) {
  TScript parent;
  // The caller owns the returned script. It has a Lua state of its own, but both see the same
  // globals.
  TScript* child = parent.NewThread();
  ASSERT_NE(child->GetState(), parent.GetState());
  child->DoLuaString("gShared = 'set by child'");
  EXPECT_STREQ(parent.GetString("gShared").CStr(), "set by child");
  // The child's coroutine waits on its own; the parent stays free.
  child->DoLuaString("return function() gThreadStep = 1; coroutine.yield(); gThreadStep = 2 end");
  EXPECT_TRUE(child->IsSuspended());
  EXPECT_FALSE(parent.IsSuspended());
  parent.DoLuaString("gParentRan = 1");
  EXPECT_EQ(parent.GetNumber("gParentRan"), 1);
  EXPECT_TRUE(child->Animate());
  // Read through the parent, this shows that the child's resumed part wrote to the shared globals.
  EXPECT_EQ(parent.GetNumber("gThreadStep"), 2);
  EXPECT_TRUE(child->IsStopped());
  // _SCRIPT still names the parent.
  lua_getglobal(child->GetState(), "_SCRIPT");
  EXPECT_EQ(lua_touserdata(child->GetState(), -1), &parent);
  lua_pop(child->GetState(), 1);
  // The child is deleted before its parent, and the parent's state must still run scripts
  // afterwards.
  delete child;
  parent.DoLuaString("gAfter = 1");
  EXPECT_EQ(parent.GetNumber("gAfter"), 1);
}

}  // namespace
