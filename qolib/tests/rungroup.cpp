// qo_run_group: runs one group of a GoogleTest program's tests for ctest (see
// cmake/QoTestGroups.cmake) and fails it unless every test of the group reported a result:
//
//   qo_run_group --test-timeout S --group-timeout S <program> <filter> <test>...
//
// The program runs with the group's filter and writes to this runner's output. What its
// tests did the runner reads from the events the program's main writes to a file the
// runner names (testmain.cpp), never from what a test prints. A test that runs longer than
// the test timeout (QO_TEST_TIMEOUT overrides it) is stopped with its process. When a
// process ends before all its tests reported (a crash, a sanitizer's report, an exit(0), a
// stopped hang), the test it ended in is named, and the tests that did not run are run in a
// fresh process, so one run shows every failure. A process that fails after its last test
// (a leak found at its exit) is named with the tests that ran in it. The closing summary
// names every failed test with its reason and every test without a result.
//
// The program runs in a session of its own, below a keeper that adopts whatever it leaves
// (a subreaper): what a process started is ended with it, so nothing holds the output
// after it. The keeper ends them too when this runner dies, even by SIGKILL.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

long long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The runner's own lines, between the program's: its output is the program's too.
void Say(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    return "was ended by signal " + std::to_string(sig) + (name ? " (SIG" + std::string(name) + ")" : "");
  }
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// This process's children, read from /proc: after the program ended, what it left behind
// is adopted here.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = pid_t(atoi(entry->d_name));
    if (pid <= 0) continue;
    char path[64], stat[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const char* close = strrchr(stat, ')');
    int ppid = 0;
    if (close && sscanf(close + 1, " %*c %d", &ppid) == 1 && ppid == self) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

struct TResult {
  std::string outcome;  // passed, skipped or failed; empty while none
  std::string reason;
};

class TGroup {
 public:
  TGroup(std::string program, std::vector<std::string> tests, int testTimeout, int groupTimeout, int signals)
      : mProgram(std::move(program)),
        mTests(std::move(tests)),
        mTestTimeout(testTimeout),
        mGroupTimeout(groupTimeout),
        mSignals(signals) {
    for (const std::string& test : mTests) mResults[test];
    mGroupDeadline = NowMs() + groupTimeout * 1000LL;
  }
  ~TGroup() { RemoveWork(); }

  int Run(std::string filter);

 private:
  void RunProcess(const std::string& filter);
  bool Wait(pid_t program, long long until, int* status);
  void ReadEvents(const std::string& file, size_t* offset, std::string* partial);
  void Event(const std::string& line);
  void EndLeftovers(pid_t program);
  void Stop(int sig);
  void RemoveWork() {
    for (const std::string& file : mFiles) unlink(file.c_str());
    if (!mWork.empty()) rmdir(mWork.c_str());
  }

  std::string mProgram;
  std::vector<std::string> mTests;
  int mTestTimeout, mGroupTimeout;
  int mSignals;  // a signalfd of SIGCHLD and the signals that end the runner
  long long mGroupDeadline;
  std::string mWork;
  std::vector<std::string> mFiles;
  std::map<std::string, TResult> mResults;
  std::vector<std::string> mProcessFailures;  // one line per process that failed outside a test
  int mProcesses = 0;

  // What the running process reported so far.
  std::vector<std::string> mStarted;
  std::string mCurrent;
  long long mLastEvent = 0;
  bool mBegun = false, mDone = false, mSanitizer = false;
  std::vector<std::string> mOutside;
};

// One event line of testmain.cpp: "<event> <ms> [<rest>]".
void TGroup::Event(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string event = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  const size_t restAt = rest.find(' ');
  const long long at = atoll(rest.c_str());
  rest = restAt == std::string::npos ? "" : rest.substr(restAt + 1);
  if (at > mLastEvent) mLastEvent = at;
  if (event == "begin") {
    mBegun = true;
  } else if (event == "start") {
    mCurrent = rest;
    mStarted.push_back(rest);
  } else if (event == "end") {
    const size_t nameEnd = rest.find(' ');
    const std::string name = rest.substr(0, nameEnd);
    std::string outcome = nameEnd == std::string::npos ? "" : rest.substr(nameEnd + 1);
    const size_t outcomeEnd = outcome.find(' ');
    const std::string reason = outcomeEnd == std::string::npos ? "" : outcome.substr(outcomeEnd + 1);
    outcome = outcome.substr(0, outcomeEnd);
    if (auto found = mResults.find(name); found != mResults.end()) {
      found->second.outcome = outcome == "passed" || outcome == "skipped" ? outcome : "failed";
      if (found->second.outcome == "failed") found->second.reason = reason;
    }
    if (name == mCurrent) mCurrent.clear();
  } else if (event == "outside") {
    mOutside.push_back(rest);
  } else if (event == "done") {
    mDone = true;
  } else if (event == "sanitizer") {
    mSanitizer = true;
  }
}

// Reads the whole lines the program added to its event file since the last call.
void TGroup::ReadEvents(const std::string& file, size_t* offset, std::string* partial) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char block[65536];
  for (ssize_t n; (n = pread(fd, block, sizeof block, off_t(*offset))) > 0;) {
    *offset += size_t(n);
    partial->append(block, size_t(n));
  }
  close(fd);
  for (size_t end; (end = partial->find('\n')) != std::string::npos;) {
    Event(partial->substr(0, end));
    partial->erase(0, end + 1);
  }
}

