#include "core/files/packmapguard.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Read by the signal handler without a lock: plain atomics, a slot's range set before
// it is published (begin last) and withdrawn before it is given up.
struct TSlot {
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
// Taken by those who take and give up slots, never by the handler: a slot is found, taken
// and given back in constant time, however many packs are mapped.
std::mutex gChunkMutex;
// Never destroyed: mappings are given up by destructors of other files' statics at exit.
std::vector<TChunk*>& Chunks() {
  static std::vector<TChunk*>* chunks = new std::vector<TChunk*>{&gFirstChunk};
  return *chunks;
}
std::vector<int>& FreeSlots() {  // given up, taken again first
  static std::vector<int>* slots = new std::vector<int>;
  return *slots;
}
int gSlotsMade = 0;  // slots below it were taken once
std::atomic<int> gSlotsTaken{0};

TSlot* FindSlot(int index) {
  std::lock_guard<std::mutex> lock(gChunkMutex);
  if (index < 0 || index >= gSlotsMade) return nullptr;
  return &Chunks()[size_t(index / kChunkSlots)]->slots[index % kChunkSlots];
}

// Each time we put a handler in front we put a new one (a generation), which keeps the one
// action it found there, as any handler that chains does. The program's handlers keep what
// they were given in turn, so the chain is theirs: one removed (the action it was given put
// back) is never reached again. Written before that generation's handler is installed,
// never changed after (but for the reset mark).
constexpr int kGenerations = 64;
struct TGeneration {
  struct sigaction previous = {};
  int flags = 0;  // its handler's
  // previous set SA_RESETHAND and was delivered a bus error: the default action from then on.
  std::atomic<bool> reset{false};
};
TGeneration gGenerations[kGenerations];
int gGenerationCount = 0;  // under gInstallMutex
std::mutex gInstallMutex;
uintptr_t gPageSize = 4096;
// Where a handler the kernel calls returns to (the signal return code), where the system
// tells: how a handler tells a bus error delivered to it from one a program's handler passed on.
std::atomic<uintptr_t> gSignalReturn{0};

void OnBusError(int generation, int sig, siginfo_t* info, void* context, void* returnTo);

// Two handlers a generation: the one put in front, and its stand-in, put there while the
// action it keeps runs as delivered, so that a handler that sets an action (even ours
// again) is seen to. Both do the same, wherever they are.
template <int K>
void BusErrorHandler(int sig, siginfo_t* info, void* context) {
  OnBusError(K % kGenerations, sig, info, context, __builtin_return_address(0));
}
using THandlerFunction = void (*)(int, siginfo_t*, void*);
template <int... K>
constexpr std::array<THandlerFunction, sizeof...(K)> MakeHandlers(std::integer_sequence<int, K...>) {
  return {&BusErrorHandler<K>...};
}
constexpr std::array<THandlerFunction, 2 * kGenerations> kHandlers =
    MakeHandlers(std::make_integer_sequence<int, 2 * kGenerations>{});

THandlerFunction FrontOf(int generation) { return kHandlers[size_t(generation)]; }
THandlerFunction StandInOf(int generation) { return kHandlers[size_t(kGenerations + generation)]; }

// Ours, or generation's (either of its two).
bool IsOurs(const struct sigaction& action, int generation = -1) {
  if (!(action.sa_flags & SA_SIGINFO)) return false;
  if (generation >= 0) return action.sa_sigaction == FrontOf(generation) || action.sa_sigaction == StandInOf(generation);
  for (THandlerFunction handler : kHandlers)
    if (action.sa_sigaction == handler) return true;
  return false;
}

bool IsPlain(const struct sigaction& action, void (*handler)(int)) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == handler;
}

