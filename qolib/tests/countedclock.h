// The script limits' clock for tests that must not hang on the machine's speed: while one
// lives, the limits' time moves only with counted work. Each look at the clock moves it a
// little (a limited run looks every thousand instructions, so a loop that never ends is
// still stopped), and a script's call of Spend(ms) moves it by that much: an Update that
// "takes 120 ms" takes exactly that, however busy the machine.
#pragma once

#include "core/script/scriptbudget_test_config.h"
#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"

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

 private:
  static i64 Look() { return sNs += sNsPerLook; }
  static int Spend(lua_State* L) {
    Advance(luaL_checknumber(L, 1));
    return 0;
  }
  static inline i64 sNs = 0;
  static inline i64 sNsPerLook = 0;
};
