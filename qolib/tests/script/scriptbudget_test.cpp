// Time limits on script runs: code that does not end is stopped with an error at its
// line, wherever it loops (functions, coroutines, metamethods, callbacks of the
// libraries) and however it tries to catch the error; code that ends runs exactly as
// without a limit, and nothing of the limit stays on the state afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/script/scriptbudget.h"
#include "core/script/script.h"
#include "scripttestutil.h"

namespace {

class ScriptBudgetTest : public TScriptTest {
 protected:
  // The log lines that carry the stop's error.
  std::vector<std::string> StopLines() {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines())
      if (line.find(TScriptBudget::kMessage) != std::string::npos) lines.push_back(line);
    return lines;
  }
};

constexpr u32 kShortMs = 30;
constexpr u32 kAmpleMs = 60000;

TEST_F(ScriptBudgetTest, CodeThatNeverEndsIsStoppedAndTheStateStaysUsable) {
  const char* const kLoops[] = {
      "while true do end",
      "function Update( s ) while true do end end Update( 0.012 )",
      "local function f() return f() end f()",
      "repeat local x = 1 until false",
      // the error is caught, and caught again, and again
      "while true do pcall( function() while true do end end ) end",
      "while true do local ok = pcall( error, 'x' ) end",
      "while true do xpcall( function() while true do end end, function( e ) while true do end end ) end",
      // coroutines run on threads of their own
      "local co = coroutine.create( function() while true do end end ) coroutine.resume( co ) x = 1",
      "coroutine.wrap( function() while true do end end )()",
      "local co = coroutine.wrap( function() while true do coroutine.yield() end end ) while true do co() end",
      "while true do pcall( coroutine.resume, coroutine.create( function() while true do end end ) ) end",
      "local outer = coroutine.create( function() local inner = coroutine.create( function() while true do end end ) "
      "coroutine.resume( inner ) local n = 0 while n < 10 do n = n + 1 end end ) coroutine.resume( outer ) x = 1",
      // Lua code called back from native code
      "local t = setmetatable( {}, { __index = function( t, k ) while true do end end } ) local v = t.x",
      "string.gsub( 'abc', '.', function( c ) while true do end end )",
      "table.foreach( { 1, 2 }, function() while true do end end )",
      // a function handed back from the chunk starts as the state's coroutine
      "return function() while true do end end",
      // a pattern that backtracks for ages inside one native call, caught or not
      "local s = string.rep( '*', 80 ) .. 'a' x = string.find( s, string.rep( '**', 30 ) .. 'b' )",
      "while true do pcall( string.gsub, string.rep( 'ab', 60 ), string.rep( '.-', 40 ) .. 'x', '' ) end",
      "for w in string.gfind( string.rep( '*', 80 ), string.rep( '**', 30 ) .. '$a' ) do x = 1 end",
  };
  for (const char* code : kLoops) {
    ClearLog();
    TScript script;
    lua_State* L = script.GetState();
    bool exceeded = false;
    std::string message;
    {
      TScriptBudget budget(L, kShortMs);
      script.DoLuaString(code);
      exceeded = budget.IsExceeded();
      message = budget.GetMessage();
    }
    EXPECT_TRUE(exceeded) << code;
    EXPECT_NE(message.find(":1: script ran too long"), std::string::npos) << code << "\n" << message;
    EXPECT_FALSE(StopLines().empty()) << code;
    EXPECT_EQ(lua_gethook(L), nullptr) << code;
    EXPECT_EQ(script.GetNumber("x"), 0) << code << ": the chunk went on after its coroutine was stopped";
    script.DoLuaString("after = 6 * 7 for i = 1, 100000 do after = after + 0 end");
    EXPECT_EQ(script.GetNumber("after"), 42) << code;
    EXPECT_EQ(lua_gettop(L), 0) << code << " " << DescribeStack(L);
  }
}

