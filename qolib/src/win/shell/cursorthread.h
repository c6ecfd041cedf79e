// TCursorThread: the background thread that redraws the software mouse cursor. Each pass
// asks its pass function whether a cursor was drawn; it then waits 16 ms after a drawn
// cursor and 250 ms otherwise. Stop wakes it at once and returns after it has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/base/qotypes.h"

class TCursorThread {
 public:
  static constexpr u32 kDrawnWaitMs = 16;
  static constexpr u32 kIdleWaitMs = 250;

  TCursorThread() = default;
  ~TCursorThread();  // Stop
  TCursorThread(const TCursorThread&) = delete;
  TCursorThread& operator=(const TCursorThread&) = delete;

  // pass runs on the thread; true when it drew a cursor. Not while running.
  void Start(std::function<bool()> pass);
  // Sets the stop flag, wakes the thread and joins it. Does nothing when not running.
  void Stop();
  bool IsRunning() const { return mThread.joinable(); }

  // Cursor threads of the process whose function has not yet returned (tests).
  static i32 GetLiveCount();

 private:
  void Run();

  std::function<bool()> mPass;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::mutex mWakeMutex;
  std::condition_variable mWake;
};
