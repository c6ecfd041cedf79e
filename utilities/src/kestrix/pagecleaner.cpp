#include "pagecleaner.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

thread_local u64 tEntriesRemoved = 0;

// The thread starts with the first task and is joined as the process exits, once every
// task queued has run.
class TPageCleaner {
 public:
  ~TPageCleaner() {
    {
      std::lock_guard lock(mMutex);
      mClosing = true;
    }
    mWake.notify_all();
    if (mThread.joinable()) mThread.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mMutex);
      mTasks.push_back(std::move(task));
      ++mPosted;
      if (!mThread.joinable()) mThread = std::thread([this] { Run(); });
    }
    mWake.notify_all();
  }
  void Finish() {
    std::unique_lock lock(mMutex);
    // A task's end may queue another (the folder its jobs held): it is posted before the
    // task is counted done.
    mWake.wait(lock, [this] { return mDone == mPosted; });
  }

 private:
  void Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
      mWake.wait(lock, [this] { return mClosing || !mTasks.empty(); });
      if (mTasks.empty()) return;  // closing, with nothing left
      std::function<void()> task = std::move(mTasks.front());
      mTasks.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what it held goes here too (and may queue a folder's removal)
      lock.lock();
      ++mDone;
      mWake.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mTasks;
  u64 mPosted = 0, mDone = 0;
  bool mClosing = false;
  std::thread mThread;
};

TPageCleaner& Cleaner() {
  static TPageCleaner cleaner;
  return cleaner;
}

}  // namespace

void CleanBesideTheWindow(std::function<void()> task) { Cleaner().Post(std::move(task)); }

void RemovePageFolder(const std::string& path) {
  std::error_code error;
  const auto removed = std::filesystem::remove_all(path, error);
  if (removed != static_cast<std::uintmax_t>(-1)) tEntriesRemoved += removed;
}

u64 PageEntriesRemovedOnThisThread() { return tEntriesRemoved; }

void StartPageCleaner() { Cleaner(); }

void FinishCleaning() { Cleaner().Finish(); }