TEST_F(ScriptBudgetTest, TheStopNamesTheChunkAndLineThatRan) {
  TScript script;
  lua_State* L = script.GetState();
  const char* const kCode = "local n = 0\nfunction Spin()\n  while true do n = n + 1 end\nend\nSpin()";
  TScriptBudget budget(L, kShortMs);
  script.DoLuaString(kCode);
  EXPECT_EQ(budget.GetMessage(), "[string \"local n = 0...\"]:3: script ran too long");
  EXPECT_EQ(StopLines(), std::vector<std::string>{"Lua error: " + budget.GetMessage()});
}

// The host may word the stop's error with a place of its own: the budget's message
// follows only for the stop's own text, and a state without a limit is left alone.
TEST_F(ScriptBudgetTest, TheHostsWordingOfTheStopBecomesItsMessage) {
  const std::string kStop = "[string \"while true do end\"]:1: script ran too long";
  const std::string kPlaced = "/effects/a.lua:3: " + kStop;
  struct Case {
    const char* name;
    std::string raised;
    std::string message;  // the budget's afterwards
  };
  const Case kCases[] = {
      {"the stop's own text", kStop, kPlaced},
      {"another error's text", "x.lua:1: boom", kStop},
      {"the stop's text cut short", kStop.substr(0, kStop.size() - 1), kStop},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TScript script;
    lua_State* L = script.GetState();
    TScriptBudget budget(L, kShortMs);
    script.DoLuaString("while true do end");
    ASSERT_EQ(budget.GetMessage(), kStop);
    TScriptBudget::RestateStop(L, c.raised, kPlaced);
    EXPECT_EQ(budget.GetMessage(), c.message);
    EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
  }
  TScript unlimited;
  TScriptBudget::RestateStop(unlimited.GetState(), kStop, kPlaced);
  EXPECT_EQ(lua_gettop(unlimited.GetState()), 0);
}

TEST_F(ScriptBudgetTest, CodeThatEndsGivesTheSameResultsUnderABudget) {
  const char* const kScripts[] = {
      "result = 0 for i = 1, 300000 do result = result + i / 7 end",
      "local t = {} for i = 1, 5000 do t[i] = tostring( i ) end result = table.concat( t, ',' )",
      "local co = coroutine.wrap( function() for i = 1, 2000 do coroutine.yield( i ) end end ) "
      "result = 0 for i = 1, 2000 do result = result + co() end",
      "local ok, e = pcall( error, 'kept' ) result = tostring( ok ) .. e",
      "result = string.gsub( string.rep( 'ab', 3000 ), 'b', function( c ) return 'c' end )",
      "result = string.gsub( string.rep( 'ab', 3000 ), '(a)(b)', '%2%1' ) .. string.find( string.rep( 'x', 9000 ) .. 'y', 'x*y' )",
  };
  for (const char* code : kScripts) {
    TScript plain, limited;
    plain.DoLuaString(code);
    bool exceeded = true;
    {
      TScriptBudget budget(limited.GetState(), kAmpleMs);
      limited.DoLuaString(code);
      exceeded = budget.IsExceeded();
    }
    EXPECT_FALSE(exceeded) << code;
    EXPECT_STREQ(limited.GetString("result").CStr(), plain.GetString("result").CStr()) << code;
    EXPECT_FALSE(plain.GetString("result").IsEmpty()) << code;
  }
  EXPECT_TRUE(StopLines().empty());
}