bool SameHandler(const struct sigaction& a, const struct sigaction& b) {
  if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
  return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

// One bus error's way through our handlers: which generations' actions it has been given
// to. Kept in the tail of its siginfo, which no signal's fields reach and which the kernel
// clears at every delivery: a program's handler that passes the bus error on passes it
// along (with the siginfo, or a copy of it), a new bus error starts without it, and
// nothing is left behind on the thread when a handler leaves by siglongjmp.
struct TWay {
  uint64_t magic;
  uint64_t given;  // bit k: generation k's action had it
};
constexpr uint64_t kWayMagic = 0x71'6f'62'75'73'77'61'79;
static_assert(sizeof(siginfo_t) >= 64 + sizeof(TWay), "the siginfo has no tail to spare");

TWay* WayOf(siginfo_t* info) {
  return reinterpret_cast<TWay*>(reinterpret_cast<unsigned char*>(info) + sizeof(siginfo_t) - sizeof(TWay));
}

// A bus error a program's handler sent on its way again as it returned, having put another
// action in front (a crash reporter's way: the action it was given put back, the signal
// raised again, or the fault left to run again). It comes back at once, from the same
// place in the program, to the action put back, and goes on from where it was, as it would
// through a handler that chains: so a crash reporter set again, which was given ours,
// cannot loop it. Any other bus error on the thread drops the note.
struct TAgain {
  bool set = false;
  bool sent = false;
  uintptr_t at = 0;  // a fault's address
  int code = 0;
  uintptr_t pc = 0, sp = 0;  // where it interrupted the program, where the system tells
  uint64_t given = 0;
};
__attribute__((tls_model("initial-exec"))) thread_local TAgain tAgain;

void WhereInterrupted(const void* context, uintptr_t* pc, uintptr_t* sp) {
  *pc = *sp = 0;
#if defined(__x86_64__)
  if (!context) return;
  const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
  *pc = uintptr_t(machine.gregs[REG_RIP]);
  *sp = uintptr_t(machine.gregs[REG_RSP]);
#elif defined(__aarch64__)
  if (!context) return;
  const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
  *pc = uintptr_t(machine.pc);
  *sp = uintptr_t(machine.sp);
#endif
}

TAgain Noted(const siginfo_t* info, const void* context, bool sent, uint64_t given) {
  TAgain again;
  again.set = true;
  again.sent = sent;
  again.at = reinterpret_cast<uintptr_t>(info->si_addr);
  again.code = info->si_code;
  WhereInterrupted(context, &again.pc, &again.sp);
  again.given = given;
  return again;
}

bool SameAgain(const TAgain& a, const TAgain& b) {
  return a.sent == b.sent && a.pc == b.pc && a.sp == b.sp && (a.sent || (a.at == b.at && a.code == b.code));
}

// Runs a handler as the kernel would have delivered the bus error to it: its mask (and the
// signal itself, unless SA_NODEFER) blocked while it runs.
void RunAsDelivered(const struct sigaction& action, int sig, siginfo_t* info, void* context) {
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
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGBUS, &plain, nullptr);
  if (sent) raise(SIGBUS);
}

bool PutInFront(int generation, THandlerFunction handler) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = gGenerations[generation].flags;
  return sigaction(SIGBUS, &action, nullptr) == 0;
}

// Whether the kernel delivered the bus error to generation's handler itself (it was in
// front), rather than a program's handler calling it.
bool DeliveredHere(int generation, void* returnTo) {
  const uintptr_t back = gSignalReturn.load(std::memory_order_relaxed);
  if (back) return uintptr_t(returnTo) == back;
  struct sigaction front = {};
  return sigaction(SIGBUS, nullptr, &front) == 0 && IsOurs(front, generation);
}

