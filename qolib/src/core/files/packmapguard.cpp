#include "core/files/packmapguard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <pthread.h>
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

// Slots come in chunks linked as they are needed and never freed, so the handler can walk
// them at any moment: a chunk is whole before the link to it is published.
constexpr int kChunkSlots = 256;
struct TChunk {
  TSlot slots[kChunkSlots];
  std::atomic<TChunk*> next{nullptr};
};
TChunk gFirstChunk;
std::mutex gChunkMutex;  // taken by those who add chunks, never by the handler

TSlot* FindSlot(int index) {
  if (index < 0) return nullptr;
  TChunk* chunk = &gFirstChunk;
  for (int i = index / kChunkSlots; chunk && i > 0; --i) chunk = chunk->next.load(std::memory_order_acquire);
  return chunk ? &chunk->slots[index % kChunkSlots] : nullptr;
}

// The action that was there before ours, as sigaction gave it. The handler reads it
// through one atomic pointer; a new one is published whole (and the old ones are kept:
// a handler on another thread may still read them).
std::atomic<const struct sigaction*> gPrevious{nullptr};
const struct sigaction kDefaultAction = [] {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  return plain;
}();
std::mutex gInstallMutex;
bool gInstalled = false;
uintptr_t gPageSize = 4096;

void OnBusError(int sig, siginfo_t* info, void* context);

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &OnBusError;
}

// Runs a handler as its installer asked: its mask (and the signal itself, unless
// SA_NODEFER) blocked while it runs, and with SA_RESETHAND only once.
void RunPrevious(const struct sigaction& previous, int sig, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_RESETHAND) gPrevious.store(&kDefaultAction, std::memory_order_release);
  sigset_t mask = previous.sa_mask, saved;
  if (previous.sa_flags & SA_NODEFER) {
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    pthread_sigmask(SIG_UNBLOCK, &self, &saved);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  } else {
    sigaddset(&mask, sig);
    pthread_sigmask(SIG_BLOCK, &mask, &saved);
  }
  if (previous.sa_flags & SA_SIGINFO)
    previous.sa_sigaction(sig, info, context);
  else
    previous.sa_handler(sig);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The action that was there before, as it would have run.
void PassOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction* previous = gPrevious.load(std::memory_order_acquire);
  if (!previous) previous = &kDefaultAction;
  const bool sent = info->si_code <= 0;  // by kill, sigqueue or raise, not by a fault
  if (!(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN && sent) return;
  if ((previous->sa_flags & SA_SIGINFO) || (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN)) {
    RunPrevious(*previous, sig, info, context);
    return;
  }
  // The default action (a fault is never ignored): restored, the faulting access runs
  // again and ends the process as it would have; a bus error sent by another process is
  // sent again, and delivered as our handler returns.
  sigaction(SIGBUS, &kDefaultAction, nullptr);
  if (sent) raise(SIGBUS);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0) {
    for (TChunk* chunk = &gFirstChunk; chunk; chunk = chunk->next.load(std::memory_order_acquire)) {
      for (TSlot& slot : chunk->slots) {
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
        PassOn(sig, info, context);
        return;
      }
    }
  }
  errno = savedErrno;
  PassOn(sig, info, context);
  errno = savedErrno;
}

// Puts our handler in place unless it is there, keeping whatever was there as the one
// to pass other bus errors on to. Asked at every mapping, so a handler a program set
// after the first pack is chained behind ours from the next pack on.
void Install() {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  if (!gInstalled) gPageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  struct sigaction current = {};
  if (sigaction(SIGBUS, nullptr, &current) != 0 || (gInstalled && IsOurs(current))) return;
  gInstalled = true;
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  // On an alternate stack where the thread has one (a fault may come from deep code);
  // calls a signal sent by another process interrupts restart if the program asked so.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | (current.sa_flags & SA_RESTART);
  gPrevious.store(new struct sigaction(current), std::memory_order_release);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

int GuardPackMapping(const void* view, size_t size) {
  Install();
  std::lock_guard<std::mutex> lock(gChunkMutex);
  int index = 0;
  for (TChunk* chunk = &gFirstChunk;; ++index) {
    TSlot& slot = chunk->slots[index % kChunkSlots];
    bool expected = false;
    if (slot.taken.compare_exchange_strong(expected, true)) {
      slot.changed.store(false);
      slot.end.store(reinterpret_cast<uintptr_t>(view) + size, std::memory_order_release);
      slot.begin.store(reinterpret_cast<uintptr_t>(view), std::memory_order_release);
      return index;
    }
    if (index % kChunkSlots != kChunkSlots - 1) continue;
    TChunk* next = chunk->next.load(std::memory_order_acquire);
    if (!next) {
      next = new TChunk();
      chunk->next.store(next, std::memory_order_release);
    }
    chunk = next;
  }
}

void UnguardPackMapping(int index) {
  TSlot* slot = FindSlot(index);
  if (!slot) return;
  slot->begin.store(0, std::memory_order_release);
  slot->end.store(0, std::memory_order_release);
  slot->taken.store(false, std::memory_order_release);
}

const std::atomic<bool>* GetPackMappingMark(int index) {
  TSlot* slot = FindSlot(index);
  return slot ? &slot->changed : nullptr;
}

void MarkPackMappingChanged(int index) {
  if (TSlot* slot = FindSlot(index)) slot->changed.store(true);
}
