// Tasks, task lists and timed tasks.
#include "core/base/task.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/clock.h"

namespace {

bool Holds(const std::list<TTask*>& list, TTask* task) {
  return std::find(list.begin(), list.end(), task) != list.end();
}

void DropOne(std::list<TTask*>& list, TTask* task) {
  auto it = std::find(list.begin(), list.end(), task);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// TTask

TTask::~TTask() = default;

bool TTask::IsReady(i32) { return true; }

// ---------------------------------------------------------------------------
// TTaskList

TTaskList::TTaskList() : mRunning(false) {}

TTaskList::~TTaskList() {
  mRunning = false;
  Clear();
}

void TTaskList::Add(TTask* task) { mTasks.push_back(task); }

bool TTaskList::Contains(TTask* task) const { return Holds(mTasks, task); }

bool TTaskList::Remove(TTask* task) {
  if (!Holds(mTasks, task)) return false;
  if (!mRunning) {
    DropOne(mTasks, task);
  } else if (!Holds(mToRemove, task)) {
    mToRemove.push_back(task);
  }
  return true;
}

void TTaskList::Clear() {
  if (mRunning) {
    // Deferred to the end of the run. A task already queued by Remove stays its
    // caller's (as outside a run); nothing is queued twice, so nothing is deleted twice.
    for (TTask* task : mTasks) {
      if (Holds(mToRemove, task)) continue;
      mToRemove.push_back(task);
      if (!Holds(mToDelete, task)) mToDelete.push_back(task);
    }
    return;
  }
  std::unordered_set<TTask*> doomed;
  std::list<TTask*> order;
  for (TTask* task : mTasks)
    if (!Holds(mToRemove, task) && doomed.insert(task).second) order.push_back(task);
  for (TTask* task : mToDelete)
    if (doomed.insert(task).second) order.push_back(task);
  mTasks.clear();
  mToRemove.clear();
  mToDelete.clear();
  for (TTask* task : order) delete task;
}

void TTaskList::Run(i32 mode) {
  mRunning = true;
  const bool outermost = ++mRunDepth == 1;
  for (auto it = mTasks.begin(); it != mTasks.end();) {
    const auto next = std::next(it);  // taken before the task runs
    TTask* task = *it;
    if ((mToRemove.empty() || !Holds(mToRemove, task)) && task->IsReady(mode) && !task->Run()) {
      if (outermost) {
        // Nodes are only unlinked here during a run, so `next` stays valid.
        mTasks.erase(it);
        DropOne(mToDelete, task);
        mToRemove.remove(task);  // no stale pointer left to match a later task at this address
        delete task;
      } else {
        // Inside a nested run an outer loop may stand on this node: leave it to the
        // outermost run, which skips it from now on and deletes it once at its end.
        if (!Holds(mToRemove, task)) mToRemove.push_back(task);
        if (!Holds(mToDelete, task)) mToDelete.push_back(task);
      }
    }
    it = next;
  }
  if (--mRunDepth > 0) return;
  mRunning = false;
  if (!mToRemove.empty()) {
    std::list<TTask*> queued;
    queued.swap(mToRemove);
    for (TTask* task : queued) Remove(task);
  }
  if (!mToDelete.empty()) {
    std::list<TTask*> queued;
    queued.swap(mToDelete);
    for (TTask* task : queued) delete task;
  }
}

// ---------------------------------------------------------------------------
// TAnimTask

namespace {

// A due time never lands on the "stopped" value by accident (once every 2^32 ms).
inline u32 DueValue(u32 t) { return t == TAnimTask::kStopped ? 0u : t; }

}  // namespace

TAnimTask::TAnimTask(TClock* clock)
    : mFlag(false), mDueTime(0), mInterval(0), mFromNow(false), mCatchUp(false), mClock(clock) {
  mDueTime = DueValue(GetTime());
}

TAnimTask::~TAnimTask() = default;

u32 TAnimTask::GetTime() const { return mClock ? mClock->GetTime() : GetEngineTime(); }

bool TAnimTask::IsReady(i32 mode) {
  if (mode == 1) return mFlag;
  if (IsStopped()) return false;
  return static_cast<i32>(GetTime() - mDueTime) >= 0;
}

void TAnimTask::Start(u32 interval, bool repeat, bool fromNow, bool catchUp) {
  mFromNow = fromNow;
  mCatchUp = catchUp;
  const u32 base = (!IsStopped() && !fromNow) ? mDueTime : GetTime();
  mDueTime = DueValue(base + interval);
  mInterval = repeat ? interval : 0;
}

void TAnimTask::Stop() {
  mDueTime = kStopped;
  mFlag = false;
}

u32 TAnimTask::GetLateness() const { return IsStopped() ? kStopped : GetTime() - mDueTime; }

void TAnimTask::SetClock(TClock* clock) {
  if (IsStopped()) {
    mClock = clock;
    return;
  }
  const u32 lateness = GetLateness();
  mClock = clock;
  mDueTime = DueValue(GetTime() - lateness);
}

bool TAnimTask::Run() {
  const u32 now = GetTime();
  if (static_cast<i32>(now - mDueTime) > 1000) mDueTime = DueValue(now);  // resynchronise
  bool result;
  do {
    mDueTime = DueValue((mFromNow ? now : mDueTime) + mInterval);
    result = Animate();
    // Catch up only with a real interval (interval 0 would never pass now), and compare
    // the signed difference so the 2^32 wrap does not look like a missed interval.
  } while (result && mCatchUp && mInterval != 0 && !IsStopped() && static_cast<i32>(now - mDueTime) > 0);
  return result;
}
