#include "core/files/packmapguard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

// The actions found in our place, as sigaction gave them, oldest first: the one there at
// the first mapping, then each a program set later that the next mapping found in front.
// A bus error outside the packs goes to the newest; one that passes it on to us goes to
// the one before, and so on. Each handler is there once (found again, it moves to the
// end). The handler reads a chain through one atomic pointer; a new one is published
// whole and the old ones are kept, as a handler on another thread may still read them.
struct TChain {
  std::vector<struct sigaction> actions;
  const TChain* afterReset = nullptr;  // once the newest, set SA_RESETHAND, ran as the front
};
std::atomic<const TChain*> gChain{nullptr};
// Every chain published, under gInstallMutex; never destroyed, as a bus error may come
// while the process exits.
std::vector<std::unique_ptr<TChain>>& gChains = *new std::vector<std::unique_ptr<TChain>>();
const struct sigaction kDefaultAction = [] {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  return plain;
}();
std::mutex gInstallMutex;
uintptr_t gPageSize = 4096;

// One bus error's way down the chain on this thread: the chain it started on and the
// next action down. A handler that passes it back to us while it runs (depth > 0), and
// the same bus error coming again once they returned (a fault at the same address; a
// SIGBUS a handler raised again, pending as it returned), go on from there; the default
// action ends it. So every handler runs once a bus error, however the program chains:
// ours in front and a program's handler that chains to ours never loop.
struct TPass {
  const TChain* chain = nullptr;
  int next = -1;
  int depth = 0;
  uintptr_t refaultAt = 0;  // a fault the chain returned from: where, when it comes again
  bool raisedAgain = false;
};
__attribute__((tls_model("initial-exec"))) thread_local TPass tPass;

void OnBusError(int sig, siginfo_t* info, void* context);

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &OnBusError;
}

bool IsPlain(const struct sigaction& action, void (*handler)(int)) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == handler;
}

// The same handler, whatever its flags and mask: a program that sets its handler again
// has one place in the chain.
bool SameHandler(const struct sigaction& a, const struct sigaction& b) {
  if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
  return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

// Runs a handler as its installer asked: its mask (and the signal itself, unless
// SA_NODEFER) blocked while it runs.
void RunAction(const struct sigaction& action, int sig, siginfo_t* info, void* context) {
  sigset_t mask = action.sa_mask, saved;
  if (action.sa_flags & SA_NODEFER) {
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    pthread_sigmask(SIG_UNBLOCK, &self, &saved);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  } else {
    sigaddset(&mask, sig);
    pthread_sigmask(SIG_BLOCK, &mask, &saved);
  }
  if (action.sa_flags & SA_SIGINFO)
    action.sa_sigaction(sig, info, context);
  else
    action.sa_handler(sig);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The default action (a fault is never ignored): restored, the faulting access runs
// again and ends the process as it would have; a bus error sent is sent again, and
// delivered as our handler returns.
void EndAsWithoutUs(bool sent) {
  sigaction(SIGBUS, &kDefaultAction, nullptr);
  if (sent) raise(SIGBUS);
}

// A bus error outside the packs: to the next action down the chain, as it would have run.
void PassOn(int sig, siginfo_t* info, void* context) {
  const bool sent = info->si_code <= 0;  // by kill, sigqueue or raise, not by a fault
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  TPass& pass = tPass;
  const bool goesOn = pass.depth > 0 || (sent ? pass.raisedAgain : pass.refaultAt == at && at != 0);
  pass.refaultAt = 0;
  pass.raisedAgain = false;
  bool front = false;
  if (!goesOn || !pass.chain) {
    pass.chain = gChain.load(std::memory_order_acquire);
    pass.next = pass.chain ? int(pass.chain->actions.size()) - 1 : -1;
    front = true;
  }
  if (pass.next < 0) return EndAsWithoutUs(sent);
  const struct sigaction& action = pass.chain->actions[size_t(pass.next)];
  if (IsPlain(action, SIG_IGN)) {
    if (!sent) EndAsWithoutUs(false);
    return;
  }
  if (IsPlain(action, SIG_DFL)) return EndAsWithoutUs(sent);
  // SA_RESETHAND: the kernel would have reset it as it delivered the signal to it.
  if (front && (action.sa_flags & SA_RESETHAND) && pass.chain->afterReset) {
    const TChain* expected = pass.chain;
    gChain.compare_exchange_strong(expected, pass.chain->afterReset, std::memory_order_acq_rel);
  }
  --pass.next;
  ++pass.depth;
  RunAction(action, sig, info, context);
  if (--pass.depth > 0) return;
  // The handlers returned: the same bus error back at once is theirs to pass on, not a
  // new one.
  if (sent) {
    sigset_t pending;
    pass.raisedAgain = sigpending(&pending) == 0 && sigismember(&pending, SIGBUS);
  } else {
    pass.refaultAt = at;
  }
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
        errno = savedErrno;
        return;
      }
    }
  }
  errno = savedErrno;
  PassOn(sig, info, context);
  errno = savedErrno;
}

const TChain* Publish(std::vector<struct sigaction> actions) {
  gChains.push_back(std::make_unique<TChain>());
  TChain* chain = gChains.back().get();
  chain->actions = std::move(actions);
  if (!chain->actions.empty() && (chain->actions.back().sa_flags & SA_RESETHAND)) {
    std::vector<struct sigaction> reset = chain->actions;
    reset.back() = kDefaultAction;
    gChains.push_back(std::make_unique<TChain>());
    gChains.back()->actions = std::move(reset);
    chain->afterReset = gChains.back().get();
  }
  return chain;
}

// Puts our handler in front unless it is, the action found there becoming the newest of
// the chain (moved there if it already was in it). Asked at every mapping: a handler a
// program set later gets the packs' faults only until the next pack is mapped.
void Install() {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  struct sigaction current = {};
  if (sigaction(SIGBUS, nullptr, &current) != 0 || IsOurs(current)) return;
  if (gChains.empty()) gPageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  // Built again if a handler set SA_RESETHAND ran as the front meanwhile (and reset it).
  for (const TChain* old = gChain.load(std::memory_order_acquire);;) {
    std::vector<struct sigaction> actions;
    if (old)
      for (const struct sigaction& action : old->actions)
        if (!SameHandler(action, current)) actions.push_back(action);
    actions.push_back(current);
    if (gChain.compare_exchange_strong(old, Publish(std::move(actions)), std::memory_order_acq_rel)) break;
  }
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  // On an alternate stack where the thread has one (a fault may come from deep code);
  // calls a signal sent by another process interrupts restart if the program asked so.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | (current.sa_flags & SA_RESTART);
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

bool AskPackMappingsReadableOnThisThread() {
  sigset_t mask;
  const bool readable = pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 && !sigismember(&mask, SIGBUS);
  tPackMappingsReadable = readable ? 1 : 0;
  return readable;
}