TEST_F(ScriptBudgetTest, AStateWithoutABudgetHasNoHook) {
  TScript script;
  lua_State* L = script.GetState();
  EXPECT_EQ(lua_gethook(L), nullptr);
  {
    TScriptBudget budget(L, kAmpleMs);
    EXPECT_NE(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
  }
  EXPECT_EQ(lua_gethook(L), nullptr);
  EXPECT_EQ(lua_gethookmask(L), 0);
}

TEST_F(ScriptBudgetTest, AnInnerBudgetStopsItsRunAndGivesTheStateBackToTheOuterOne) {
  TScript script;
  lua_State* L = script.GetState();
  TScriptBudget outer(L, kAmpleMs);
  const lua_Hook outerHook = lua_gethook(L);
  const int outerCount = lua_gethookcount(L);
  {
    TScriptBudget inner(L, kShortMs);
    script.DoLuaString("while true do end");
    EXPECT_TRUE(inner.IsExceeded());
  }
  EXPECT_EQ(lua_gethook(L), outerHook);
  EXPECT_EQ(lua_gethookcount(L), outerCount);
  script.DoLuaString("result = 0 for i = 1, 100000 do result = result + 1 end");
  EXPECT_EQ(script.GetNumber("result"), 100000);
  EXPECT_FALSE(outer.IsExceeded());
}

TEST_F(ScriptBudgetTest, ACoroutineThatOutlivesItsBudgetRunsFreelyAfterwards) {
  TScript script;
  lua_State* L = script.GetState();
  {
    TScriptBudget budget(L, kShortMs);
    script.DoLuaString(
        "gen = coroutine.wrap( function() local n = 0 while true do n = n + 1 coroutine.yield( n ) end end ) "
        "gen() while true do end");
    EXPECT_TRUE(budget.IsExceeded());
  }
  // Made under the budget, so its thread carries the hook; without a budget the hook
  // lets it run.
  script.DoLuaString("for i = 1, 20000 do result = gen() end");
  EXPECT_EQ(script.GetNumber("result"), 20001);
}

TEST_F(ScriptBudgetTest, ABudgetOnOneStateLeavesOtherStatesAlone) {
  TScript limited, other;
  TScriptBudget budget(limited.GetState(), kShortMs);
  limited.DoLuaString("while true do end");
  EXPECT_TRUE(budget.IsExceeded());
  EXPECT_EQ(lua_gethook(other.GetState()), nullptr);
  other.DoLuaString("result = 0 for i = 1, 100000 do result = result + 1 end");
  EXPECT_EQ(other.GetNumber("result"), 100000);
}

// A proxy whose finaliser never ends, dropped at once (its finaliser is on line 2).
const char* const kLoopingFinaliser =
    "p = newproxy( true ) getmetatable( p ).__gc = function()\n  while true do end\nend p = nil\n";

TEST_F(ScriptBudgetTest, AFinaliserRunsUnderTheLimitOfTheRunThatCollectedIt) {
  const char* const kCollections[] = {
      "collectgarbage()",
      "for i = 1, 10000000 do local t = {} end",  // a collection on the way
      "coroutine.wrap( function() collectgarbage() end )()",
      "pcall( collectgarbage )",
  };
  for (const char* collect : kCollections) {
    TScript script;
    TScriptBudget budget(script.GetState(), kShortMs);
    script.DoLuaString(std::string(kLoopingFinaliser) + collect);
    EXPECT_TRUE(budget.IsExceeded()) << collect;
    EXPECT_NE(budget.GetMessage().find(":2: script ran too long"), std::string::npos) << collect << "\n"
                                                                                        << budget.GetMessage();
  }
}

// The host's own native call (a push, a threshold) may collect outside any protected
// call: a finaliser stopped there must not end the process.
TEST_F(ScriptBudgetTest, AFinaliserStoppedInACollectionOutsideAnyProtectedCallIsDropped) {
  TScript script;
  lua_State* L = script.GetState();
  TScriptBudget budget(L, kShortMs);
  script.DoLuaString(kLoopingFinaliser);
  lua_setgcthreshold(L, 0);
  EXPECT_TRUE(budget.IsExceeded());
  EXPECT_NE(budget.GetMessage().find(":2: script ran too long"), std::string::npos) << budget.GetMessage();
  EXPECT_EQ(lua_gettop(L), 0) << DescribeStack(L);
}

int gFinalisersStarted = 0;
int FinaliserStarted(lua_State*) {
  ++gFinalisersStarted;
  return 0;
}

// Closing a state that ran under a budget: the first finaliser that overruns is stopped
// and reported, the others run no code, and the state is freed all the same. A state
// that never ran under a budget (a game's) runs every finaliser as it always did.
TEST_F(ScriptBudgetTest, ClosingAStateThatRanUnderABudgetLimitsItsFinalisers) {
  // Kept alive, so that only closing finalises them.
  const char* const kThreeFinalisers =
      "keep = {} for i = 1, 3 do\n  keep[i] = newproxy( true )\n  getmetatable( keep[i] ).__gc = function()\n"
      "    Started()\n    while looping do end\n  end\nend\n";
  for (bool limited : {true, false}) {
    ClearLog();
    gFinalisersStarted = 0;
    auto* script = new TScript;
    lua_register(script->GetState(), "Started", &FinaliserStarted);
    if (limited) {
      TScriptBudget budget(script->GetState(), kAmpleMs);
      script->DoLuaString(std::string("looping = true\n") + kThreeFinalisers);
    } else {
      script->DoLuaString(std::string("looping = false\n") + kThreeFinalisers);
    }
    delete script;
    EXPECT_EQ(gFinalisersStarted, limited ? 1 : 3) << limited;
    const std::vector<std::string> stops = StopLines();
    if (limited) {
      ASSERT_EQ(stops.size(), 1u);
      EXPECT_NE(stops[0].find(":6: script ran too long; the rest of its finalisers were skipped"), std::string::npos)
          << stops[0];
    } else {
      EXPECT_TRUE(stops.empty());
    }
  }
}

// A run that goes on in another state (an old state thrown away, a new one loaded) keeps
// the limit it started with.
TEST_F(ScriptBudgetTest, ABudgetNeverOutlastsTheOneItIsMadeIn) {
  TScriptBudget run(nullptr, kShortMs);
  TScript first, second;
  {
    TScriptBudget inFirst(first.GetState(), kAmpleMs);
    first.DoLuaString("while true do end");
    EXPECT_TRUE(inFirst.IsExceeded());
  }
  TScriptBudget inSecond(second.GetState(), kAmpleMs);
  second.DoLuaString("while true do end");
  EXPECT_TRUE(inSecond.IsExceeded()) << "stopped when the run's time is up, not the inner budget's";
}

}  // namespace

