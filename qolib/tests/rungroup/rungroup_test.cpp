// The group runner (qo_run_group) given the faulty tests of rungroupcases.cpp: what each test
// did is read from the program, never from what a test prints; a process's leftover
// children end with it, and nothing outlives a runner killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testfolder.h"

extern char** environ;

namespace rungroup {
namespace {

struct TRun {
  pid_t pid = -1;
  int output = -1;  // the runner's output and that of all it started, one pipe
};

// Starts the runner on the cases' tests named (RunGroupCase.<name>, all in one filter).
TRun Start(const std::vector<std::string>& names, const std::string& pids, int testTimeout) {
  std::vector<std::string> args = {QO_RUN_GROUP, "--test-timeout", std::to_string(testTimeout), "--group-timeout", "900",
                                   QO_RUNGROUP_CASES};
  std::string filter;
  for (const std::string& name : names) filter += (filter.empty() ? "" : ":") + ("RunGroupCase." + name);
  args.push_back(filter);
  for (const std::string& name : names) args.push_back("RunGroupCase." + name);
  std::vector<std::string> env = {"QO_RUNGROUP_CASES=1", "QO_RUNGROUP_PIDS=" + pids};
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "QO_TEST_TIMEOUT=", 16) != 0) env.push_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  for (std::string& var : env) envp.push_back(var.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int pipeFds[2];
  TRun run;
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  if (posix_spawn(&run.pid, QO_RUN_GROUP, &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  run.output = pipeFds[0];
  return run;
}

// The output until its end: until nothing holds the pipe any more. Empty-handed after 120 s.
bool ReadToEnd(int fd, std::string* out) {
  char block[65536];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, 120000) <= 0) return false;
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    out->append(block, size_t(n));
  }
}

// Runs the runner to its end: its status, its output, whether the output ended.
struct TFinished {
  int status = -1;
  std::string output;
  bool ended = false;
};
TFinished Finish(TRun run) {
  TFinished finished;
  finished.ended = ReadToEnd(run.output, &finished.output);
  close(run.output);
  if (run.pid > 0) waitpid(run.pid, &finished.status, 0);
  return finished;
}

std::vector<pid_t> ReadPids(const std::string& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (int pid; in >> pid;) pids.push_back(pid_t(pid));
  return pids;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Whether the process ends within 30 s (a zombie has ended: its parent reaps it).
bool Ends(pid_t pid) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watch{fd, POLLIN, 0};
  const bool ended = poll(&watch, 1, 30000) == 1;
  close(fd);
  return ended;
}

// Each case's group and what its closing summary must hold; every such group fails.
struct TCase {
  const char* what;
  std::vector<std::string> tests;
  int testTimeout;
  std::vector<std::string> lines;  // each must appear in the output
};

