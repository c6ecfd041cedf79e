#include "pagecleaner.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

thread_local u64 tEntriesRemoved = 0;
// The stop of the cleaner whose thread this is; none elsewhere.
thread_local const std::atomic<bool>* tStopping = nullptr;

bool Stopped() { return tStopping && *tStopping; }

// The page folders this process holds, each with its locked descriptor. Made before main,
// so it outlives the threads joined at exit that may let a folder go.
std::mutex gHeldMutex;
std::unordered_map<std::string, int> gHeld;

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

int OpenFolder(int at, const char* name) { return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Removes what the folder open as fd holds, a folder inside after its own entries; a
// symbolic link is removed, never followed. Listed again until a pass removes nothing, as
// a listing need not show every entry while entries are removed. False when the cleaner
// stopped first.
bool RemoveEntries(int fd) {
  const int listed = dup(fd);
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  if (!dir) {
    if (listed >= 0) close(listed);
    return true;
  }
  bool whole = true;
  for (u64 before = ~u64(0); whole && before != tEntriesRemoved; rewinddir(dir)) {
    before = tEntriesRemoved;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (Stopped()) {
        whole = false;
        break;
      }
      if (unlinkat(fd, entry->d_name, 0) == 0) {
        ++tEntriesRemoved;
        continue;
      }
      if (errno != EISDIR) continue;
      const int inner = OpenFolder(fd, entry->d_name);
      if (inner < 0) continue;
      whole = RemoveEntries(inner);
      close(inner);
      if (!whole) break;
      if (unlinkat(fd, entry->d_name, AT_REMOVEDIR) == 0) ++tEntriesRemoved;
    }
  }
  closedir(dir);
  return whole;
}

// Removes the entry name of the folder open as at, when it is a page folder no process
// holds: one of this user's, whose lock can be taken.
void RemoveLeftFolder(int at, const char* name) {
  const int fd = OpenFolder(at, name);
  if (fd < 0) return;
  struct stat folder;
  if (fstat(fd, &folder) == 0 && folder.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      RemoveEntries(fd) && unlinkat(at, name, AT_REMOVEDIR) == 0)
    ++tEntriesRemoved;
  close(fd);  // and its lock
}

TPageCleaner& Cleaner() {
  static TPageCleaner cleaner;
  return cleaner;
}

}  // namespace

void TPageCleaner::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mMutex);
    if (mStopping) return;  // the task goes unrun, and what it holds with it
    mTasks.push_back(std::move(task));
    ++mPosted;
    if (!mThread.joinable()) mThread = std::thread([this] { Run(); });
  }
  mWake.notify_all();
}

void TPageCleaner::Finish() {
  std::unique_lock lock(mMutex);
  // A task's end may queue another (the folder its jobs held): it is posted before the
  // task is counted done.
  mWake.wait(lock, [this] { return mDone == mPosted || mStopping; });
}

void TPageCleaner::Stop() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mWake.notify_all();
  if (mThread.joinable()) mThread.join();
  // Dropped unlocked: what a task holds may let a folder go, which posts (and is dropped).
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mMutex);
    left.swap(mTasks);
  }
}

void TPageCleaner::Run() {
  tStopping = &mStopping;
  std::unique_lock lock(mMutex);
  for (;;) {
    mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
    if (mStopping) return;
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

void CleanBesideTheWindow(std::function<void()> task) { Cleaner().Post(std::move(task)); }

std::string MakePageFolder() {
  // A start that looks for left folders may take a new one before it is locked here; it
  // is gone then (no longer linked) and another is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string path = TempFolder() + "/" + kPageFolderPrefix + "XXXXXX";
    if (!mkdtemp(path.data())) return "";
    const int fd = OpenFolder(AT_FDCWD, path.c_str());
    if (fd < 0) {
      rmdir(path.c_str());
      return "";
    }
    int locked = 0;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat made;
    // Where locks are not kept (flock refused), no start removes the folder either.
    if (locked != 0 || (fstat(fd, &made) == 0 && made.st_nlink > 0)) {
      std::lock_guard lock(gHeldMutex);
      gHeld[path] = fd;
      return path;
    }
    close(fd);
  }
  return "";
}

void LetPageFolderGo(const std::string& path) {
  int fd = -1;
  {
    std::lock_guard lock(gHeldMutex);
    if (auto held = gHeld.find(path); held != gHeld.end()) {
      fd = held->second;
      gHeld.erase(held);
    }
  }
  if (fd >= 0) close(fd);
  CleanBesideTheWindow([path] { RemovePageFolder(path); });
}

void RemovePageFolder(const std::string& path) {
  const int fd = OpenFolder(AT_FDCWD, path.c_str());
  if (fd < 0) return;
  const bool whole = RemoveEntries(fd);
  close(fd);
  if (whole && rmdir(path.c_str()) == 0) ++tEntriesRemoved;
}

u64 PageEntriesRemovedOnThisThread() { return tEntriesRemoved; }

void RemoveLeftPageFolders() {
  CleanBesideTheWindow([folder = TempFolder()] {
    const int temp = OpenFolder(AT_FDCWD, folder.c_str());
    if (temp < 0) return;
    std::vector<std::string> names;
    const int listed = dup(temp);
    if (DIR* dir = listed < 0 ? nullptr : fdopendir(listed)) {
      while (const dirent* entry = readdir(dir))
        if (std::string_view(entry->d_name).starts_with(kPageFolderPrefix)) names.emplace_back(entry->d_name);
      closedir(dir);
    } else if (listed >= 0) {
      close(listed);
    }
    for (const std::string& name : names) {
      if (Stopped()) break;
      RemoveLeftFolder(temp, name.c_str());
    }
    close(temp);
  });
}

void StartPageCleaner() { Cleaner(); }

void FinishCleaning() { Cleaner().Finish(); }
