// Tasks, task lists and timed tasks. Time is a fake source: no test sleeps.
#include "core/base/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/clock.h"

namespace {

u32 gFakeNow = 0;
u32 FakeTime() { return gFakeNow; }

class FakeTimeTest : public ::testing::Test {
 protected:
  // Time starts at 1000 and moves only when a test changes gFakeNow, so due times can be stated
  // exactly. A start other than 0 also tells engine time apart from the time of a clock that
  // begins at 0.
  void SetUp() override {
    gFakeNow = 1000;
    SetTimeSource(&FakeTime);
  }
  void TearDown() override { SetTimeSource(nullptr); }
};

// A task that records its runs and deletions in a shared journal.
struct Journal {
  // A run is recorded as the task's name and a deletion as "~" plus the name, so one list shows
  // the order of both.
  std::vector<std::string> events;
  int deleted = 0;
};

class ProbeTask : public TTask {
 public:
  // The journal is held by reference and the destructor writes to it. Tests therefore declare it
  // before the list, so that it outlives the tasks in the list.
  ProbeTask(Journal& journal, std::string name, std::function<bool(ProbeTask*)> body = nullptr)
      : mJournal(journal), mName(std::move(name)), mBody(std::move(body)) {}
  ~ProbeTask() override {
    ++mJournal.deleted;
    mJournal.events.push_back("~" + mName);
  }
  // Mode 0 accepts the task in any case; other modes depend on the flag.
  bool IsReady(i32 mode) override { return mode == 0 || mReadyInMode1; }
  // Without a body the task returns true and so stays in its list.
  bool Run() override {
    mJournal.events.push_back(mName);
    return mBody ? mBody(this) : true;
  }
  bool mReadyInMode1 = false;