// A bus error outside the packs, at generation's handler: to the action it found in front,
// as the kernel would have given it. One that comes back to a generation that had it, or
// to a handler that ran for it already (a program's handlers that lead back to one another,
// as when one is set again and keeps ours as the action it was given), goes on to the
// older generations', and past the oldest has the default action: nothing loops.
void PassOn(int generation, int sig, siginfo_t* info, void* context, bool delivered, bool sent) {
  TWay* way = WayOf(info);
  for (int k = generation; k >= 0; --k) {
    const uint64_t bit = uint64_t(1) << k;
    if (way->given & bit) continue;
    TGeneration& found = gGenerations[k];
    const struct sigaction& action = found.previous;
    const bool handler = !IsPlain(action, SIG_IGN) && !IsPlain(action, SIG_DFL);
    bool ran = false;
    for (int j = 0; handler && !ran && j < kGenerations; ++j)
      ran = (way->given >> j & 1) && SameHandler(gGenerations[j].previous, action);
    if (ran) continue;
    way->given |= bit;
    if (IsPlain(action, SIG_IGN)) {
      if (!sent) EndAsWithoutUs(false);
      return;
    }
    if (IsPlain(action, SIG_DFL) || found.reset.load(std::memory_order_acquire)) return EndAsWithoutUs(sent);
    if (!delivered || k != generation) {
      // Passed on by a program's handler: called as that handler would have called it.
      if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(sig, info, context);
      else
        action.sa_handler(sig);
      return;
    }
    // SA_RESETHAND: the kernel would have reset it as it delivered the signal to it.
    if ((action.sa_flags & SA_RESETHAND) && found.reset.exchange(true)) return EndAsWithoutUs(sent);
    return RunAsDelivered(action, sig, info, context);
  }
  EndAsWithoutUs(sent);
}

// Puts blank pages in place of the vanished ones when the address is in a guarded mapping.
bool MendPackFault(uintptr_t at) {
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
      return blank != MAP_FAILED;
    }
  }
  return false;
}

// What a program's handler passes on is a bus error's siginfo: aligned, for SIGBUS, sent
// or with a bus error's code.
bool LooksLikeBusError(int sig, const siginfo_t* info) {
  if (sig != SIGBUS || reinterpret_cast<uintptr_t>(info) < 65536 ||
      reinterpret_cast<uintptr_t>(info) % alignof(siginfo_t) != 0 || info->si_signo != SIGBUS)
    return false;
  return info->si_code <= 0 || info->si_code == SI_KERNEL || (info->si_code >= BUS_ADRALN && info->si_code <= BUS_MCEERR_AO);
}

__attribute__((noinline)) void OnBusError(int generation, int sig, siginfo_t* info, void* context,
                                          void* returnTo) {
  const int savedErrno = errno;
  // A program's handler that passes it on without its siginfo (one installed without
  // SA_SIGINFO has none to pass): neither where it came from nor where it has been is
  // known, so it has the default action, sent again in case it was sent.
  if (!LooksLikeBusError(sig, info)) {
    EndAsWithoutUs(true);
    errno = savedErrno;
    return;
  }
  const bool sent = info->si_code <= 0;  // by kill, sigqueue or raise, not by a fault
  if (!sent && MendPackFault(reinterpret_cast<uintptr_t>(info->si_addr))) {
    errno = savedErrno;
    return;
  }
  TWay* way = WayOf(info);
  if (way->magic == kWayMagic) {
    PassOn(generation, sig, info, context, false, sent);
    errno = savedErrno;
    return;
  }
  // A bus error new to our handlers: one a handler sent on its way again, or another.
  // A sent one comes back raised by this process.
  const TAgain again = tAgain;
  tAgain.set = false;
  *way = {kWayMagic, 0};
  if (again.set && (!sent || info->si_pid == getpid()) && SameAgain(again, Noted(info, context, sent, 0)))
    way->given = again.given;
  // Delivered to the generation's handler in front: its stand-in takes the front while the
  // action runs. Else what was in front is compared with what is there after.
  struct sigaction before = {}, after = {};
  const bool asked = sigaction(SIGBUS, nullptr, &before) == 0;
  const bool delivered = DeliveredHere(generation, returnTo);
  const bool watched = asked && delivered && IsOurs(before) && before.sa_sigaction == FrontOf(generation) &&
                       PutInFront(generation, StandInOf(generation));
  PassOn(generation, sig, info, context, delivered, sent);
  bool changed = false;
  if (asked && sigaction(SIGBUS, nullptr, &after) == 0) {
    if (!watched)  // one of the generation's two for the other is no change (another thread's watch)
      changed = !SameHandler(before, after) && !(IsOurs(before, generation) && IsOurs(after, generation));
    else if (IsOurs(after) && after.sa_sigaction == StandInOf(generation))
      PutInFront(generation, FrontOf(generation));
    else
      changed = true;
  }
  // Another action set meanwhile: a fault runs again at once, a signal raised again comes
  // as soon as it is no longer blocked.
  sigset_t pending;
  if (changed && (!sent || (sigpending(&pending) == 0 && sigismember(&pending, SIGBUS))))
    tAgain = Noted(info, context, sent, way->given);
  errno = savedErrno;
}

