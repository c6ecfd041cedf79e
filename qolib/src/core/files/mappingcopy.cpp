#include "core/files/mappingcopy.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::atomic<bool> gRefused{false};
constinit thread_local u64 tCopies = 0;

// The process's own id, asked once (the C library asks the kernel at every getpid) and
// again in a forked child, whose copies must read its own memory, not its parent's.
std::atomic<pid_t> gSelf{0};
std::once_flag gForkWatch;

void AskSelf() { gSelf.store(getpid(), std::memory_order_relaxed); }

pid_t Self() {
  std::call_once(gForkWatch, [] {
    AskSelf();
    pthread_atfork(nullptr, nullptr, AskSelf);
  });
  return gSelf.load(std::memory_order_relaxed);
}

}  // namespace

i64 CopyFromMapping(void* to, const void* from, size_t size) {
  if (gRefused.load(std::memory_order_relaxed)) {
    errno = EPERM;
    return -1;
  }
  const pid_t self = Self();
  size_t copied = 0;
  while (copied < size) {
    iovec local{static_cast<u8*>(to) + copied, size - copied};
    iovec remote{const_cast<u8*>(static_cast<const u8*>(from) + copied), size - copied};
    ++tCopies;
    const ssize_t n = process_vm_readv(self, &local, 1, &remote, 1, 0);
    if (n > 0) {
      copied += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The page at from + copied cannot be read (the file no longer holds it).
    if (n == 0 || errno == EFAULT) break;
    if (errno == ENOSYS || errno == EPERM) gRefused.store(true, std::memory_order_relaxed);
    return -1;
  }
  return i64(copied);
}

bool MappingCopiesRefused() { return gRefused.load(std::memory_order_relaxed); }

u64 GetMappingCopiesOnThisThread() { return tCopies; }