// Waits until the program ends (true, with its status) or until the time given (false).
// Whatever else ends is reaped on the way; a signal that ends the runner stops the group.
bool TGroup::Wait(pid_t program, long long until, int* status) {
  for (;;) {
    for (int st;;) {
      const pid_t pid = waitpid(-1, &st, WNOHANG);
      if (pid <= 0) break;
      if (pid == program) {
        *status = st;
        return true;
      }
    }
    const long long left = until - NowMs();
    if (left <= 0) return false;
    pollfd watch{mSignals, POLLIN, 0};
    if (poll(&watch, 1, int(std::min(left, 60000LL))) > 0) {
      signalfd_siginfo info;
      while (read(mSignals, &info, sizeof info) == ssize_t(sizeof info))
        if (info.ssi_signo != SIGCHLD) Stop(int(info.ssi_signo));
    }
  }
}

// Ends what the program left: its session at once, then whatever this keeper adopted (a
// child that left the session, a child's child), until nothing of it is left.
void TGroup::EndLeftovers(pid_t program) {
  if (program > 0) kill(-program, SIGKILL);
  for (;;) {
    int st;
    const pid_t pid = waitpid(-1, &st, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) return;  // no child left
    for (const pid_t child : Children()) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
    }
    pollfd watch{mSignals, POLLIN, 0};
    if (poll(&watch, 1, 100) > 0) {
      signalfd_siginfo info;
      while (read(mSignals, &info, sizeof info) == ssize_t(sizeof info)) {
      }
    }
  }
}

// The runner was told to end (or died, for the keeper): nothing of the group outlives it.
void TGroup::Stop(int sig) {
  EndLeftovers(0);
  Say("\n[----------] The runner was ended by signal " + std::to_string(sig) + ": the group's processes ended with it\n");
  RemoveWork();
  _exit(128 + sig);
}