 private:
  Journal& mJournal;
  std::string mName;
  std::function<bool(ProbeTask*)> mBody;
};

TEST(TaskListTest, RunsInInsertionOrderAndHonoursIsReady) {
  Journal j;
  TTaskList list;
  auto* a = new ProbeTask(j, "a");
  auto* b = new ProbeTask(j, "b");
  b->mReadyInMode1 = true;
  list.Add(a);
  list.Add(b);
  list.Run(0);
  list.Run(1);
  // Mode 0 runs both tasks, mode 1 only `b`.
  EXPECT_EQ(j.events, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(TaskListTest, TaskReturningFalseIsDeletedExactlyOnce) {
  Journal j;
  {
    TTaskList list;
    list.Add(new ProbeTask(j, "once", [](ProbeTask*) { return false; }));
    list.Run(0);
    EXPECT_EQ(j.deleted, 1);
    EXPECT_EQ(list.Count(), 0);
    // Neither this second run nor the list's destructor may touch the task again; the count after
    // the block proves it.
    list.Run(0);
  }
  EXPECT_EQ(j.deleted, 1);
}

TEST(TaskListTest, ClearEarlierInTheRunThenFalseDeletesOnce) {
  Journal j;
  TTaskList list;
  // The task clears the list that is running it, so it must stay alive until its own call returns.
  // The quitter is then subject to two reasons for deletion, the clear and its false result, and
  // must still go only once.
  list.Add(new ProbeTask(j, "clearer", [&list](ProbeTask*) {
    list.Clear();
    return true;
  }));
  list.Add(new ProbeTask(j, "quitter", [](ProbeTask*) { return false; }));
  list.Run(0);
  EXPECT_EQ(j.deleted, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TaskListTest, ClearTwiceInOneRunDeletesOnce) {
  Journal j;
  {
    TTaskList list;
    list.Add(new ProbeTask(j, "clearer", [&list](ProbeTask*) {
      list.Clear();
      list.Clear();
      return true;
    }));
    list.Add(new ProbeTask(j, "other"));
    list.Run(0);
    EXPECT_EQ(j.deleted, 2);
  }
  EXPECT_EQ(j.deleted, 2);
}

TEST(TaskListTest, RemoveDuringRunSkipsAndDoesNotDelete) {
  Journal j;
  TTaskList list;
  auto* victim = new ProbeTask(j, "victim");
  list.Add(new ProbeTask(j, "remover", [&](ProbeTask*) {
    EXPECT_TRUE(list.Remove(victim));
    EXPECT_TRUE(list.Contains(victim));  // still linked until the run ends
    return true;
  }));
  list.Add(victim);
  list.Run(0);
  EXPECT_EQ(j.events, (std::vector<std::string>{"remover"}));
  EXPECT_FALSE(list.Contains(victim));
  EXPECT_EQ(j.deleted, 0);
  EXPECT_FALSE(list.Remove(victim));
  // Remove gives the task back to the caller, so the list won't delete it and the test has to.
  delete victim;
}

TEST(TaskListTest, RemovedThenClearedInOneRunStaysTheCallers) {
  Journal j;
  TTaskList list;
  auto* kept = new ProbeTask(j, "kept");
  list.Add(new ProbeTask(j, "actor", [&](ProbeTask*) {
    // The order matters: Remove has already returned ownership to the caller, and the Clear after
    // it must not take the task back, although it is still linked.
    list.Remove(kept);
    list.Clear();
    return true;
  }));
  list.Add(kept);
  list.Run(0);
  EXPECT_EQ(j.deleted, 1);  // the actor only
  EXPECT_EQ(list.Count(), 0);
  delete kept;
}

TEST(TaskListTest, TaskAddedDuringRunIsVisitedUnlessAddedByTheLast) {
  Journal j;
  TTaskList list;
  list.Add(new ProbeTask(j, "first", [&](ProbeTask*) {
    // Added behind "last": visited in this run.
    list.Add(new ProbeTask(j, "added", [&](ProbeTask*) {
      // Added while the last task of the list runs: its successor was already taken.
      list.Add(new ProbeTask(j, "late"));
      return false;
    }));
    return false;
  }));
  list.Add(new ProbeTask(j, "last"));
  list.Run(0);
  // "added" is reached because it was linked before "last" finished. "late" was linked after the
  // successor of "added" had been read as the end, so it waits for the next run.
  EXPECT_EQ(j.events, (std::vector<std::string>{"first", "~first", "last", "added", "~added"}));
  j.events.clear();
  list.Run(0);
  EXPECT_EQ(j.events, (std::vector<std::string>{"last", "late"}));
}

TEST(TaskListTest, NestedRunOfTheSameListIsSafe) {
  // A task that polls events runs the same list again (a modal loop); a task that ends in
  // the inner run is the outer run's next node.
  Journal j;
  TTaskList list;
  int depth = 0;
  list.Add(new ProbeTask(j, "modal", [&](ProbeTask*) {
    // The postfix increment lets only the first call start an inner run; the second call sees 1
    // and returns.
    if (depth++ == 0) list.Run(0);
    return true;
  }));
  list.Add(new ProbeTask(j, "ends", [](ProbeTask*) { return false; }));
  list.Add(new ProbeTask(j, "tail"));
  list.Run(0);
  // The inner run covers the first four entries. "ends" is finished there, but its deletion waits
  // until the outer run, which still points at it, is over. The outer run skips it, runs "tail"
  // again, and then "~ends" follows.
  EXPECT_EQ(j.events, (std::vector<std::string>{"modal", "modal", "ends", "tail", "tail", "~ends"}));
  EXPECT_EQ(j.deleted, 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.IsRunning());
}

TEST(TaskListTest, RemoveOutsideRunUnlinksAtOnce) {
  Journal j;
  TTaskList list;
  // A local task works here only because Remove unlinks it before either object is destroyed; a
  // list that still held it would try to delete it.
  ProbeTask t(j, "t");
  list.Add(&t);
  EXPECT_TRUE(list.Remove(&t));
  EXPECT_EQ(list.Count(), 0);
}

// --- TAnimTask ---

class CountingAnim : public TAnimTask {
 public:
  // A null clock means that the task goes by engine time.
  explicit CountingAnim(TClock* clock = nullptr) : TAnimTask(clock) {}
  bool Animate() override {
    ++calls;
    dueTimes.push_back(GetDueTime());
    return keepGoing;
  }
  int calls = 0;
  bool keepGoing = true;
  std::vector<u32> dueTimes;
};

using AnimTaskTest = FakeTimeTest;

TEST_F(AnimTaskTest, NeverStartedIsDueAtOnceAndRunsEveryPass) {
  CountingAnim t;
  // Nothing has set an interval, so running the task doesn't postpone it and it stays due.
  EXPECT_TRUE(t.IsReady(0));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.IsReady(0));
    t.Run();
  }
  EXPECT_EQ(t.calls, 3);
}

TEST_F(AnimTaskTest, OneShotFiresAfterIntervalThenEveryPass) {
  CountingAnim t;
  // The flags after the interval are repeat, schedule from now, and catch up. Due at 1100: 1099 is
  // too early and 1100 itself is ready.
  t.Start(100, false, false, false);
  gFakeNow += 99;
  EXPECT_FALSE(t.IsReady(0));
  gFakeNow += 1;
  EXPECT_TRUE(t.IsReady(0));
  t.Run();
  EXPECT_EQ(t.calls, 1);
  EXPECT_TRUE(t.IsReady(0));  // a finished one-shot stays due
  t.Run();
  EXPECT_EQ(t.calls, 2);
}

TEST_F(AnimTaskTest, RepeatingTaskFiveSecondsLateResynchronises) {
  CountingAnim t;
  t.Start(100, true, false, true);
  gFakeNow += 100 + 5000;
  // Due at 1100 but run at 6100. A delay this long is dropped even with catch-up on: one call, and
  // the next due time is 6200.
  t.Run();
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.GetDueTime(), gFakeNow + 100);
}

TEST_F(AnimTaskTest, CatchUpRunsOncePerMissedInterval) {
  CountingAnim t;
  t.Start(100, true, false, true);
  const u32 due = t.GetDueTime();
  gFakeNow = due + 900;
  // Due at 1100, now 2000: the calls stand for 1100, 1200 and so on to 1900, nine in all. The due
  // time then equals the current time, which doesn't count as missed.
  t.Run();
  EXPECT_EQ(t.calls, 9);
  EXPECT_EQ(t.GetDueTime(), due + 900);
  EXPECT_FALSE(static_cast<i32>(gFakeNow - t.GetDueTime()) > 0);
}

TEST_F(AnimTaskTest, WithoutCatchUpOneAnimatePerRun) {
  CountingAnim t;
  t.Start(100, true, false, false);
  const u32 due = t.GetDueTime();
  gFakeNow = due + 900;
  // One call moves the due time from 1100 to 1200 only, so the task is still late and is ready
  // again in the next pass.
  t.Run();
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.GetDueTime(), due + 100);
}

