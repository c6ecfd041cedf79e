// What a limit counts: the CPU time of the thread that runs the script, so a run that ends
// within its limit on an idle machine ends within it while the thread is kept off the CPU;
// a thread that waits instead of running is stopped by the wall clock, at a few times
// its limit. Which limit stopped a run tells a run that overran its own from one that a
// limit around it (a shared one) cut short. A stop or error inside a function of the
// host's own scripts names the line of the script that called it. The work is counted
// (a script loop), never slept, except where waiting is the point.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/script/script.h"
#include "core/script/luaalert.h"
#include "core/script/scriptbudget.h"
#include "lua/lib/lauxlib.h"
#include "scripttestutil.h"

namespace {

class ScriptBudgetClockTest : public TScriptTest {
 protected:
  bool Logged(const std::string& part) {
    for (const std::string& line : LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// The thread is off the CPU for longer than the run's limit (as on a machine busy with
// other work), then the run's script does a little work: 40 thousand instructions, forty
// looks at the clock, a few milliseconds at most. The run's own time is far from its
// limit, and the wall clock short of its backstop. No work is sized by the machine's speed.
TEST_F(ScriptBudgetClockTest, ARunCountsItsThreadsCpuTimeNotTheTimeItIsOffTheCpu) {
  constexpr u32 kLimitMs = 100;
  TScript script;
  script.DoLuaString("function Work(n) local x = 0 for i = 1, n do x = x + i end end");
  const auto wallStart = std::chrono::steady_clock::now();
  bool exceeded = true;
  {
    TScriptBudget budget(script.GetState(), kLimitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs * 3 / 2));
    script.DoLuaString("Work(20000) x = 1");
    exceeded = budget.IsExceeded();
  }
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallStart);
  EXPECT_FALSE(exceeded) << "40,000 instructions under a 100 ms limit, " << wall.count() << " ms on the wall clock";
  EXPECT_EQ(script.GetNumber("x"), 1);
}

TEST_F(ScriptBudgetClockTest, AThreadThatWaitsIsStoppedByTheWallClockAtAFewTimesItsLimit) {
  TScript script;
  constexpr u32 kLimitMs = 20;
  TScriptBudget budget(script.GetState(), kLimitMs);
  EXPECT_FALSE(budget.IsOver());
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimitMs * TScriptBudget::kWallClockFactor + 40));
  EXPECT_TRUE(budget.IsOver());
  EXPECT_EQ(budget.GetMsLeft(), 0u);
  script.DoLuaString("for i = 1, 5000 do end x = 1");
  EXPECT_TRUE(budget.IsExceeded());
  EXPECT_EQ(script.GetNumber("x"), 0);
}

// Which limit stops a looping run: its own fails it with its own text; one around it
// that runs out first stops it with that one's text and, when the run is put off, fails
// nothing (no handler hears of it: here the log, where a state without one reports).
TEST_F(ScriptBudgetClockTest, AStopNamesTheLimitThatRanOut) {
  struct Case {
    const char* name;
    u32 outerMs, innerMs;
    bool putOff;
    bool cutShort;
    const char* message;
    bool reported;  // the script's error handler saw the stop
  };
  const Case kCases[] = {
      {"its own limit", 60000, 20, false, false, "s.lua:2: script ran too long", true},
      {"its own limit, put off when cut short", 60000, 20, true, false, "s.lua:2: script ran too long", true},
      {"the limit around it", 20, 60000, false, true, "s.lua:2: the command ran out", true},
      {"the limit around it, put off", 20, 60000, true, true, "s.lua:2: the command ran out", false},
  };
  for (const Case& c : kCases) {
    ClearLog();
    TScript script;
    TScriptBudget outer(nullptr, c.outerMs, "the command ran out");
    TScriptBudget inner(script.GetState(), c.innerMs);
    if (c.putOff) inner.PutOffWhenCutShort();
    script.DoLuaString("x = 1\nwhile true do end\n", 0, "@s.lua");
    EXPECT_TRUE(inner.IsExceeded()) << c.name;
    EXPECT_EQ(inner.IsCutShort(), c.cutShort) << c.name;
    EXPECT_EQ(inner.WasStoppedBy(outer), c.cutShort) << c.name;
    EXPECT_EQ(inner.GetMessage(), c.message) << c.name;
    EXPECT_EQ(Logged(c.message), c.reported) << c.name;
  }
}

// A function of the host's own scripts (a chunk named without "@") called from a script
// file: a stop or an error inside it names the file's line that called it.
TEST_F(ScriptBudgetClockTest, AStopOrErrorInsideAHostWrapperNamesTheCallersLine) {
  const char* const kWrappers =
      "function Spin() while true do end end\n"
      "function Rep(n) return string.rep() end\n"
      "function Fail() error('wrapped') end\n";
  struct Case {
    const char* call;
    const char* message;
  };
  const Case kCases[] = {
      {"Spin()", "user.lua:3: script ran too long"},
      {"Rep()", "user.lua:3: bad argument #1 to `rep'"},
      {"Fail()", "user.lua:3: wrapped"},
  };
  for (const Case& c : kCases) {
    ClearLog();
    TScript script;
    ASSERT_EQ(LuaRunChunk(script.GetState(), kWrappers, "wrappers.lua"), 0);
    TScriptBudget budget(script.GetState(), 20);
    script.DoLuaString(std::string("x = 1\n\n") + c.call + "\n", 0, "@user.lua");
    EXPECT_TRUE(Logged(c.message)) << c.call << "\n" << ::testing::PrintToString(LogLines());
  }
}

}  // namespace