void TGroup::RunProcess(const std::string& filter) {
  ++mProcesses;
  const std::string events = mWork + "/events" + std::to_string(mProcesses);
  mFiles.push_back(events);
  const int created = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (created >= 0) close(created);
  mStarted.clear();
  mCurrent.clear();
  mBegun = mDone = mSanitizer = false;
  mOutside.clear();
  mLastEvent = NowMs();

  const pid_t keeper = getpid();
  const std::string filterArg = "--gtest_filter=" + filter;
  const pid_t program = fork();
  if (program < 0) {
    mProcessFailures.push_back(std::string("the runner could not start a process: ") + strerror(errno));
    return;
  }
  if (program == 0) {
    // A session of its own: a stopped test's children go with it. It dies with the keeper.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != keeper) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    setenv("QO_TEST_EVENTS", events.c_str(), 1);
    const char* argv[] = {mProgram.c_str(), filterArg.c_str(), "--gtest_color=no", "--gtest_brief=0", nullptr};
    execv(mProgram.c_str(), const_cast<char* const*>(argv));
    fprintf(stderr, "cannot run %s: %s\n", mProgram.c_str(), strerror(errno));
    _exit(127);
  }

  size_t offset = 0;
  std::string partial, stopped;
  int status = 0;
  for (;;) {
    ReadEvents(events, &offset, &partial);
    const long long deadline = std::min(mLastEvent + mTestTimeout * 1000LL, mGroupDeadline);
    if (Wait(program, deadline, &status)) break;
    ReadEvents(events, &offset, &partial);
    if (NowMs() < std::min(mLastEvent + mTestTimeout * 1000LL, mGroupDeadline)) continue;
    stopped = NowMs() >= mGroupDeadline ? "stopped as the group's " + std::to_string(mGroupTimeout) + " s ran out"
                                         : "stopped after " + std::to_string(mTestTimeout) + " s";
    kill(-program, SIGKILL);
    kill(program, SIGKILL);
    while (!Wait(program, NowMs() + 60000, &status)) {
    }
    break;
  }
  EndLeftovers(program);
  ReadEvents(events, &offset, &partial);

  if (!mCurrent.empty() && mResults.count(mCurrent) && mResults[mCurrent].outcome.empty()) {
    TResult& result = mResults[mCurrent];
    result.outcome = "failed";
    if (!stopped.empty())
      result.reason = "no result: " + stopped;
    else if (mSanitizer)
      result.reason = "no result: a sanitizer's report ended the process (" + DescribeStatus(status) + ") during it";
    else
      result.reason = "no result: the process " + DescribeStatus(status) + " during it";
    Say("[----------] " + mCurrent + ": " + result.reason + "\n");
    return;
  }
  // GoogleTest exits with 1 when a test failed; any other end is the process's own.
  bool failedHere = !mOutside.empty();
  for (const std::string& name : mStarted)
    if (mResults.count(name) && mResults[name].outcome == "failed") failedHere = true;
  const bool statusOwn = WIFSIGNALED(status) || (WEXITSTATUS(status) != 0 && !(WEXITSTATUS(status) == 1 && failedHere));
  std::string ended;
  if (!stopped.empty())
    ended = "the process was " + stopped + " outside any test";
  else if (mSanitizer && mDone)
    ended = "a leak (or another sanitizer's report) at the exit of the process (" + DescribeStatus(status) + ")";
  else if (mSanitizer)
    ended = "a sanitizer's report ended the process (" + DescribeStatus(status) + ") outside any test";
  else if (!mBegun)
    ended = "the process " + DescribeStatus(status) + " before GoogleTest began";
  else if (!mDone)
    ended = "the process " + DescribeStatus(status) + " before GoogleTest's end, outside any test";
  else if (statusOwn)
    ended = "the process " + DescribeStatus(status) + " at its exit, after its tests ended";
  for (const std::string& outside : mOutside) {
    mProcessFailures.push_back("a failure outside any test, in " + outside);
    Say("[----------] A failure outside any test, in " + outside + "\n");
  }
  if (ended.empty()) return;
  std::string ran = "no test ran in it";
  if (!mStarted.empty()) {
    ran = "the " + std::to_string(mStarted.size()) + " test(s) that ran in it:";
    for (const std::string& name : mStarted) ran += " " + name;
  }
  mProcessFailures.push_back(ended + "; " + ran);
  ended[0] = char(toupper(ended[0]));
  Say("[----------] " + ended + "\n");
}

