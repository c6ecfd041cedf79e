// TOffsetReader: the bytes of an open file by offset, for readers that walk a file's
// headers a few bytes a step. The steps are served from one buffer: a walk costs a few
// system calls a buffer, never a step, and the file's length is taken once.
#pragma once

#include <vector>

#include "core/base/qotypes.h"

class TFile;

class TOffsetReader {
 public:
  // The most bytes one At may ask for.
  static constexpr u32 kMaxSpan = 256;

  explicit TOffsetReader(TFile* file);
  TOffsetReader(const TOffsetReader&) = delete;
  TOffsetReader& operator=(const TOffsetReader&) = delete;

  // The file's length when this was made.
  u64 Length() const { return mLength; }
  // The n bytes (at most kMaxSpan) at `at`, valid until the next call; null when the file
  // ends before them, or reads short (it shrank since it was opened).
  const u8* At(u64 at, u32 n);
  bool Copy(u64 at, u8* out, u32 n);
  // The first offset from `from` on whose byte is not `value`, looking no further than
  // `end`: `end` when all of them are `value`, or where the file's bytes ran out.
  u64 SkipRun(u64 from, u8 value, u64 end);

 private:
  bool Fill(u64 at, u32 n);

  TFile* mFile;
  u64 mLength;
  std::vector<u8> mBuffer;
  u64 mStart = 0;    // the file offset of mBuffer[0]
  u64 mHeld = 0;     // bytes of the file in the buffer
  u64 mRunStart = 0;  // where the walk last jumped to
};
