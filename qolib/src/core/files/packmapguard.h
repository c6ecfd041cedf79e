// Keeps reads of a pack's mapping from ending the process when the pack's file is cut
// short under it (rebuilt in place by another program). A read of a page past the
// file's new end raises a bus error; for an address inside a guarded mapping the
// handler puts blank pages in place of the vanished ones, marks the mapping changed
// and lets the read go on. Readers check the mark after reading, so whatever they read
// then is never taken for the pack's bytes. Bus errors anywhere else go on to the
// handler that was there before (or end the process as they would have).
#pragma once

#include <atomic>
#include <cstddef>

// Guards the mapping (installing the handler the first time); its slot, or -1 when
// every slot is taken.
int GuardPackMapping(const void* view, size_t size);
// Before the mapping is unmapped.
void UnguardPackMapping(int slot);
// The slot's mark: set once a read of its mapping met a vanished page, or by
// MarkPackMappingChanged. Readers load it after every read, so it is a plain atomic.
const std::atomic<bool>* GetPackMappingMark(int slot);
void MarkPackMappingChanged(int slot);
