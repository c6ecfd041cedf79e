// A time limit on one run of script code, for a host that runs scripts it cannot trust
// to end (an editor running the user's effect while the user types it). While a budget
// is active on a state, a count hook on that state, and on every coroutine created from
// it meanwhile, looks at the clock every few thousand instructions. Once the time is up
// the running code fails with "script ran too long" at its current line, and from then
// on at every instruction until the budget ends: a pcall in the script catches one
// failure, but the code around it fails at its next instruction, so the run unwinds to
// the host's own protected call. States without a budget run without a hook.
//
// Budgets live on the stack around a run (GUI thread only). A budget made while another
// is active on the same state takes its place and gives it back when it ends.
#pragma once

#include <chrono>
#include <string>

#include "core/base/qotypes.h"
#include "lua/core/lua.h"

class TScriptBudget {
 public:
  TScriptBudget(lua_State* L, u32 ms);
  ~TScriptBudget();
  TScriptBudget(const TScriptBudget&) = delete;
  TScriptBudget& operator=(const TScriptBudget&) = delete;

  // The run went past the time and was stopped.
  bool IsExceeded() const { return mExceeded; }
  // The error the first stop raised ("name:line: script ran too long"); empty until then.
  const std::string& GetMessage() const { return mMessage; }

  static const char* const kMessage;  // "script ran too long"

 private:
  friend struct TScriptBudgetHook;

  lua_State* mState;
  TScriptBudget* mPrevious;  // the budget this one stands in for on the state
  lua_Hook mPreviousHook;
  int mPreviousMask;
  int mPreviousCount;
  std::chrono::steady_clock::time_point mDeadline;
  bool mExceeded = false;
  std::string mMessage;
};
