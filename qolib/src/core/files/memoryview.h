// Seek and read over a block of memory, shared by memory files and pack entries.
#pragma once

#include "core/base/qotypes.h"

// Moves pos by origin (0 current, 1 start, 2 end; others leave it); a position beyond
// size (a negative one included) becomes size.
void MemoryViewSeek(u32& pos, u32 size, i32 offset, i32 origin);
// Reads up to count bytes from data[pos..size). In text mode every CR is dropped.
// Returns the bytes stored; cut is set when the request reached past the end.
i32 MemoryViewRead(const u8* data, u32 size, u32& pos, u8* buffer, i32 count, bool text,
                   bool* cut);

// The common case of a one-byte read (byte-at-a-time readers): true when the byte was
// plainly there; otherwise MemoryViewRead decides.
inline bool MemoryViewReadByte(const u8* data, u32 size, u32& pos, u8* buffer, bool text) {
  if (pos >= size || !data || (text && data[pos] == '\r')) return false;
  *buffer = data[pos++];
  return true;
}