TEST_F(AnimTaskTest, ZeroIntervalWithCatchUpDoesNotLoopForever) {
  CountingAnim t;
  t.Start(0, true, false, true);
  gFakeNow += 500;  // due time in the past, interval 0
  // Adding an interval of 0 never brings the due time up to the present, so catching up has to
  // stop after one call.
  t.Run();
  EXPECT_EQ(t.calls, 1);
}

TEST_F(AnimTaskTest, FromNowSchedulesFromTheCurrentTime) {
  CountingAnim t;
  t.Start(100, true, true, true);
  gFakeNow += 350;
  // Run at 1350, it is next due at 1450; counting from the old due time would give 1200 and a
  // catch-up.
  t.Run();
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.GetDueTime(), gFakeNow + 100);
}

TEST_F(AnimTaskTest, StartWhileRunningExtendsFromDueTime) {
  CountingAnim t;
  t.Start(100, false, false, false);
  // The task is already scheduled for 1100, so 50 more gives 1150. After Stop there is no due time
  // to extend, and the same call counts from now: 1050.
  t.Start(50, false, false, false);
  EXPECT_EQ(t.GetDueTime(), gFakeNow + 150);
  t.Stop();
  t.Start(50, false, false, false);
  EXPECT_EQ(t.GetDueTime(), gFakeNow + 50);
}

TEST_F(AnimTaskTest, StopAndFlagAndLateness) {
  CountingAnim t;
  t.Start(100, true, false, false);
  gFakeNow += 130;
  EXPECT_EQ(t.GetLateness(), 30u);
  // The flag makes the task ready in mode 1. Stop outranks both the flag and the passed due time,
  // and the lateness becomes a marker value instead of a duration.
  t.SetFlag(true);
  EXPECT_TRUE(t.IsReady(1));
  t.Stop();
  EXPECT_FALSE(t.IsReady(0));
  EXPECT_FALSE(t.IsReady(1));
  EXPECT_EQ(t.GetLateness(), TAnimTask::kStopped);
}

