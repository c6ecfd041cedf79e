// Reading the fixed fields of an image file's headers: big-endian numbers, and bytes at
// an offset that must all be there.
#pragma once

#include "core/base/qotypes.h"
#include "core/files/tfile.h"

inline u32 BigEndian16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
inline u32 BigEndian32(const u8* p) { return (BigEndian16(p) << 16) | BigEndian16(p + 2); }

// n bytes at `at`; false when the file ends before them.
inline bool ReadFileAt(TFile* f, u64 at, u8* buffer, i32 n) {
  if (at + u64(n) > u64(f->Length())) return false;
  f->Seek(i32(at), kSeekStart);
  return f->Read(buffer, n) == n;
}
