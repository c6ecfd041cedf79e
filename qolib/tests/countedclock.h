// The script limits' clock for tests that must not hang on the machine's speed: while one
// lives, the limits' time moves only with counted work. Each look at the clock moves it a
// little (a limited run looks every thousand instructions, so a loop that never ends is
// still stopped), and a script's call of Spend(ms) moves it by that much: an Update that
// "takes 120 ms" takes exactly that, however busy the machine.
#pragma once

#include <string>

#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "core/script/scriptbudget_test_config.h"
#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"

// A script function `Work(n)` of n rounds of adding, on lines 2 to 5 of its text (its
// loop on line 4) when it follows one line.
constexpr const char* kWorkFunction = "function Work(n)\n  local x = 0\n  for i = 1, n do x = x + i end\nend\n";

class TCountedClock {
 public:
  explicit TCountedClock(double msPerLook = 0.25) {
    sNs = 0;
    sNsPerLook = i64(msPerLook * 1e6);
    QoScriptSetTestClock(&Look);
  }
  ~TCountedClock() { QoScriptSetTestClock(nullptr); }
  TCountedClock(const TCountedClock&) = delete;
  TCountedClock& operator=(const TCountedClock&) = delete;

  // Defines Spend(ms) in the state.
  static void DefineSpend(lua_State* L) { lua_register(L, "Spend", &Spend); }
  static void Advance(double ms) { sNs += i64(ms * 1e6); }
  // How many rounds of Work a limited run takes `ms` of this clock's time for (a clock
  // that moves with each look): it moves with the instructions run, so the answer is the
  // same on every machine and load.
  long WorkRoundsFor(double ms) const {
    constexpr long kRounds = 200000;
    TScript script;
    script.DoLuaString(kWorkFunction);
    const TScriptBudget limit(script.GetState(), 3600000);
    const i64 start = sNs;
    script.DoLuaString("Work(" + std::to_string(kRounds) + ")");
    return long(double(kRounds) * ms * 1e6 / double(sNs - start));
  }

 private:
  static i64 Look() { return sNs += sNsPerLook; }
  static int Spend(lua_State* L) {
    Advance(luaL_checknumber(L, 1));
    return 0;
  }
  static inline i64 sNs = 0;
  static inline i64 sNsPerLook = 0;
};
