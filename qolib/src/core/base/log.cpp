// Ring log, tracked memory, failure reporting and process utilities.
#include "core/base/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "core/base/log_test_config.h"

const char* const kLogWrapMarker = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

namespace {

// Guards gLogPath and gLogWritePos, and serialises the seek and write of each line.
std::mutex gLogMutex;
TStr gLogPath;  // constant-initialised (null handle): usable before any dynamic initialiser
u32 gLogWritePos = 0;
// A descriptor held back for the log, as the log file is opened for each line: a line
// saying that a program ran out of descriptors is still written.
int gLogReserve = -1;

std::atomic<i32> gMemoryUsed{0};
std::atomic<i32> gMemoryPeak{0};
std::atomic<i32> gMemoryBudget{0};

TFailure gDefaultFailure;
std::atomic<TFailure*> gFailureHandler{&gDefaultFailure};

// Header in front of each tracked block: its size. 16 bytes keep malloc's alignment.
struct alignas(16) TTrackedHeader {
  u32 size;
};

}  // namespace

// ---------------------------------------------------------------------------
// Ring log.

namespace {

// Under gLogMutex. With no descriptor left, the reserve makes room for the file.
FILE* OpenLogFile() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FILE* file = std::fopen(gLogPath.CStr(), "r+be");
    if (!file && errno == ENOENT) file = std::fopen(gLogPath.CStr(), "wbe");
    if (file || (errno != EMFILE && errno != ENFILE) || gLogReserve < 0) return file;
    close(gLogReserve);
    gLogReserve = -1;
  }
  return nullptr;
}

}  // namespace

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogPrintfV(format, args);
  va_end(args);
}

void LogPrintfV(const char* format, va_list args) {
  // Formatted on this thread into its own buffer (any length), before the lock.
  const TStr message = TStr::FormatV(format ? format : "", args);

  char stamp[64];
  const time_t now = time(nullptr);
  if (!ctime_r(&now, stamp)) stamp[0] = 0;
  if (const size_t n = std::strlen(stamp); n > 0 && stamp[n - 1] == '\n') stamp[n - 1] = 0;

  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLogPath.IsEmpty()) return;
  FILE* file = OpenLogFile();
  if (!file) {
    // The line is not lost: standard error has it.
    std::fprintf(stderr, "%s: %s\n", stamp, message.CStr());
    return;
  }
  if (gLogWritePos > kLogWrapLimit) {
    std::fseek(file, static_cast<long>(kLogWrapRestart), SEEK_SET);
    std::fputs(kLogWrapMarker, file);
  } else {
    std::fseek(file, static_cast<long>(gLogWritePos), SEEK_SET);
  }
  std::fputs(stamp, file);
  std::fputs(": ", file);
  std::fputs(message.CStr(), file);
  std::fputc('\n', file);
  const long pos = std::ftell(file);
  if (pos >= 0) gLogWritePos = static_cast<u32>(pos);
  std::fflush(file);
  std::fclose(file);
  if (gLogReserve < 0) gLogReserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void SetLogFile(const char* argument) {
  if (!argument) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogPath = TStr();
    return;
  }
  if (std::strncmp(argument, "__MEMORYMAX__", 13) == 0) {
    // The number follows "__MEMORYMAX__="; a bare "__MEMORYMAX__" reads as 0.
    gMemoryBudget.store(argument[13] ? std::atoi(argument + 14) : 0);
    return;
  }
  struct stat st;
  if (stat(argument, &st) != 0) mkdir(argument, 0755);  // one level
  TStr path(argument);
  if (!path.IsEmpty() && path.CharAt(path.Length() - 1) != '/') path += '/';
  path += "logfile.txt";
  std::lock_guard<std::mutex> lock(gLogMutex);
  unlink(path.CStr());
  gLogPath = path;
  gLogWritePos = 0;
  if (gLogReserve < 0) gLogReserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TStr GetLogPath() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return TStr(gLogPath.CStr());  // a fresh representation: never shared across threads
}

u32 QoLogGetWritePos() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLogWritePos;
}

void QoLogSetWritePos(u32 pos) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLogWritePos = pos;
}

// ---------------------------------------------------------------------------
// Tracked memory.

void* TrackedAlloc(u32 size) {
  void* raw = std::malloc(sizeof(TTrackedHeader) + size);
  if (!raw) return nullptr;  // not counted
  static_cast<TTrackedHeader*>(raw)->size = size;
  const i32 used = gMemoryUsed.fetch_add(static_cast<i32>(size)) + static_cast<i32>(size);
  i32 peak = gMemoryPeak.load();
  while (used > peak && !gMemoryPeak.compare_exchange_weak(peak, used)) {
  }
  return static_cast<TTrackedHeader*>(raw) + 1;
}

void TrackedFree(void* block) {
  if (!block) return;
  TTrackedHeader* header = static_cast<TTrackedHeader*>(block) - 1;
  gMemoryUsed.fetch_sub(static_cast<i32>(header->size));
  std::free(header);
}

i32 GetMemoryUsed() { return gMemoryUsed.load(); }
i32 GetMemoryPeak() { return gMemoryPeak.load(); }
i32 GetMemoryBudget() { return gMemoryBudget.load(); }

void QoMemoryResetCounters() {
  gMemoryUsed.store(0);
  gMemoryPeak.store(0);
  gMemoryBudget.store(0);
}

// ---------------------------------------------------------------------------
// Failure reporting.

TFailure::~TFailure() = default;

void TFailure::Fail(const char* message, i32 line, const char* file) {
  LogPrintf("%s(%d): %s", file ? file : "", static_cast<int>(line), message ? message : "");
}

void TFailure::DebugPrint(const char* text) { LogPrintf("%s", text ? text : ""); }

void SetFailureHandler(TFailure* handler) { gFailureHandler.store(handler ? handler : &gDefaultFailure); }

TFailure* GetFailureHandler() { return gFailureHandler.load(); }

// ---------------------------------------------------------------------------
// Process utilities.

void KillProcess(const char* exeName) {
  if (!exeName) return;
  DIR* proc = opendir("/proc");
  if (!proc) {
    LogPrintf("KillProcess: ERR: Could not open snapshot handle (%s).", exeName);
    return;
  }
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || !end || *end) continue;
    if (static_cast<pid_t>(pid) == self) continue;  // never this process
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%ld/exe", pid);
    char path[4096];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) continue;  // not ours to see, or a kernel thread
    path[n] = 0;
    if (char* deleted = std::strstr(path, " (deleted)")) *deleted = 0;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (strcasecmp(name, exeName) != 0) continue;
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
      LogPrintf("KillProcess: ERR: Could not open process handle (%s).", exeName);
      break;
    }
  }
  closedir(proc);
}

void BoostThrowException(const std::exception& e) {
  const char* what = e.what();
  LogPrintf("BOOST exception thrown: %s", what ? what : "");
  std::fprintf(stderr, "BOOST exception thrown: %s\n", what ? what : "");
  std::abort();
}
