// The main of every test program. Run alone it is GoogleTest's own main. Run by the group
// runner (qo_run_group, see rungroup.cpp), which names a file in QO_TEST_EVENTS, it also
// writes there a line as each test starts and ends, and as GoogleTest's run ends: the
// runner learns what happened from these, never from what a test prints. Each line is one
// write(2), so a line written before a crash is there after it.
//
//   <event> <CLOCK_MONOTONIC ms> [<test>] [<detail>]
//
//   begin                        the run began
//   start Suite.Test
//   end Suite.Test passed|skipped|failed [where the first failure was: its message]
//   outside <what>: <failure>    a failure outside any test (a suite's set-up or tear-down)
//   done                         the run ended (what follows is the process's exit)
//   sanitizer                    a sanitizer's report ends the process (a leak at exit)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The file and the process that writes it: plain globals, as the sanitizer's death callback
// may write after GoogleTest's objects are gone.
int gEventFd = -1;
pid_t gEventPid = 0;

// A forked child (a death test's, a test's own) shares the file, and its events are not the
// program's.
// It allocates nothing: the sanitizer's death callback calls it too.
void Write(const char* event, const std::string& detail = "") {
  if (gEventFd < 0 || getpid() != gEventPid) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[4096];
  int size = snprintf(line, sizeof line, "%s %lld%s%s\n", event, now.tv_sec * 1000LL + now.tv_nsec / 1000000,
                      detail.empty() ? "" : " ", detail.c_str());
  if (size >= int(sizeof line)) {  // a long name or message: cut, still one line
    size = int(sizeof line);
    line[size - 1] = '\n';
  }
  for (int done = 0; size > 0 && done < size;) {
    const ssize_t n = write(gEventFd, line + done, size_t(size - done));
    if (n <= 0) return;
    done += int(n);
  }
}

class TEventLog : public ::testing::EmptyTestEventListener {
 public:

  void OnTestProgramStart(const ::testing::UnitTest&) override { Write("begin"); }
  void OnTestStart(const ::testing::TestInfo& test) override { Write("start", Name(test)); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    if (result.Failed())
      Write("end", Name(test) + " failed " + FirstFailure(result));
    else
      Write("end", Name(test) + (result.Skipped() ? " skipped" : " passed"));
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    if (suite.ad_hoc_test_result().Failed())
      Write("outside", std::string(suite.name()) + ": " + FirstFailure(suite.ad_hoc_test_result()));
  }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.ad_hoc_test_result().Failed())
      Write("outside", "the program's environment: " + FirstFailure(unit.ad_hoc_test_result()));
    Write("done");
  }

 private:
  static std::string Name(const ::testing::TestInfo& test) {
    return std::string(test.test_suite_name()) + "." + test.name();
  }
  // Where the first failure was and its message on one line, short: the runner's summary
  // gives it beside the test's name.
  static std::string FirstFailure(const ::testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result.GetTestPartResult(i);
      if (!part.failed()) continue;
      std::string where = part.file_name() ? std::string(part.file_name()) : "unknown file";
      where = where.substr(where.find_last_of('/') + 1);
      if (part.line_number() >= 0) where += ":" + std::to_string(part.line_number());
      std::string message;
      bool blank = true;
      for (const char* c = part.summary() ? part.summary() : ""; *c && message.size() < 200; ++c) {
        const bool space = *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n';
        if (*c == '\n' && !message.empty()) message += " |";
        if (space && !blank) message += ' ';
        if (!space) message += *c;
        blank = space;
      }
      while (!message.empty() && message.back() == ' ') message.pop_back();
      if (*(part.summary() ? part.summary() : "") && message.size() >= 200) message += "...";
      return where + ": " + message;
    }
    return "failed";
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* path = getenv("QO_TEST_EVENTS"); path && *path) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      perror(path);
      return 2;
    }
    // A death test's child is this program started again: its events are not the run's.
    unsetenv("QO_TEST_EVENTS");
    gEventFd = fd;
    gEventPid = getpid();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TEventLog);
#if defined(__SANITIZE_ADDRESS__)
    // Called as the sanitizer ends the process: after "done", a leak found at the exit.
    __sanitizer_set_death_callback([] { Write("sanitizer"); });
#endif
  }
  return RUN_ALL_TESTS();
}
