// Keeps reads of a pack's mapping from ending the process when the pack's file is cut
// short under it (rebuilt in place by another program). A read of a page past the
// file's new end raises a bus error; for an address inside a guarded mapping the
// handler puts blank pages in place of the vanished ones, marks the mapping changed
// and lets the read go on. Readers check the mark after reading, so whatever they read
// then is never taken for the pack's bytes.
//
// A program's own SIGBUS handlers: ours is put in front at the first mapping, and again
// at a later mapping that finds another action in front, each time as a handler of its
// own (a generation, up to 64; past them the front is left as the program set it) that
// keeps the action it found, as any handler that chains does. A bus error outside the
// packs goes to that action as the kernel would have given it (its flags and mask,
// SA_RESETHAND once; SIG_IGN ignores one sent by another process, never a fault; SIG_DFL
// ends the process). The program's handlers keep what sigaction gave them, so the chain
// is theirs: a handler that recovers (by siglongjmp, or by mending and returning) does so
// at every bus error, and one removed (the action it was given put back) is never run
// again. A bus error carries the generations it went through (in its siginfo), so one
// that comes back to a generation, or to a handler that ran for it, goes on to the older
// generations' actions and past the oldest to the default action. A handler that sets
// an action and then lets the same bus error come back at once (a crash reporter's way:
// the action it was given put back, the signal raised again or the fault left to run
// again) sends it on from where it was. So nothing loops, however often the program sets
// its handlers. A handler set after the last mapping is in front:
// the packs' faults reach ours through it only if it chains, until the next pack is mapped.
//
// A fault on a thread that blocks SIGBUS cannot be caught at all (the kernel ends the
// process), so readers ask PackMappingsReadableOnThisThread and copy such a thread's
// bytes off the mapping without a fault instead (mappingcopy.h).
#pragma once

#include <atomic>
#include <cstddef>

// Guards the mapping (putting the handler in place unless it is); its slot. Slots are
// added as packs are mapped, without a bound.
int GuardPackMapping(const void* view, size_t size);
// Before the mapping is unmapped.
void UnguardPackMapping(int slot);
// The mappings guarded now.
int GuardedPackMappings();
// The slot's mark: set once a read of its mapping met a vanished page, or by
// MarkPackMappingChanged. Readers load it after every read, so it is a plain atomic.
const std::atomic<bool>* GetPackMappingMark(int slot);
void MarkPackMappingChanged(int slot);

// Whether a fault on this thread would reach the handler: false while the thread blocks
// SIGBUS. One thread-local load once asked; the system is asked at the thread's first
// read, at every entry it opens (AskPackMappingsReadableOnThisThread) and, while it
// blocks SIGBUS, at an entry's first read there (the entry copies from then on).
inline thread_local signed char tPackMappingsReadable = -1;  // -1 not asked yet
bool AskPackMappingsReadableOnThisThread();
inline bool PackMappingsReadableOnThisThread() {
  return tPackMappingsReadable > 0 || AskPackMappingsReadableOnThisThread();
}
