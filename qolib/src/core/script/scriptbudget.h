// Limits on the runs of script code, for a host that runs scripts it cannot trust to end
// (an editor running the user's effect while the user types it). While a budget is
// active on a state, a count hook on that state, and on every coroutine created from it
// meanwhile, looks at the clock every few thousand instructions. Once the time is up the
// running code fails with "script ran too long" at its current line, and from then on at
// every instruction until the budget ends: a pcall in the script catches one failure,
// but the code around it fails at its next instruction, so the run unwinds to the host's
// own protected call. Finalisers that a collection runs inside the run count as the run.
// States without a budget run without a hook.
//
// A state that ran under a budget keeps two limits of its own: a memory ceiling
// (kMemoryCeiling), and closing it runs its pending finalisers within kCloseMs.
//
// Budgets live on the stack around a run (GUI thread only). A budget made while another
// is active on the same state takes its place and gives it back when it ends; a budget
// made while any other lives never outlasts it, so a run that goes on in other states
// (a state thrown away and a new one loaded, an effect placing further effects) keeps
// one limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/base/qotypes.h"
#include "lua/core/lua.h"

class TScriptBudget {
 public:
  // A null state limits no code of its own: it only bounds the budgets made inside it.
  TScriptBudget(lua_State* L, u32 ms);
  ~TScriptBudget();
  TScriptBudget(const TScriptBudget&) = delete;
  TScriptBudget& operator=(const TScriptBudget&) = delete;

  // The run went past the time and was stopped.
  bool IsExceeded() const { return mExceeded; }
  // The time is up (this budget's or an enclosing one's), whether or not code was stopped:
  // work between runs that must keep to the limit looks here.
  bool IsOver() const { return std::chrono::steady_clock::now() >= mDeadline; }
  // The error the first stop raised ("name:line: script ran too long"); empty until then.
  const std::string& GetMessage() const { return mMessage; }
  // The time left, 0 once it is up: what a later run that goes on with this one's limit
  // may still take.
  u32 GetMsLeft() const;

  // Some run is limited now: work the engine does for it in a state of its own (compiling
  // a script file) takes a budget there, which ends with the run's.
  static bool IsAnyActive();
  // No budget was made inside this one that still lives: it may end (and a new one stand
  // in for it) without cutting another short.
  bool IsInnermost() const;

  // Closes a state (lua_close). For a state that ran under a budget, its pending
  // finalisers run within kCloseMs (or what is left of an enclosing budget); once one
  // overruns, the rest run no script code, the stop is reported to the failure handler,
  // and the state is freed all the same. Budgets still on the state let go of it.
  static void CloseState(lua_State* L);

  static const char* const kMessage;  // "script ran too long"
  static constexpr size_t kMemoryCeiling = size_t(256) << 20;
  static constexpr u32 kCloseMs = 250;

 private:
  friend struct TScriptBudgetHook;

  lua_State* mState;
  TScriptBudget* mPrevious;   // the budget this one stands in for on the state
  TScriptBudget* mEnclosing;  // the budget that lived when this one was made, on any state
  lua_Hook mPreviousHook;
  int mPreviousMask;
  int mPreviousCount;
  std::chrono::steady_clock::time_point mDeadline;
  bool mExceeded = false;
  std::string mMessage;
};