TEST(RunGroupTest, EveryFaultNamesItsTestWithTheReasonAndTheTestsAfterItRunInAFreshProcess) {
  const TCase kCases[] = {
      {"a pass, a skip and a failure",
       {"Passes", "IsSkipped", "Fails"},
       300,
       {"[==========] Group: 3 tests in 1 process(es): 1 passed, 1 skipped, 1 failed or without a result\n",
        "[  FAILED  ] RunGroupCase.Fails (rungroupcases.cpp:", "a failure's message)\n"}},
      {"a printed result line of the next test, then a crash",
       {"PrintsTheNextTestsResultAndCrashes", "RunsAfterTheFakeResult"},
       300,
       {"2 tests in 2 process(es): 0 passed, 0 skipped, 2 failed",
        "[  FAILED  ] RunGroupCase.PrintsTheNextTestsResultAndCrashes (no result: the process was ended by signal 6 "
        "(SIGABRT) during it)\n",
        "[  FAILED  ] RunGroupCase.RunsAfterTheFakeResult (rungroupcases.cpp:", "it ran, in a fresh process)\n"}},
      {"an abort, an exit(0) and an _exit(3)",
       {"Aborts", "ExitsWithZero", "ExitsWithThree", "PassesLast"},
       300,
       {"4 tests in 4 process(es): 1 passed, 0 skipped, 3 failed",
        "[  FAILED  ] RunGroupCase.Aborts (no result: the process was ended by signal 6 (SIGABRT) during it)\n",
        "[  FAILED  ] RunGroupCase.ExitsWithZero (no result: the process exited with status 0 during it)\n",
        "[  FAILED  ] RunGroupCase.ExitsWithThree (no result: the process exited with status 3 during it)\n"}},
      {"a hang", {"Hangs", "PassesLast"}, 2,
       {"2 tests in 2 process(es): 1 passed, 0 skipped, 1 failed",
        "[  FAILED  ] RunGroupCase.Hangs (no result: stopped after 2 s)\n"}},
#if defined(__SANITIZE_ADDRESS__)
      {"a sanitizer's report", {"OverflowsAHeapBlock", "PassesLast"}, 300,
       {"2 tests in 2 process(es): 1 passed, 0 skipped, 1 failed",
        "[  FAILED  ] RunGroupCase.OverflowsAHeapBlock (no result: a sanitizer's report ended the process (exited with "
        "status 1) during it)\n"}},
      {"a leak", {"Leaks", "Passes"}, 300,
       {"2 tests in 1 process(es): 2 passed, 0 skipped, 0 failed",
        "[  FAILED  ] a leak (or another sanitizer's report) at the exit of the process (exited with status 1); the 2 "
        "test(s) that ran in it: RunGroupCase.Passes RunGroupCase.Leaks\n"}},
#endif
  };
  TTestFolder folder;
  for (const TCase& c : kCases) {
    const TFinished run = Finish(Start(c.tests, folder.Path("pids"), c.testTimeout));
    const std::string summary = run.output.substr(std::min(run.output.find("[==========] Group"), run.output.size()));
    EXPECT_TRUE(run.ended) << c.what;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << c.what << ": status " << run.status;
    for (const std::string& line : c.lines)
      EXPECT_NE(summary.find(line), std::string::npos) << c.what << ": no \"" << line << "\" in\n" << summary;
  }
}

// A child left running (in a session of its own, holding the output) ends with its
// process, and 20 MB without a line break pass through whole: both groups pass at once, far
// inside a test's limit.
TEST(RunGroupTest, LeftoverChildrenEndWithTheirProcessAndLongLinesPassThrough) {
  TTestFolder folder;
  const std::string pids = folder.Path("pids");
  const TFinished run =
      Finish(Start({"LeavesAChildHoldingTheOutput", "WritesTwentyMegabytesWithoutALineBreak", "Passes"}, pids, 120));
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output.substr(run.output.size() - 2000);
  EXPECT_NE(run.output.find(std::string(20 << 20, 'x')), std::string::npos);
  EXPECT_NE(run.output.find("[==========] Group: 3 tests in 1 process(es): 3 passed, 0 skipped, 0 failed or without a "
                            "result\n"),
            std::string::npos);
  const std::vector<pid_t> children = ReadPids(pids);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(Gone(children[0])) << "the child " << children[0] << " outlived its process";
}

// A runner killed by SIGKILL (ctest's timeout) takes its keeper, the program and the
// program's child that left its session with it: nothing holds the output after.
TEST(RunGroupTest, NothingOutlivesARunnerKilled) {
  TTestFolder folder;
  const std::string pids = folder.Path("pids");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.Dir().c_str(), IN_CLOSE_WRITE), 0);
  TRun run = Start({"HangsWithAChildUntilTheRunnerIsKilled"}, pids, 300);
  ASSERT_GT(run.pid, 0);
  // The case notes the keeper, the program and the child, then hangs.
  std::string output;
  for (pollfd fds[2] = {{watch, POLLIN, 0}, {run.output, POLLIN, 0}}; ReadPids(pids).size() < 3;) {
    ASSERT_GT(poll(fds, 2, 60000), 0) << "the case noted " << ReadPids(pids).size() << " of 3 processes";
    char events[4096];
    if (fds[0].revents) {
      ASSERT_GT(read(watch, events, sizeof events), 0);
    }
    if (fds[1].revents) {
      const ssize_t n = read(run.output, events, sizeof events);
      ASSERT_GT(n, 0) << "the runner's output ended: " << output;
      output.append(events, size_t(n));
    }
  }
  close(watch);
  ASSERT_EQ(kill(run.pid, SIGKILL), 0);
  const TFinished killed = Finish(run);
  EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.status;
  EXPECT_TRUE(killed.ended) << "the output was held open";
  for (const pid_t pid : ReadPids(pids)) EXPECT_TRUE(Ends(pid)) << pid << " outlived the runner";
}

}  // namespace
}  // namespace rungroup
