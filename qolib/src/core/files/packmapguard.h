// Keeps reads of a pack's mapping from ending the process when the pack's file is cut
// short under it (rebuilt in place by another program). A read of a page past the
// file's new end raises a bus error; for an address inside a guarded mapping the
// handler puts blank pages in place of the vanished ones, marks the mapping changed
// and lets the read go on. Readers check the mark after reading, so whatever they read
// then is never taken for the pack's bytes. Bus errors anywhere else go on to the
// action that was there before, as it was installed (its flags and mask; one ignored
// stays ignored for a bus error sent by another process), or end the process as they
// would have. A program's own handler set after a pack was mapped is put behind ours as
// the next pack is mapped.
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