// Puts a new generation's handler in front unless one of ours is there, keeping the action
// found there as its previous. Asked at every mapping: a handler a program set later gets
// the packs' faults only until the next pack is mapped. Past the last generation, the
// front is left as it is.
void Install() {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  struct sigaction current = {};
  if (sigaction(SIGBUS, nullptr, &current) != 0 || IsOurs(current) || gGenerationCount == kGenerations) return;
  if (gGenerationCount == 0) gPageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  const int generation = gGenerationCount++;
  TGeneration& made = gGenerations[generation];
  made.previous = current;
  // On an alternate stack where the thread has one (a fault may come from deep code);
  // calls a signal sent by another process interrupts restart if the program asked so.
  made.flags = SA_SIGINFO | SA_ONSTACK | (current.sa_flags & SA_RESTART);
  std::atomic_thread_fence(std::memory_order_release);
  if (!PutInFront(generation, FrontOf(generation))) return;
#if defined(__x86_64__)
  // The kernel returns from a handler through the code sigaction names for it.
  constexpr int kRestorer = 0x04000000;
  struct sigaction now = {};
  if (sigaction(SIGBUS, nullptr, &now) == 0 && IsOurs(now, generation) && (now.sa_flags & kRestorer) && now.sa_restorer)
    gSignalReturn.store(reinterpret_cast<uintptr_t>(now.sa_restorer), std::memory_order_relaxed);
#endif
}

}  // namespace
int GuardPackMapping(const void* view, size_t size) {
  Install();
  std::lock_guard<std::mutex> lock(gChunkMutex);
  int index = 0;
  if (!FreeSlots().empty()) {
    index = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    if (gSlotsMade == int(Chunks().size()) * kChunkSlots) {
      TChunk* next = new TChunk();
      Chunks().back()->next.store(next, std::memory_order_release);
      Chunks().push_back(next);
    }
    index = gSlotsMade++;
  }
  TSlot& slot = Chunks()[size_t(index / kChunkSlots)]->slots[index % kChunkSlots];
  slot.changed.store(false);
  slot.end.store(reinterpret_cast<uintptr_t>(view) + size, std::memory_order_release);
  slot.begin.store(reinterpret_cast<uintptr_t>(view), std::memory_order_release);
  gSlotsTaken.fetch_add(1, std::memory_order_relaxed);
  return index;
}

void UnguardPackMapping(int index) {
  std::lock_guard<std::mutex> lock(gChunkMutex);
  if (index < 0 || index >= gSlotsMade) return;
  TSlot& slot = Chunks()[size_t(index / kChunkSlots)]->slots[index % kChunkSlots];
  if (!slot.begin.load(std::memory_order_relaxed)) return;  // given up already
  slot.begin.store(0, std::memory_order_release);
  slot.end.store(0, std::memory_order_release);
  FreeSlots().push_back(index);
  gSlotsTaken.fetch_sub(1, std::memory_order_relaxed);
}

int GuardedPackMappings() { return gSlotsTaken.load(std::memory_order_relaxed); }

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
