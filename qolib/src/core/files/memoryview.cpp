/*
 * Keeps a cursor within a byte block and copies out from it, advancing past the bytes consumed.
 */
#include "core/files/memoryview.h"

#include <cstring>

#include "core/files/filedata.h"

void MemoryViewSeek(u32& pos, u32 size, i32 offset, i32 origin) {
  if (origin == kSeekCurrent)
    pos += (u32)offset;
  else if (origin == kSeekStart)
    pos = (u32)offset;
  else if (origin == kSeekEnd)
    pos = size + (u32)offset;
  // Unsigned wrap brings negatives here too: 2 moved by -5 is 4294967293, so size.
  if (pos > size) pos = size;
}

i32 MemoryViewRead(const u8* data, u32 size, u32& pos, u8* buffer, i32 count, bool text,
                   bool* cut) {
  *cut = false;
  if (count <= 0 || !data) return 0;
  if (pos > size) pos = size;
  u32 want = (u32)count;
  if (want > size - pos) {
    want = size - pos;
    *cut = true;
  }
  if (!text) {
    memcpy(buffer, data + pos, want);
    pos += want;
    return (i32)want;
  }
  i32 stored = 0;
  // Dropped CRs don't count toward want: asking 3 of "a\r\nb" consumes four bytes.
  while ((u32)stored < want && pos < size) {
    u8 c = data[pos++];
    if (c != '\r') buffer[stored++] = c;
  }
  return stored;
}
