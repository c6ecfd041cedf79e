/*
 * Starts programs directly with posix_spawnp and sees that each one started is reaped. One way
 * leaves the program running and waits for it on a detached thread. The other joins its two output
 * streams in a pipe and goes round a loop that checks the deadline, reads what is there and asks
 * whether the program has ended; what is left in the pipe is read after that.
 */
#include "runprogram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

enum TRead { kReadData, kReadNothing, kReadEnd };

// One read of what is there; beyond the limit the bytes are read and dropped.
TRead Drain(int fd, std::string* output, size_t maxOutput) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? kReadNothing : kReadEnd;
  if (n == 0) return kReadEnd;
  // The inner minimum keeps the subtraction from wrapping. With a limit of 2000 and 1900 bytes
  // kept, a read of 300 adds 100 and drops 200.
  const size_t room = maxOutput - std::min(maxOutput, output->size());
  output->append(buffer, std::min(size_t(n), room));
  return kReadData;
}

// The pointers lead into the strings of `argv`, which must stay alive and unchanged while the
// result is used. The null ends the list, as the spawn call requires.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args = ArgumentVector(argv);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // The thread takes the pid by value, since this function returns while the program may still
  // run.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();  // no zombie left behind
  return true;
}

TProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs, size_t maxOutput) {
  TProgramResult result;
  if (argv.empty()) return result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made as 1 and 2 stay open in the program, while the pipe's own descriptors close at
  // exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args = ArgumentVector(argv);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // This process has closed its write end by now; kept open, it would hold off the end of the
  // output for good.
  if (spawned != 0) {
    ::close(fds[0]);
    result.output = "ERROR: An error occurred trying to run program.";
    return result;
  }
  result.started = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool open = true;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.timedOut = true;
      break;
    }
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      // The wait is cut to 50 ms so that an exit is noticed soon even when the program writes
      // nothing, and to the time left, so that the deadline holds.
      if (::poll(&p, 1, int(std::min<long long>(left, 50))) > 0) open = Drain(fds[0], &result.output, maxOutput) != kReadEnd;
    } else {
      ::usleep(5000);
    }
    reaped = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // What the program wrote before it ended.
  if (reaped && open) {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // A process the program started may still hold the pipe open; without blocking, the reads stop
    // once the pipe is empty instead of waiting for it.
    while (Drain(fds[0], &result.output, maxOutput) == kReadData) {
    }
  }
  ::close(fds[0]);
  if (reaped && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}
