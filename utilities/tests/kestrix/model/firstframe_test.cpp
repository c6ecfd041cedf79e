// The first-frame note the start-up benchmark reads.
#include <gtest/gtest.h>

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

TEST(FirstFrameNote, OnlyTheFirstCallWritesTheMomentAndTheProcessorTimeWhole) {
  const TTestFolder folder;
  const fs::path file = folder.Dir() / "first_frame";
  fs::remove(file);
  setenv(kFirstFrameFileVariable, file.c_str(), 1);
  const long long before = MonotonicNs();
  NoteFirstFrame();
  const long long after = MonotonicNs();
  long long wall = 0, cpu = 0;
  std::string rest;
  {
    std::ifstream in(file);
    ASSERT_TRUE(in >> wall >> cpu) << "no note in " << file;
    in >> rest;
  }
  EXPECT_GE(wall, before);
  EXPECT_LE(wall, after);
  EXPECT_GT(cpu, 0);
  EXPECT_TRUE(rest.empty());
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
  // Later frames leave the note alone.
  fs::remove(file);
  NoteFirstFrame();
  EXPECT_FALSE(fs::exists(file));
  unsetenv(kFirstFrameFileVariable);
}

}  // namespace
