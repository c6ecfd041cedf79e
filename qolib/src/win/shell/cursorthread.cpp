/*
 * Calls a pass function repeatedly on a background thread, with a timed wait after each call. Stop
 * joins that thread, after which Start may launch a new one.
 */
#include "win/shell/cursorthread.h"

#include <chrono>

namespace {
std::atomic<i32> gLiveCount{0};
}  // namespace

TCursorThread::~TCursorThread() { Stop(); }

i32 TCursorThread::GetLiveCount() { return gLiveCount.load(); }

void TCursorThread::Start(std::function<bool()> pass) {
  if (IsRunning()) return;
  mPass = std::move(pass);
  // Clears the flag an earlier Stop left set; otherwise Run would end without a pass.
  mStop.store(false);
  gLiveCount.fetch_add(1);
  mThread = std::thread(&TCursorThread::Run, this);
}

void TCursorThread::Stop() {
  if (!IsRunning()) return;
  {
    // Under the mutex, so the thread cannot miss the wake between its check and its wait.
    std::lock_guard<std::mutex> lock(mWakeMutex);
    mStop.store(true);
  }
  mWake.notify_all();
  mThread.join();
}

void TCursorThread::Run() {
  while (!mStop.load()) {
    const bool drawn = mPass();
    const auto wait = std::chrono::milliseconds(drawn ? kDrawnWaitMs : kIdleWaitMs);
    std::unique_lock<std::mutex> lock(mWakeMutex);
    // The predicate also catches a stop requested during the pass, before this wait began.
    mWake.wait_for(lock, wait, [this] { return mStop.load(); });
  }
  gLiveCount.fetch_sub(1);
}
