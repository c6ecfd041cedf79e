// Limits on the runs of script code, for a host that runs scripts it cannot trust to end
// (an editor running the user's effect while the user types it). A limit counts the CPU
// time of the thread that made the budget, so a loaded machine stops no run that an idle
// one lets end; a thread that waits instead of running (blocked in a call, starved) is
// stopped once kWallClockFactor times the limit has passed on the wall clock. While a budget is
// active on a state, a count hook on that state, and on every coroutine created from it
// meanwhile, looks at the clock every few thousand instructions. Once the time is up the
// running code fails with "script ran too long" at its current line, and from then on at
// every instruction until the budget ends: a pcall in the script catches one failure,
// but the code around it fails at its next instruction, so the run unwinds to the host's
// own protected call. Finalisers that a collection runs inside the run count as the run.
// States without a budget run without a hook.
//
// A state that ran under a budget keeps two limits of its own: a memory ceiling
// (kMemoryCeiling), and closing it runs its pending finalisers within kCloseMs. All such
// states together, with what the host keeps on their behalf (lua_accountexternal), stay
// under one more ceiling (kSharedMemoryCeiling): a host running many untrusted scripts at
// once is bounded as a whole, not per script.
//
// Files the engine loads at a script's request during a limited run (the assets a script
// names) count toward the run's limit, and a file that failed to load is remembered for
// the state: a script that asks for it in a loop loads it once.
//
// Budgets live on the stack around a run (GUI thread only). A budget made while another
// is active on the same state takes its place and gives it back when it ends; a budget
// made while any other lives never outlasts it, so a run that goes on in other states
// (a state thrown away and a new one loaded, an effect placing further effects) keeps
// one limit.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>

#include "core/base/qotypes.h"
#include "lua/core/lua.h"

class TScriptBudget {
 public:
  // A null state limits no code of its own: it only bounds the budgets made inside it.
  // A run stopped by this budget's limit fails with `stop` after its place
  // ("name:line: script ran too long").
  TScriptBudget(lua_State* L, u32 ms, const char* stop = kMessage);
  ~TScriptBudget();
  TScriptBudget(const TScriptBudget&) = delete;
  TScriptBudget& operator=(const TScriptBudget&) = delete;

  // The run went past the time and was stopped.
  bool IsExceeded() const { return mExceeded; }
  // A stop by an enclosing budget's limit before this one's own (a tick's shared limit
  // ending inside one effect's step) puts the run off instead of failing it: the host
  // runs the code again later, so the stop is not the script's error and is not reported
  // to it (IsPutOff tells TScript). A stop by its own limit still fails the run.
  void PutOffWhenCutShort() { mPutOff = true; }
  // The run was stopped, and not by its own limit: an enclosing budget's ran out first.
  bool IsCutShort() const { return mExceeded && mStopper != this; }
  // The run was stopped by that budget's limit (this one's, or an enclosing one's).
  bool WasStoppedBy(const TScriptBudget& budget) const { return mExceeded && mStopper == &budget; }
  // The run on L was stopped by an enclosing limit, and its budget puts it off.
  static bool IsPutOff(lua_State* L);
  // The time is up (this budget's or an enclosing one's), whether or not code was stopped:
  // work between runs that must keep to the limit looks here.
  bool IsOver() const;
  // The error the first stop raised ("name:line: script ran too long", or the stop text
  // of the enclosing budget whose limit stopped it); empty until then.
  const std::string& GetMessage() const { return mMessage; }
  // The host reports the stop's error `raised` as `shown`, with a place of its own (the
  // line of the script that ran the chunk the stop came in): GetMessage of the budget
  // limiting L gives `shown` from here on, so the stop's later report reads as its error
  // did. Nothing when `raised` is not that budget's stop.
  static void RestateStop(lua_State* L, const std::string& raised, const std::string& shown);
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

  // A load of a file for the run in progress, at its script's request (the asset
  // registry's loads): false when the file failed to load before in the run's state, or
  // the run's time is up; true outside a limited run.
  static bool MayLoadFile(const char* file);
  // After that load: a failure is remembered in the state, and when the load took the
  // run past its time the run stops at its next instruction (WorkDone).
  static void FileLoaded(const char* file, bool loaded);
  // After work for the run in progress that runs no instructions (a file decoded, a
  // script state made): when it took the run past its time, the run stops at its next
  // instruction rather than at its next look at the clock.
  static void WorkDone();

  // Bytes the engine keeps for an asset a limited run loads (a texture's pixels): they
  // count under the shared ceiling once, however many states use the asset. Outside a
  // limited run nothing is counted (*charged = 0). False when they do not fit even after
  // the garbage of the run's state and of the idle states is collected: nothing is
  // counted, and the run's next TakeRefusedAsset names the file.
  static bool ChargeAsset(size_t bytes, const char* file, size_t* charged);
  // Gives back what ChargeAsset counted, once the asset is freed.
  static void ReleaseAsset(size_t charged);
  // The file a load of the run in progress was refused for want of memory, and forgets
  // it; empty when none was.
  static std::string TakeRefusedAsset();

  // All limited states together hold so much that another one would find no room to run.
  static bool IsSharedMemoryFull();
  // The ceiling of all limited states together: kSharedMemoryCeiling unless a test asks
  // for a smaller one (0 restores it).
  static void SetSharedMemoryCeiling(size_t bytes);

  static const char* const kMessage;  // "script ran too long"
  static constexpr size_t kMemoryCeiling = size_t(256) << 20;
  static constexpr size_t kSharedMemoryCeiling = size_t(1) << 30;
  // What a fresh state needs to load an ordinary script and report its error: each state
  // may hold this much whatever the others hold, and less room than this under the shared
  // ceiling is full.
  static constexpr size_t kStateRoom = size_t(1) << 20;
  static constexpr u32 kCloseMs = 250;
  // A run's wall-clock time may reach this many times its limit before it is stopped.
  static constexpr i64 kWallClockFactor = 5;

 private:
  friend struct TScriptBudgetHook;
  // The innermost budget that limits a state: the run a load of a file is for.
  static TScriptBudget* Running();

  lua_State* mState;
  TScriptBudget* mPrevious;   // the budget this one stands in for on the state
  TScriptBudget* mEnclosing;  // the budget that lived when this one was made, on any state
  lua_Hook mPreviousHook;
  int mPreviousMask;
  int mPreviousCount;
  // Deadlines in nanoseconds: of the thread's CPU time and of the wall clock. The own
  // ones are this budget's limit; the others also keep within the enclosing budget's.
  clockid_t mCpuClock;
  i64 mOwnCpuDeadline, mOwnWallDeadline;
  i64 mCpuDeadline, mWallDeadline;
  // A thread runs no faster than the wall clock: until this wall time its CPU time
  // cannot have reached its deadline, and the CPU clock (a system call) is not read.
  mutable i64 mCpuUnreachedUntil;
  bool mExceeded = false;
  bool mPutOff = false;
  const TScriptBudget* mStopper = nullptr;  // the budget whose own limit stopped the run
  const char* mStopText;
  std::string mMessage;
  bool IsOwnLimitPassed() const;
  std::string mRefusedAsset;
};