TEST_F(AnimTaskTest, AnimateReturningFalseEndsTaskInList) {
  TTaskList list;
  auto* t = new CountingAnim;
  t->keepGoing = false;
  list.Add(t);
  // The false result makes the list delete the task, so `t` must not be used after this call.
  list.Run(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(AnimTaskTest, DueTimesAcrossTheWrapCompareSigned) {
  gFakeNow = 0xFFFFFE00u;
  CountingAnim t;
  t.Start(0x1F0, true, false, true);  // due at 0xFFFFFFF0
  EXPECT_FALSE(t.IsReady(0));
  gFakeNow = 0xFFFFFFF0u;
  EXPECT_TRUE(t.IsReady(0));
  t.Run();
  // The next due time 0x1E0 lies past the wrap: an unsigned "due < now" would take it
  // for a missed interval and catch up millions of times.
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.GetDueTime(), 0x1E0u);
  // Now minus due is 0xFFFFFE10, which is -496 as a signed number: not yet due.
  EXPECT_FALSE(t.IsReady(0));
  gFakeNow = 0x1E0u;
  EXPECT_TRUE(t.IsReady(0));
}

TEST_F(AnimTaskTest, SetClockKeepsLateness) {
  TClock clock;
  clock.Start();
  gFakeNow += 500;  // clock at 500
  CountingAnim t;   // platform time: due now
  t.Start(100, true, false, false);
  gFakeNow += 130;  // 30 ms late
  // Engine time is 1630 and the task was due at 1600; the clock reads 630, so the due time becomes
  // 600. Only the time base changes, not the 30 ms of lateness.
  t.SetClock(&clock);
  EXPECT_EQ(t.GetLateness(), 30u);
  EXPECT_EQ(t.GetDueTime(), clock.GetTime() - 30);
  t.Stop();
  // A stopped task has no real due time to convert, and changing its clock must not start it.
  t.SetClock(nullptr);
  EXPECT_TRUE(t.IsStopped());
}

// --- TClock ---

using ClockTest = FakeTimeTest;

TEST_F(ClockTest, PausedUntilFirstStartThenFromZero) {
  TClock c;
  EXPECT_TRUE(c.IsPaused());
  EXPECT_EQ(c.GetTime(), 0u);
  gFakeNow += 300;
  EXPECT_EQ(c.GetTime(), 0u);
  c.Start();
  EXPECT_EQ(c.GetTime(), 0u);
  gFakeNow += 25;
  EXPECT_EQ(c.GetTime(), 25u);
}

TEST_F(ClockTest, PauseThenStartContinues) {
  TClock c;
  c.Start();
  gFakeNow += 50;
  // Pause returns whether the clock was paused already, so the first call gives false and the
  // second true.
  EXPECT_FALSE(c.Pause());
  EXPECT_TRUE(c.Pause());
  // Time that passes during the pause is not counted: 50 before it and 10 after it make 60.
  gFakeNow += 200;
  EXPECT_EQ(c.GetTime(), 50u);
  c.Start();
  EXPECT_EQ(c.GetTime(), 50u);
  gFakeNow += 10;
  EXPECT_EQ(c.GetTime(), 60u);
  c.Start();  // running: no effect
  EXPECT_EQ(c.GetTime(), 60u);
}

TEST_F(ClockTest, StopThenStartContinuesFromZero) {
  TClock c;
  c.Start();
  gFakeNow += 70;
  // Unlike Pause, Stop discards the 70 ms reached; the clock then stands at 0 until it is started.
  c.Stop();
  EXPECT_EQ(c.GetTime(), 0u);
  gFakeNow += 40;
  c.Start();
  EXPECT_EQ(c.GetTime(), 0u);
  gFakeNow += 5;
  EXPECT_EQ(c.GetTime(), 5u);
}

TEST_F(ClockTest, SetTimeAndWrap) {
  gFakeNow = 0xFFFFFFF0u;
  TClock c;
  c.Start();
  c.SetTime(1000);
  // Engine time goes from 0xFFFFFFF0 to 0x10, and the unsigned difference is still 32, so the
  // clock reads 1032.
  gFakeNow += 0x20;  // across the wrap
  EXPECT_EQ(c.GetTime(), 1000u + 0x20);
}

TEST(EngineTimeTest, DefaultSourceIsTheStandInTimer) {
  SetTimeSource(nullptr);
  const u32 a = GetEngineTime();
  const u32 b = GetEngineTime();
  // The signed difference keeps the check valid if the timer wraps between the two readings.
  EXPECT_LE(static_cast<i32>(a - b), 0);
}

}  // namespace