namespace {

// A run that goes on later, after other runs, takes what its first part left: nothing
// once that part was stopped.
TEST_F(ScriptBudgetTest, TheTimeLeftIsWhatALaterPartOfTheRunMayStillTake) {
  TScript script;
  lua_State* L = script.GetState();
  u32 left = 0;
  {
    TScriptBudget fresh(L, kAmpleMs);
    EXPECT_GT(fresh.GetMsLeft(), 0u);
    EXPECT_LE(fresh.GetMsLeft(), kAmpleMs);
  }
  {
    TScriptBudget first(nullptr, kShortMs);
    TScriptBudget inner(L, kAmpleMs);
    script.DoLuaString("while true do end");
    ASSERT_TRUE(inner.IsExceeded());
    EXPECT_EQ(inner.GetMsLeft(), 0u);
    left = first.GetMsLeft();
  }
  EXPECT_EQ(left, 0u) << "the enclosing limit was spent";
  TScriptBudget rest(nullptr, left);
  TScriptBudget inner(L, kAmpleMs);
  script.DoLuaString("for i = 1, 100000 do end x = 1");
  EXPECT_TRUE(inner.IsExceeded()) << "no time was left for the second part";
}

}  // namespace

namespace {

// The states that ran under a budget share one ceiling besides their own: a state whose
// allocation would take the sum past it fails at its line as at its own ceiling, a state
// closed gives its bytes back, and a state that never ran under a budget neither counts
// nor is refused.
TEST_F(ScriptBudgetTest, StatesThatRanUnderABudgetShareOneMemoryCeiling) {
  // A table sized for a million values: one block of the same size in every state.
  const char* const kHold = "gReported = ''\nfunction LuaErrorMessage(t) gReported = t end\nbig = {&0 &1048576}";
  auto run = [&](TScript& script) {
    TScriptBudget budget(script.GetState(), kAmpleMs);
    return script.DoLuaString(kHold, 0, "@hold.lua");
  };
  struct TRestore {
    ~TRestore() { TScriptBudget::SetSharedMemoryCeiling(0); }
  } restore;
  auto first = std::make_unique<TScript>();
  TScript second, unlimited;
  const size_t before = lua_getsharedmemcount();
  ASSERT_TRUE(run(*first));
  const size_t held = lua_getsharedmemcount() - before;
  ASSERT_GT(held, size_t(16) << 20) << "the first state counts its table";
  // Room for the first state's table and half another.
  TScriptBudget::SetSharedMemoryCeiling(before + held + held / 2);
  EXPECT_FALSE(run(second));
  EXPECT_EQ(std::string(second.GetString("gReported").CStr()), "Lua Error: hold.lua:3: not enough memory\n\twhen running");
  const size_t counted = lua_getsharedmemcount();
  EXPECT_TRUE(unlimited.DoLuaString("big = {&0 &1048576}")) << "a state without a budget is not limited";
  EXPECT_EQ(lua_getsharedmemcount(), counted) << "nor counted";
  first.reset();
  EXPECT_TRUE(run(second)) << "the closed state's bytes came back";
}

// An allocation refused at a ceiling first collects garbage and tries again: the
// allocating state's own (a big string it asks for), then that of the other states idle
// now. Only what is live is refused. Each state makes its garbage with no collection of
// its own before the next allocation (its collector held back to its ceiling).
TEST_F(ScriptBudgetTest, AnAllocationAtACeilingCollectsGarbageBeforeItFails) {
  constexpr size_t kMB = size_t(1) << 20;
  // 16 MB of strings made and dropped (or kept), the collector held back.
  const std::string kDrop =
      "collectgarbage(4000000)\nlocal t = {}\nfor i = 1, 256 do t[i] = string.rep('x', 65536) .. i end\nt = nil\n";
  const std::string kKeep =
      "collectgarbage(4000000)\nkept = {}\nfor i = 1, 256 do kept[i] = string.rep('x', 65536) .. i end\n";
  // Then, in the state that asks: 8 MB of strings kept, or one string of 4 MB (built of
  // pieces that together hold as much again while it is joined).
  const std::string kSmall = "more = {}\nfor i = 1, 128 do more[i] = string.rep('y', 65536) .. i end\n";
  const std::string kBig = "more = string.rep('y', 4194304)\n";
  struct TCase {
    const char* name;
    std::string other;  // run in another state first ("": none)
    std::string self;   // run in the asking state first
    const std::string& ask;
    bool fits;
  };
  const TCase cases[] = {
      {"another state's garbage", kDrop, "", kSmall, true},
      {"another state's live strings", kKeep, "", kSmall, false},
      {"the asking state's own garbage, one big string", "", kDrop, kBig, true},
      {"the asking state's own live strings", "", kKeep, kBig, false},
  };
  struct TRestore {
    ~TRestore() { TScriptBudget::SetSharedMemoryCeiling(0); }
  } restore;
  for (const TCase& c : cases) {
    TScript other, asking;
    auto run = [](TScript& script, const std::string& text) {
      TScriptBudget budget(script.GetState(), kAmpleMs);
      return script.DoLuaString(text.c_str(), 0, "@ask.lua");
    };
    ASSERT_TRUE(run(other, "x = 1")) << c.name;
    ASSERT_TRUE(run(asking, "gReported = ''\nfunction LuaErrorMessage(t) gReported = t end")) << c.name;
    const size_t before = lua_getsharedmemcount();
    if (!c.other.empty()) {
      ASSERT_TRUE(run(other, c.other)) << c.name;
    }
    if (!c.self.empty()) {
      ASSERT_TRUE(run(asking, c.self)) << c.name;
    }
    ASSERT_GT(lua_getsharedmemcount(), before + 16 * kMB) << c.name << ": the strings are still counted";
    // Room for 12 MB more than the states held before.
    TScriptBudget::SetSharedMemoryCeiling(before + 12 * kMB);
    ClearLog();
    EXPECT_EQ(run(asking, c.ask), c.fits) << c.name << ": " << asking.GetString("gReported").CStr();
    // refused in the run (the script's handler hears it) or already compiling it (logged)
    std::string refusal = asking.GetString("gReported").CStr();
    for (const std::string& line : LogLines()) refusal += line;
    EXPECT_EQ(refusal.find("not enough memory") != std::string::npos, !c.fits) << c.name << ": " << refusal;
    TScriptBudget::SetSharedMemoryCeiling(0);
  }
}

}  // namespace
