// The first-frame note the start-up benchmark reads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "firstframe.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Only a process's first call writes: the calls run in a child of their own, so the test
// holds however often it is repeated in one process.
TEST(FirstFrameNote, OnlyTheFirstCallWritesTheMomentAndTheProcessorTimeWhole) {
  const TTestFolder folder;
  const fs::path file = folder.Dir() / "first_frame";
  const fs::path first = folder.Dir() / "first_frame.kept";
  fs::remove(file);
  const long long before = MonotonicNs();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kFirstFrameFileVariable, file.c_str(), 1);
    NoteFirstFrame();
    // Later frames leave the note alone: the first one is moved aside, and none comes again.
    std::error_code error;
    fs::rename(file, first, error);
    NoteFirstFrame();
    _exit(error ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const long long after = MonotonicNs();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  long long wall = 0, cpu = 0;
  std::string rest;
  {
    std::ifstream in(first);
    ASSERT_TRUE(in >> wall >> cpu) << "no note in " << first;
    in >> rest;
  }
  EXPECT_GE(wall, before);
  EXPECT_LE(wall, after);
  EXPECT_GT(cpu, 0);
  EXPECT_TRUE(rest.empty());
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
