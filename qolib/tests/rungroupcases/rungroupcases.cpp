// The tests the group runner's own tests (rungroup/rungroup_test.cpp) give it: each ends
// its process, hangs, leaks or leaves a child behind as a faulty test would. They are no
// group of ctest's; run without QO_RUNGROUP_CASES they only skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// Where a case notes the processes it started (QO_RUNGROUP_PIDS), one a line.
void NotePid(pid_t pid) {
  if (const char* file = getenv("QO_RUNGROUP_PIDS")) {
    FILE* f = fopen(file, "a");
    ASSERT_NE(f, nullptr) << file;
    fprintf(f, "%d\n", int(pid));
    fclose(f);
  }
}

// A child that holds the output in a session of its own until it is killed.
void LeaveAChild() {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  NotePid(child);
}

class RunGroupCase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("QO_RUNGROUP_CASES")) GTEST_SKIP() << "a case of the group runner's tests: QO_RUNGROUP_CASES is not set";
  }
};

TEST_F(RunGroupCase, Passes) {}
TEST_F(RunGroupCase, IsSkipped) { GTEST_SKIP() << "skipped on purpose"; }
TEST_F(RunGroupCase, Fails) { EXPECT_EQ(1 + 1, 3) << "a failure's message"; }

// Prints a line that looks like GoogleTest's result of the next test, then crashes before it.
TEST_F(RunGroupCase, PrintsTheNextTestsResultAndCrashes) {
  printf("[       OK ] RunGroupCase.RunsAfterTheFakeResult (0 ms)\n");
  fflush(stdout);
  abort();
}
TEST_F(RunGroupCase, RunsAfterTheFakeResult) { ADD_FAILURE() << "it ran, in a fresh process"; }

TEST_F(RunGroupCase, Aborts) { abort(); }
TEST_F(RunGroupCase, Hangs) {
  for (;;) pause();
}
TEST_F(RunGroupCase, ExitsWithZero) { exit(0); }
TEST_F(RunGroupCase, ExitsWithThree) { _exit(3); }
[[gnu::noinline]] void Lose() {
  volatile char* lost = new char[1000];
  lost[0] = 1;
}
TEST_F(RunGroupCase, Leaks) { Lose(); }

TEST_F(RunGroupCase, OverflowsAHeapBlock) {
#if defined(__SANITIZE_ADDRESS__)
  volatile char* block = new char[8];
  block[8] = 1;
  delete[] block;
#else
  GTEST_SKIP() << "this build has no address sanitizer";
#endif
}

TEST_F(RunGroupCase, LeavesAChildHoldingTheOutput) { LeaveAChild(); }

TEST_F(RunGroupCase, WritesTwentyMegabytesWithoutALineBreak) {
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < 20; ++i) ASSERT_EQ(fwrite(block.data(), 1, block.size(), stdout), block.size());
  fflush(stdout);
}

// Notes the runner's keeper (its parent), itself and a child that left its session, then
// hangs until the runner is killed.
TEST_F(RunGroupCase, HangsWithAChildUntilTheRunnerIsKilled) {
  NotePid(getppid());
  NotePid(getpid());
  LeaveAChild();
  for (;;) pause();
}

// Defined last, so it runs after any of the others in one process.
TEST_F(RunGroupCase, PassesLast) {}

}  // namespace
