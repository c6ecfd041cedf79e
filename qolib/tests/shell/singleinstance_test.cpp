// The single-instance rule across processes: a second process of the same executable
// raises the first one's window and exits with code 0 before doing anything else.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "shellfixture.h"
#include "win/shell/instancename.h"
#include "win/shell/processfolders.h"

// Handed to the child so that it sees the lock and XDG folders set for this test process; with
// another lock folder the two would not meet.
extern char** environ;

namespace {

struct TRun {
  // Stays -1 when the pipe, the spawn or the wait fails, or when a signal ends the child, so it
  // cannot pass for a normal exit.
  int mExitCode = -1;
  std::string mOutput;
};

// Runs the helper with one argument and collects its standard output.
TRun RunHelper(const std::string& argument) {
  TRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  // The child needs only the duplicate on standard output; both original ends are closed after the
  // dup2.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::string program = QO_SHELL_HELPER;
  char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never report the end of
  // the output. Reading to the end before waitpid keeps a child with a full pipe from blocking.
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.mOutput.append(buffer, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.mExitCode = WEXITSTATUS(status);
  }
  close(pipeEnds[0]);
  return run;
}

class TSingleInstanceTest : public TShellTest {
 protected:
  void SetUp() override {
    TShellTest::SetUp();
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(QO_SHELL_HELPER, resolved), nullptr);
    mHelperPath = resolved;
    // Built from the resolved helper path, because the test expects the helper to name its window
    // class after its own executable.
    mWindowClass = MakeWindowClassName(MakeInstanceName(ShortenPath(mHelperPath.c_str()))).CStr();
  }

  // This process becomes the running instance of the helper's executable.
  TPlatformData* HoldHelperInstance() {
    // Has to precede NewData, which takes the instance for whatever executable path is set at that
    // time.
    UseExecutable(mHelperPath);
    return NewData("", false);
  }

  std::string mHelperPath;
  std::string mWindowClass;
};

TEST_F(TSingleInstanceTest, AFirstInstanceStarts) {
  TRun run = RunHelper("");
  EXPECT_EQ(run.mExitCode, 0);
  EXPECT_EQ(run.mOutput, "started Helper Game 1.2.3.4\n");
}

TEST_F(TSingleInstanceTest, ASecondInstanceRaisesTheFirstAndExitsWithCodeZero) {
  std::unique_ptr<TPlatformData> first(HoldHelperInstance());
  TRun run = RunHelper("");
  EXPECT_EQ(run.mExitCode, 0);
  EXPECT_EQ(run.mOutput, "raise " + mWindowClass + "\n");
}

TEST_F(TSingleInstanceTest, AllowingSeveralInstancesLetsBothRun) {
  std::unique_ptr<TPlatformData> first(HoldHelperInstance());
  TRun run = RunHelper("--multiple");
  EXPECT_EQ(run.mExitCode, 0);
  EXPECT_EQ(run.mOutput, "started Helper Game 1.2.3.4\n");
}

TEST_F(TSingleInstanceTest, AfterTheFirstInstanceEndsANewOneStarts) {
  // Ends the instance before the helper starts, whereas the tests above keep it alive in a
  // unique_ptr during the run.
  delete HoldHelperInstance();
  TRun run = RunHelper("");
  EXPECT_EQ(run.mOutput, "started Helper Game 1.2.3.4\n");
}

}  // namespace
