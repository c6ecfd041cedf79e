// What a thumbnail page leaves when it is left (its picture folder, its cells and jobs) is
// let go on a thread of its own: removing a folder of 100,000 pictures takes seconds, and
// the window answers meanwhile. Each page's folder is its own (a new temporary name), so a
// removal under way never touches the page shown next.
//
// The process's end does not wait for that work: the cleaner stops between two removed
// files. What it leaves is found at the next start by its name and removed then. A page
// folder is locked by its process while a page or a worker uses it, so a start never takes
// a folder another editor still uses, and one that ended keeps no lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/qotypes.h"

// How a page folder's name starts in the temporary folder ($TMPDIR, else /tmp).
constexpr const char kPageFolderPrefix[] = "TMP_kestrix_";

// A thread that runs the tasks posted to it in turn, where each task (and all it holds) is
// then destroyed. Stop, or its end, leaves what is queued and what a removal under way has
// still to remove.
class TPageCleaner {
 public:
  TPageCleaner() = default;
  ~TPageCleaner() { Stop(); }
  TPageCleaner(const TPageCleaner&) = delete;
  TPageCleaner& operator=(const TPageCleaner&) = delete;

  // Queues task; once stopped, the task is dropped unrun.
  void Post(std::function<void()> task);
  // Waits until everything queued, and all that queued meanwhile, has run, or the cleaner
  // stops.
  void Finish();
  // Tells the thread to take no more work (a removal under way gives up at its next file)
  // and waits for it; then drops what was queued.
  void Stop();
  bool Stopping() const { return mStopping; }

 private:
  void Run();

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mTasks;
  u64 mPosted = 0, mDone = 0;
  std::atomic<bool> mStopping = false;
  std::thread mThread;
};

// Runs task on the process's cleaning thread, where the task (and all it holds) is then destroyed.
void CleanBesideTheWindow(std::function<void()> task);
// Makes a new page folder (named with kPageFolderPrefix), locked by this process until
// LetPageFolderGo; "" when it cannot be made.
std::string MakePageFolder();
// Unlocks a folder MakePageFolder made, and has it removed on the cleaning thread.
void LetPageFolderGo(const std::string& path);
// Removes a folder and everything in it, giving up at the next entry when the cleaner it
// runs on stops; counted per thread.
void RemovePageFolder(const std::string& path);
// Entries (files and folders) RemovePageFolder removed on the calling thread.
u64 PageEntriesRemovedOnThisThread();
// Hands the page folders that no process holds (what an ended editor left) in the
// temporary folder to the cleaning thread, which finds and removes them there.
void RemoveLeftPageFolders();
// Makes the cleaning thread's queue now, if it is not made yet: what is made after it (a
// list of threads joined as the process exits, which may let a page's folder go) is gone
// before it.
void StartPageCleaner();
// The process's cleaner's Finish (tests and benchmarks; the window's thread never waits).
void FinishCleaning();
