#include "core/script/scriptbudget.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/base/log.h"
#include "core/script/scriptbudget_test_config.h"
#include "lua/core/lmem.h"
#include "lua/lib/lauxlib.h"

const char* const TScriptBudget::kMessage = "script ran too long";

namespace {

TQoScriptTestClock gTestClock = nullptr;

i64 WallNs() {
  if (gTestClock) return gTestClock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

i64 ClockNs(clockid_t clock) {
  if (gTestClock) return gTestClock();
  timespec now{};
  clock_gettime(clock, &now);
  return i64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The CPU clock of the calling thread, by an id any thread can read.
clockid_t ThisThreadCpuClock() {
  clockid_t clock;
  return pthread_getcpuclockid(pthread_self(), &clock) == 0 ? clock : CLOCK_THREAD_CPUTIME_ID;
}

// Instructions between two looks at the clock: often enough that a stop comes within
// a millisecond or so, rarely enough that the clock costs nothing measurable.
constexpr int kCheckInterval = 1000;

// The registry slot holding the active budget of a state: the registry is shared by the
// state's coroutines, so a hook on any of them finds it.
const char kBudgetKey = 0;

TScriptBudget* ActiveBudget(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kBudgetKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* budget = static_cast<TScriptBudget*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return budget;
}

void SetActiveBudget(lua_State* L, TScriptBudget* budget) {
  lua_pushlightuserdata(L, const_cast<char*>(&kBudgetKey));
  if (budget)
    lua_pushlightuserdata(L, budget);
  else
    lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// The innermost live budget, on whatever state: new budgets end no later than it.
TScriptBudget* gInnermost = nullptr;

size_t gSharedCeiling = TScriptBudget::kSharedMemoryCeiling;

// The files that failed to load in each limited state, until it closes: at most this many
// a state (past them a failure is not remembered, and each load still counts its time).
constexpr size_t kRememberedFailures = 256;
std::map<const lua_State*, std::set<std::string>> gFailedFiles;

void SetCountHook(lua_State* L, lua_Hook hook, int count) {
  if (lua_gethook(L) != hook || lua_gethookcount(L) != count) lua_sethook(L, hook, LUA_MASKCOUNT, count);
}

}  // namespace

struct TScriptBudgetHook {
  static void Check(lua_State* L, lua_Debug*) {
    TScriptBudget* budget = ActiveBudget(L);
    if (!budget || (!budget->mExceeded && !budget->IsOver())) {
      // Back to the slow pace: a coroutine that outlived an exceeded budget, or one
      // resumed when no budget is active.
      SetCountHook(L, &Check, kCheckInterval);
      return;
    }
    if (!budget->mExceeded) {
      budget->mExceeded = true;
      // Whose limit it was: this run's own, or one that encloses it (a shared limit).
      budget->mStopper = budget;
      for (const TScriptBudget* limit = budget; limit; limit = limit->mEnclosing)
        if (limit->IsOwnLimitPassed()) {
          budget->mStopper = limit;
          break;
        }
    }
    // From now on every instruction fails, so no pcall can keep the run going; the
    // budget's own state too, which may be waiting for this coroutine to return.
    SetCountHook(L, &Check, 1);
    if (budget->mState) SetCountHook(budget->mState, &Check, 1);
    // A native that ran long (a pattern match) or an engine wrapper has no line of its own.
    luaL_where(L, luaL_scriptlevel(L));
    lua_pushstring(L, budget->mStopper->mStopText);
    lua_concat(L, 2);
    if (budget->mMessage.empty()) budget->mMessage = lua_tostring(L, -1);
    // A run put off is not failing: the call's error function (the script's report) is
    // not run for it.
    if (budget->mPutOff && budget->mStopper != budget) lua_errorunhandled(L);
    lua_error(L);
  }

  // Coroutines made while a budget hook is on count too.
  static void ThreadCreated(lua_State* parent, lua_State* thread) {
    if (lua_gethook(parent) == &Check) lua_sethook(thread, &Check, LUA_MASKCOUNT, kCheckInterval);
  }
};

TScriptBudget::TScriptBudget(lua_State* L, u32 ms, const char* stop)
    : mState(L),
      mPrevious(L ? ActiveBudget(L) : nullptr),
      mEnclosing(gInnermost),
      mPreviousHook(L ? lua_gethook(L) : nullptr),
      mPreviousMask(L ? lua_gethookmask(L) : 0),
      mPreviousCount(L ? lua_gethookcount(L) : 0),
      mCpuClock(ThisThreadCpuClock()),
      mStopText(stop) {
  const i64 wall = WallNs(), cpu = ClockNs(mCpuClock);
  const i64 limit = i64(ms) * 1000000;
  mCpuDeadline = mOwnCpuDeadline = cpu + limit;
  mWallDeadline = mOwnWallDeadline = wall + limit * kWallClockFactor;
  if (mEnclosing) {
    mCpuDeadline = std::min(mCpuDeadline, mEnclosing->mCpuDeadline);
    mWallDeadline = std::min(mWallDeadline, mEnclosing->mWallDeadline);
  }
  mCpuUnreachedUntil = wall + (mCpuDeadline - cpu);
  gInnermost = this;
  if (!L) return;
  // Installed on first use, so a program that never limits a script never has it.
  static const bool sThreadHook = (lua_setthreadhooks(&TScriptBudgetHook::ThreadCreated, nullptr), true);
  (void)sThreadHook;
  lua_setsharedmemlimit(gSharedCeiling, kStateRoom);
  lua_setmemlimit(L, kMemoryCeiling);
  SetActiveBudget(L, this);
  lua_sethook(L, &TScriptBudgetHook::Check, LUA_MASKCOUNT, kCheckInterval);
}

TScriptBudget::~TScriptBudget() {
  gInnermost = mEnclosing;
  if (!mState) return;
  SetActiveBudget(mState, mPrevious);
  lua_sethook(mState, mPreviousHook, mPreviousMask, mPreviousCount);
}

bool TScriptBudget::IsAnyActive() { return gInnermost != nullptr; }

bool TScriptBudget::IsInnermost() const { return gInnermost == this; }

bool TScriptBudget::IsPutOff(lua_State* L) {
  const TScriptBudget* budget = ActiveBudget(L);
  return budget && budget->mPutOff && budget->IsCutShort();
}

void TScriptBudget::RestateStop(lua_State* L, const std::string& raised, const std::string& shown) {
  // Called from an error handler, perhaps at the stack's end: the look-up needs a slot.
  if (!lua_checkstack(L, 1)) return;
  TScriptBudget* budget = ActiveBudget(L);
  if (budget && budget->mExceeded && budget->mMessage == raised) budget->mMessage = shown;
}

bool TScriptBudget::IsOver() const {
  const i64 wall = WallNs();
  if (wall >= mWallDeadline) return true;
  if (wall < mCpuUnreachedUntil) return false;
  const i64 cpu = ClockNs(mCpuClock);
  if (cpu >= mCpuDeadline) return true;
  mCpuUnreachedUntil = wall + (mCpuDeadline - cpu);
  return false;
}

bool TScriptBudget::IsOwnLimitPassed() const {
  return WallNs() >= mOwnWallDeadline || ClockNs(mCpuClock) >= mOwnCpuDeadline;
}

TScriptBudget* TScriptBudget::Running() {
  for (TScriptBudget* budget = gInnermost; budget; budget = budget->mEnclosing)
    if (budget->mState) return budget;
  return nullptr;
}

bool TScriptBudget::MayLoadFile(const char* file) {
  const TScriptBudget* run = Running();
  if (!run) return true;
  if (run->mExceeded || run->IsOver()) return false;
  const auto failed = gFailedFiles.find(run->mState);
  return failed == gFailedFiles.end() || failed->second.count(file) == 0;
}

void TScriptBudget::FileLoaded(const char* file, bool loaded) {
  const TScriptBudget* run = Running();
  if (!run) return;
  lua_State* L = run->mState;
  if (!loaded) {
    std::set<std::string>& failed = gFailedFiles[L];
    if (failed.size() < kRememberedFailures) failed.insert(file);
  }
  // Another load is refused meanwhile.
  WorkDone();
}

void TScriptBudget::WorkDone() {
  const TScriptBudget* run = Running();
  if (run && run->mState && run->IsOver()) SetCountHook(run->mState, &TScriptBudgetHook::Check, 1);
}

bool TScriptBudget::ChargeAsset(size_t bytes, const char* file, size_t* charged) {
  *charged = 0;
  TScriptBudget* run = Running();
  if (!run || bytes == 0) return true;
  if (!luaM_reserveshared(run->mState, bytes)) {
    run->mRefusedAsset = file;
    return false;
  }
  *charged = bytes;
  return true;
}

void TScriptBudget::ReleaseAsset(size_t charged) {
  if (charged) luaM_releaseshared(charged);
}

std::string TScriptBudget::TakeRefusedAsset() {
  TScriptBudget* run = Running();
  if (!run) return std::string();
  return std::exchange(run->mRefusedAsset, std::string());
}

bool TScriptBudget::IsSharedMemoryFull() {
  const auto full = [] { return lua_getsharedmemcount() + kStateRoom > gSharedCeiling; };
  // Only what is live counts: the garbage of the states idle now goes first.
  if (!full()) return false;
  luaM_collectidle(nullptr);
  return full();
}

void TScriptBudget::SetSharedMemoryCeiling(size_t bytes) {
  gSharedCeiling = bytes ? bytes : kSharedMemoryCeiling;
  lua_setsharedmemlimit(gSharedCeiling, kStateRoom);
}

u32 TScriptBudget::GetMsLeft() const {
  if (mExceeded) return 0;
  // A budget made with this many ms has no more left on either clock than this one.
  const i64 left = std::min(mCpuDeadline - ClockNs(mCpuClock), (mWallDeadline - WallNs()) / kWallClockFactor);
  if (left <= 0) return 0;
  return u32(std::min<i64>(left / 1000000, UINT_MAX));
}

void TScriptBudget::CloseState(lua_State* L) {
  std::optional<TScriptBudget> closing;
  // Only a state that ran under a budget has the ceiling; its finalisers are the same
  // untrusted code.
  if (lua_getmemlimit(L) != 0) closing.emplace(L, kCloseMs);
  lua_close(L);
  gFailedFiles.erase(L);
  for (TScriptBudget* budget = gInnermost; budget; budget = budget->mEnclosing)
    if (budget->mState == L) budget->mState = nullptr;
  if (closing && closing->IsExceeded())
    GetFailureHandler()->DebugPrint((closing->GetMessage() + "; the rest of its finalisers were skipped").c_str());
}

// --- test configuration ---

void QoScriptSetTestClock(TQoScriptTestClock clock) { gTestClock = clock; }
