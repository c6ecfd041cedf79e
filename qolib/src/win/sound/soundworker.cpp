/*
 * Repeats a step on its own thread, waiting between runs; stopping takes RequestStop, then Join,
 * as the destructor does.
 */
#include "win/sound/soundworker.h"

#include <chrono>

namespace {

std::atomic<bool> gManualMode{false};

}  // namespace

TSoundWorker::~TSoundWorker() {
  RequestStop();
  Join();
}

void TSoundWorker::SetManualMode(bool manual) { gManualMode = manual; }
bool TSoundWorker::IsManualMode() { return gManualMode; }

void TSoundWorker::Start(std::function<void()> step) {
  if (mStarted) return;
  mStarted = true;
  mStep = std::move(step);
  if (!gManualMode) mThread = std::thread(&TSoundWorker::Run, this);
}

void TSoundWorker::RequestStop() {
  {
    // Setting the flag under the mutex keeps it from slipping between Run's check and its wait,
    // which would lose the wake-up.
    std::lock_guard<std::mutex> hold(mWaitMutex);
    mStop = true;
  }
  mWake.notify_all();
}

void TSoundWorker::Join() {
  if (mThread.joinable()) mThread.join();
}

void TSoundWorker::Run() {
  while (!mStop) {
    mStep();
    std::unique_lock<std::mutex> hold(mWaitMutex);
    mWake.wait_for(hold, std::chrono::milliseconds(kIntervalMs), [this] { return mStop.load(); });
  }
}