int TGroup::Run(std::string filter) {
  std::string base = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string work = base + "/qo-group.XXXXXX";
  if (!mkdtemp(work.data())) {
    perror("qo_run_group: mkdtemp");
    return 1;
  }
  mWork = work;
  std::vector<std::string> pending = mTests;
  for (int round = 0; !pending.empty(); ++round) {
    if (round > 0) {
      Say("\n[----------] " + std::to_string(pending.size()) +
          " of the group's tests did not run: running them in a fresh process\n");
      filter.clear();
      for (const std::string& test : pending) filter += (filter.empty() ? "" : ":") + test;
    }
    RunProcess(filter);
    std::vector<std::string> left;
    for (const std::string& test : pending)
      if (mResults[test].outcome.empty()) left.push_back(test);
    if (mStarted.empty() || NowMs() >= mGroupDeadline) {
      for (const std::string& test : left) {
        mResults[test].outcome = "failed";
        mResults[test].reason = mStarted.empty()
                                    ? "not run: the process ran none of its tests"
                                    : "not run: the group's " + std::to_string(mGroupTimeout) + " s ran out";
      }
      left.clear();
    }
    pending = left;
  }

  // The summary closes the output, which a long run may have cut in its middle.
  int passed = 0, skipped = 0;
  std::vector<std::string> failed;
  for (const std::string& test : mTests) {
    const TResult& result = mResults[test];
    if (result.outcome == "passed")
      ++passed;
    else if (result.outcome == "skipped")
      ++skipped;
    else
      failed.push_back("[  FAILED  ] " + test + (result.reason.empty() ? "" : " (" + result.reason + ")") + "\n");
  }
  std::string summary = "\n[==========] Group: " + std::to_string(mTests.size()) + " tests in " +
                        std::to_string(mProcesses) + " process(es): " + std::to_string(passed) + " passed, " +
                        std::to_string(skipped) + " skipped, " + std::to_string(failed.size()) +
                        " failed or without a result\n";
  for (const std::string& line : failed) summary += line;
  for (const std::string& failure : mProcessFailures) summary += "[  FAILED  ] " + failure + "\n";
  Say(summary);
  return failed.empty() && mProcessFailures.empty() ? 0 : 1;
}

int Usage() {
  fprintf(stderr, "usage: qo_run_group --test-timeout S --group-timeout S <program> <filter> <test>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int testTimeout = 300, groupTimeout = 900, at = 1;
  for (; at + 1 < argc; at += 2) {
    if (strcmp(argv[at], "--test-timeout") == 0)
      testTimeout = atoi(argv[at + 1]);
    else if (strcmp(argv[at], "--group-timeout") == 0)
      groupTimeout = atoi(argv[at + 1]);
    else
      break;
  }
  if (const char* timeout = getenv("QO_TEST_TIMEOUT"); timeout && *timeout) testTimeout = atoi(timeout);
  if (argc - at < 2 || testTimeout <= 0 || groupTimeout <= 0) return Usage();
  const std::string program = argv[at], filter = argv[at + 1];
  const std::vector<std::string> tests(argv + at + 2, argv + argc);

  // The signals come through a descriptor, in this process and the keeper alike.
  sigset_t handled;
  sigemptyset(&handled);
  for (const int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, sig);
  sigprocmask(SIG_BLOCK, &handled, nullptr);

  // The keeper runs the group; this process only passes on what ends it and its status. Were
  // it killed, the keeper hears it (SIGHUP) and ends the group's processes.
  const pid_t runner = getpid();
  fflush(stdout);
  const pid_t keeper = fork();
  if (keeper < 0) {
    perror("qo_run_group: fork");
    return 1;
  }
  if (keeper == 0) {
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != runner) _exit(129);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int signals = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) {
      perror("qo_run_group: signalfd");
      _exit(1);
    }
    int status;
    {
      TGroup group(program, tests, testTimeout, groupTimeout, signals);
      status = group.Run(filter);
    }
    _exit(status);
  }
  for (;;) {
    int sig = 0;
    if (sigwait(&handled, &sig) != 0) continue;
    if (sig != SIGCHLD) {
      kill(keeper, sig);
      continue;
    }
    int status;
    if (waitpid(keeper, &status, WNOHANG) == keeper)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}
