#include "core/files/packmapguard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Read by the signal handler without a lock: plain atomics, a slot's range set before
// it is published (begin last) and withdrawn before it is given up.
struct TSlot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> changed{false};
};
constexpr int kSlots = 1024;
TSlot gSlots[kSlots];

struct sigaction gPrevious;
std::once_flag gInstalled;
uintptr_t gPageSize = 4096;

// The action that was there before, as it would have run.
void PassOn(int sig, siginfo_t* info, void* context) {
  if (gPrevious.sa_flags & SA_SIGINFO) {
    if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(sig, info, context);
    return;
  }
  if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
    return;
  }
  // The default action: restored, the faulting access runs again and ends the process
  // as it would have; a bus error sent by another process is sent again.
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGBUS, &plain, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0) {
    for (TSlot& slot : gSlots) {
      const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      if (!begin || at < begin || at >= slot.end.load(std::memory_order_acquire)) continue;
      // Marked before the blank pages appear, so a reader that sees them sees the mark.
      slot.changed.store(true, std::memory_order_seq_cst);
      // The file ends before this page, so before every later one: all of them go blank.
      const uintptr_t page = at & ~(gPageSize - 1);
      const uintptr_t end = slot.end.load(std::memory_order_acquire);
      void* blank = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      errno = savedErrno;
      if (blank != MAP_FAILED) return;
      break;
    }
  }
  errno = savedErrno;
  PassOn(sig, info, context);
}

void Install() {
  gPageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  // On an alternate stack where the thread has one (a fault may come from deep code).
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigaction(SIGBUS, &action, &gPrevious);
}

}  // namespace

int GuardPackMapping(const void* view, size_t size) {
  std::call_once(gInstalled, Install);
  for (int i = 0; i < kSlots; ++i) {
    TSlot& slot = gSlots[i];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true)) continue;
    slot.changed.store(false);
    slot.end.store(reinterpret_cast<uintptr_t>(view) + size, std::memory_order_release);
    slot.begin.store(reinterpret_cast<uintptr_t>(view), std::memory_order_release);
    return i;
  }
  return -1;
}

void UnguardPackMapping(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  gSlots[slot].begin.store(0, std::memory_order_release);
  gSlots[slot].end.store(0, std::memory_order_release);
  gSlots[slot].taken.store(false, std::memory_order_release);
}

const std::atomic<bool>* GetPackMappingMark(int slot) {
  return slot >= 0 && slot < kSlots ? &gSlots[slot].changed : nullptr;
}

void MarkPackMappingChanged(int slot) {
  if (slot >= 0 && slot < kSlots) gSlots[slot].changed.store(true);
}
