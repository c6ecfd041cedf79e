// The page cleaner: a stop leaves what it still had to remove, and a start removes the page
// folders an ended editor left, never one a live editor holds.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pagecleaner.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

size_t EntriesIn(const fs::path& folder) {
  size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++count;
  return count;
}

// count files in folder (made when missing), one of them in a sub-folder.
void Fill(const fs::path& folder, int count) {
  fs::create_directories(folder / "sub");
  for (int i = 0; i < count; ++i)
    std::ofstream(folder / (i ? "image" + std::to_string(i) + ".bmp" : "sub/placeholder.bmp")) << "BM";
}

// Entries removed on the process's cleaning thread so far.
u64 RemovedByTheCleaner() {
  u64 removed = 0;
  CleanBesideTheWindow([&removed] { removed = PageEntriesRemovedOnThisThread(); });
  FinishCleaning();
  return removed;
}

// The editor's end: the cleaner stops with a removal under way and more queued behind it.
// Its stop returns without removing a file more, runs none of the backlog, and drops what
// is posted after it unrun.
TEST(PageCleaner, AStopLeavesTheRemovalUnderWayAndTheBacklog) {
  TTestFolder dir;
  constexpr int kFiles = 100;
  const fs::path underWay = dir.Dir() / "under-way";
  const std::vector<fs::path> backlog = {dir.Dir() / "next", dir.Dir() / "last"};
  for (const fs::path& folder : {underWay, backlog[0], backlog[1]}) Fill(folder, kFiles);
  const size_t entries = EntriesIn(underWay);

  u64 removedUnderWay = ~u64(0);
  int backlogRun = 0;
  auto heldAfter = std::make_shared<int>(0);
  {
    TPageCleaner cleaner;
    std::atomic<bool> started = false;
    cleaner.Post([&] {
      // The stop comes while this task runs: the removal it then starts gives up at once.
      started = true;
      while (!cleaner.Stopping()) std::this_thread::yield();
      const u64 before = PageEntriesRemovedOnThisThread();
      RemovePageFolder(underWay.string());
      removedUnderWay = PageEntriesRemovedOnThisThread() - before;
    });
    for (const fs::path& folder : backlog)
      cleaner.Post([&backlogRun, folder] {
        ++backlogRun;
        RemovePageFolder(folder.string());
      });
    while (!started) std::this_thread::yield();
    cleaner.Stop();
    cleaner.Post([&backlogRun, heldAfter] { ++backlogRun; });
    EXPECT_EQ(heldAfter.use_count(), 1) << "a task posted after the stop is dropped with what it holds";
  }
  EXPECT_EQ(removedUnderWay, 0u) << "entries removed after the stop";
  EXPECT_EQ(EntriesIn(underWay), entries);
  EXPECT_EQ(backlogRun, 0) << "queued tasks run after the stop";
  for (const fs::path& folder : backlog) EXPECT_EQ(EntriesIn(folder), entries) << folder;
}

// A child process that makes a page folder of files as a page does and then either ends
// at once (as an editor that quit with its removal left) or stays until released.
struct THolder {
  pid_t pid = -1;
  fs::path folder;
  int release = -1;  // closed to let it end
};

THolder StartHolder(int files, bool stays) {
  int path[2], wait[2] = {-1, -1};
  if (pipe(path) != 0 || (stays && pipe(wait) != 0)) return {};
  THolder holder;
  holder.pid = fork();
  if (holder.pid == 0) {
    close(path[0]);
    if (stays) close(wait[1]);
    const std::string folder = MakePageFolder();
    if (!folder.empty()) Fill(folder, files);
    const std::string line = folder + "\n";
    if (write(path[1], line.data(), line.size()) != ssize_t(line.size())) _exit(2);
    char byte = 0;
    if (stays) (void)!read(wait[0], &byte, 1);
    _exit(0);
  }
  close(path[1]);
  if (stays) close(wait[0]);
  std::string line;
  char c = 0;
  while (read(path[0], &c, 1) == 1 && c != '\n') line += c;
  close(path[0]);
  holder.folder = line;
  holder.release = wait[1];
  return holder;
}

bool EndedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A start hands the page folders that ended editors left to the cleaner, which removes
// them; a folder another editor still holds and one this editor's page uses stay, as do
// other programs' folders of the temporary folder and a link named as a page folder.
TEST(PageCleaner, AStartRemovesTheFoldersEndedEditorsLeftAndNoneInUse) {
  TTestFolder dir;
  const fs::path temp = dir.Dir() / "tmp";
  fs::create_directories(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  constexpr int kFiles = 50;
  const THolder ended = StartHolder(kFiles, false);
  const THolder live = StartHolder(kFiles, true);
  ASSERT_TRUE(EndedWell(ended.pid));
  ASSERT_FALSE(ended.folder.empty());
  ASSERT_FALSE(live.folder.empty());
  const std::string used = MakePageFolder();
  ASSERT_FALSE(used.empty());
  Fill(used, kFiles);
  Fill(temp / "TMP_a1b2c3", kFiles);  // another program's
  Fill(dir.Dir() / "elsewhere", kFiles);
  fs::create_directory_symlink(dir.Dir() / "elsewhere", temp / (std::string(kPageFolderPrefix) + "link"));
  const size_t entries = EntriesIn(used);

  const u64 before = RemovedByTheCleaner();
  RemoveLeftPageFolders();
  const u64 removed = RemovedByTheCleaner() - before;
  EXPECT_FALSE(fs::exists(ended.folder)) << "the ended editor's folder is removed";
  EXPECT_EQ(removed, entries + 1) << "its entries and itself, all on the cleaning thread";
  EXPECT_EQ(EntriesIn(live.folder), entries) << "the live editor's folder stays whole";
  EXPECT_EQ(EntriesIn(used), entries) << "this editor's page folder stays whole";
  EXPECT_EQ(EntriesIn(temp / "TMP_a1b2c3"), entries);
  EXPECT_EQ(EntriesIn(dir.Dir() / "elsewhere"), entries) << "nothing is removed through the link";

  // Once the other editor ends, the next start takes its folder too; this one's own goes
  // as its page lets it go.
  close(live.release);
  ASSERT_TRUE(EndedWell(live.pid));
  RemoveLeftPageFolders();
  LetPageFolderGo(used);
  FinishCleaning();
  unsetenv("TMPDIR");
  EXPECT_FALSE(fs::exists(live.folder));
  EXPECT_FALSE(fs::exists(used));
}

}  // namespace
