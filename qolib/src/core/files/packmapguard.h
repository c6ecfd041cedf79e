// Keeps reads of a pack's mapping from ending the process when the pack's file is cut
// short under it (rebuilt in place by another program). A read of a page past the
// file's new end raises a bus error; for an address inside a guarded mapping the
// handler puts blank pages in place of the vanished ones, marks the mapping changed
// and lets the read go on. Readers check the mark after reading, so whatever they read
// then is never taken for the pack's bytes.
//
// A program's own SIGBUS handlers: ours is put in front at the first mapping, and again
// at a later mapping that finds another action in front. Every action found there is
// kept in a chain, oldest first, each handler once (one set again moves to the newest
// place). A bus error outside the packs goes to the newest, as it was installed (its
// flags and mask; SIG_IGN stays ignored for one sent by another process); one that a
// handler passes back to us, by calling the action sigaction gave it, goes on to the
// next older one, and past the oldest has the default action. The same bus error coming
// back once the handlers returned (the fault runs again; a SIGBUS raised again from a
// handler) goes on down the chain too. So every handler runs once per bus error (twice
// where one calls another directly), and a program's handler that chains to ours never
// loops, however often it is set. A handler set after the last mapping is in front: the
// packs' faults reach ours through it only if it chains, until the next pack is mapped.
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
