// The sound manager's worker: a thread that runs one step every 50 ms until stopped.
// In manual mode (tests) no thread is started and the owner runs the steps itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TSoundWorker {
 public:
  static constexpr int kIntervalMs = 50;

  ~TSoundWorker();  // stops and joins

  // Starts running `step`; nothing when already started.
  void Start(std::function<void()> step);
  bool IsStarted() const { return mStarted; }
  // Asks the thread to end after its current step; wakes it from its wait.
  void RequestStop();
  bool IsStopRequested() const { return mStop; }
  // Waits for the thread to end (RequestStop first).
  void Join();

  // Tests: while on, Start starts no thread.
  static void SetManualMode(bool manual);
  static bool IsManualMode();

 private:
  void Run();

  std::function<void()> mStep;
  std::thread mThread;
  bool mStarted = false;
  std::atomic<bool> mStop{false};
  std::mutex mWaitMutex;
  std::condition_variable mWake;
};
