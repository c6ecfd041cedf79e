// Time as the script limits count it, for tests that make work slow by counted work:
// this thread's CPU time, the wall clock, script work sized by CPU time, and a CPU shared
// with busy threads (so that wall-clock time runs well ahead of CPU time).
#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/script/script.h"
#include "core/script/scriptbudget.h"

inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

inline double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A script function `Work(n)` of n rounds of adding, on lines 2 to 5 of its text (its
// loop on line 4) when it follows one line.
constexpr const char* kWorkFunction = "function Work(n)\n  local x = 0\n  for i = 1, n do x = x + i end\nend\n";

// How many rounds of Work take about `ms` of this thread's CPU time, in this build, run
// as a limited run is (the limit's hook slows the script).
inline long WorkRoundsFor(double ms) {
  TScript script;
  script.DoLuaString(kWorkFunction);
  for (long rounds = 100000;; rounds *= 4) {
    const TScriptBudget limit(script.GetState(), 60000);
    const double start = ThreadCpuMs();
    script.DoLuaString("Work(" + std::to_string(rounds) + ")");
    const double took = ThreadCpuMs() - start;
    if (took >= 20) return long(double(rounds) * ms / took);
  }
}

// This thread and `busy` spinning threads pinned to one CPU while this lives.
class TSharedCpu {
 public:
  explicit TSharedCpu(int busy) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (pthread_getaffinity_np(pthread_self(), sizeof(allowed), &allowed) != 0) return;
    // The CPU this thread runs on now, not the first allowed: tests run side by side would
    // otherwise all crowd one CPU and run far slower than the share they assume.
    int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
      cpu = 0;
      while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
      if (cpu == CPU_SETSIZE) return;
    }
    mOld = allowed;
    CPU_ZERO(&mOne);
    CPU_SET(cpu, &mOne);
    if (pthread_setaffinity_np(pthread_self(), sizeof(mOne), &mOne) != 0) return;
    mPinned = true;
    for (int i = 0; i < busy; ++i)
      mBusy.emplace_back([this] {
        pthread_setaffinity_np(pthread_self(), sizeof(mOne), &mOne);
        while (!mStop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~TSharedCpu() {
    mStop = true;
    for (std::thread& busy : mBusy) busy.join();
    if (mPinned) pthread_setaffinity_np(pthread_self(), sizeof(mOld), &mOld);
  }
  TSharedCpu(const TSharedCpu&) = delete;
  TSharedCpu& operator=(const TSharedCpu&) = delete;
  bool IsPinned() const { return mPinned; }

 private:
  cpu_set_t mOld{}, mOne{};
  bool mPinned = false;
  std::atomic<bool> mStop{false};
  std::vector<std::thread> mBusy;
};
