#include "core/files/offsetreader.h"

#include <algorithm>
#include <cstring>

#include "core/files/tfile.h"

namespace {

// A fill reads as much as the walk has gone on in order since its last jump: a header of
// a few segments reads little more than its bytes, a run of fill bytes or empty segments
// reads ever larger buffers.
constexpr u64 kFirstWindow = 32;
constexpr u64 kLargestWindow = 65536;

}  // namespace

TOffsetReader::TOffsetReader(TFile* file) : mFile(file), mLength(u64(std::max(file->Length(), 0))) {}

bool TOffsetReader::Fill(u64 at, u32 n) {
  if (mHeld == 0 || at < mStart || at > mStart + mHeld) mRunStart = at;  // a jump
  const u64 window = std::clamp<u64>(at - mRunStart, kFirstWindow, kLargestWindow);
  const u64 want = std::min<u64>(std::max<u64>(window, n), mLength - at);
  if (mBuffer.size() < want) mBuffer.resize(size_t(want));
  mHeld = 0;
  mFile->Seek(i32(at), kSeekStart);
  const i32 got = mFile->Read(mBuffer.data(), i32(want));
  if (got < i32(n)) return false;
  mStart = at;
  mHeld = u64(got);
  return true;
}

const u8* TOffsetReader::At(u64 at, u32 n) {
  if (n > kMaxSpan || at > mLength || n > mLength - at) return nullptr;
  if (at < mStart || at + n > mStart + mHeld) {
    if (!Fill(at, n)) return nullptr;
  }
  return mBuffer.data() + (at - mStart);
}

bool TOffsetReader::Copy(u64 at, u8* out, u32 n) {
  const u8* p = At(at, n);
  if (p) memcpy(out, p, n);
  return p != nullptr;
}

u64 TOffsetReader::SkipRun(u64 from, u8 value, u64 end) {
  end = std::min(end, mLength);
  u64 at = from;
  while (at < end) {
    const u8* p = At(at, 1);
    if (!p) return at;
    // The rest of the buffer at once.
    const u64 span = std::min(end, mStart + mHeld) - at;
    for (u64 i = 0; i < span; ++i)
      if (p[i] != value) return at + i;
    at += span;
  }
  return std::max(from, end);
}
