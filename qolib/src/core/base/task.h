// Tasks, task lists and timed tasks. GUI thread only; no locks.
#pragma once

#include <list>

#include "core/base/qotypes.h"

class TClock;

// A unit of periodic work, run once per pass of a TTaskList.
class TTask {
 public:
  virtual ~TTask();
  // Base: true. Mode 0: idle pass of the event poll; mode 1: window drawing pass.
  virtual bool IsReady(i32 mode);
  // False: the list removes and deletes this task.
  virtual bool Run() = 0;
};

// Runs its tasks in insertion order. Owns the tasks it deletes (a task that Run returns
// false for, and tasks given up by Clear); a task removed with Remove is not deleted.
// A run may be nested in a task of the same list (a modal loop polling events): only the
// outermost run unlinks tasks; inner runs queue their removals for it.
class TTaskList {
 public:
  TTaskList();
  ~TTaskList();  // Clear
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  void Add(TTask* task);     // append (no duplicate check)
  bool Remove(TTask* task);  // false when absent; deferred to the end of a run
  void Clear();              // delete all (deferred to the end of a run)
  void Run(i32 mode);

  bool IsRunning() const { return mRunning; }
  bool Contains(TTask* task) const;
  i32 Count() const { return static_cast<i32>(mTasks.size()); }

 private:
  bool mRunning;
  i32 mRunDepth = 0;  // nested runs (a task whose Run polls events runs the list again)
  std::list<TTask*> mTasks;
  std::list<TTask*> mToRemove;
  std::list<TTask*> mToDelete;
};

// The timed task: fires at a due time, repeats at an interval, can catch up on missed
// intervals; measures time on a TClock (not owned) or, without one, on engine time.
class TAnimTask : public TTask {
 public:
  static constexpr u32 kStopped = 0xFFFFFFFFu;

  explicit TAnimTask(TClock* clock = nullptr);  // running and due now, interval 0
  ~TAnimTask() override;

  u32 GetTime() const;  // the clock's time, or GetEngineTime()
  bool IsReady(i32 mode) override;
  bool Run() override;
  // The timed work; false ends the task.
  virtual bool Animate() = 0;

  void Start(u32 interval, bool repeat, bool fromNow, bool catchUp);
  void Stop();
  void SetFlag(bool flag) { mFlag = flag; }
  bool GetFlag() const { return mFlag; }
  u32 GetLateness() const;  // kStopped when stopped, else now - due time
  void SetClock(TClock* clock);
  TClock* GetClock() const { return mClock; }

  bool IsStopped() const { return mDueTime == kStopped; }
  u32 GetDueTime() const { return mDueTime; }
  u32 GetInterval() const { return mInterval; }

 protected:
  bool mFlag;
  u32 mDueTime;
  u32 mInterval;
  bool mFromNow;
  bool mCatchUp;
  TClock* mClock;
};
