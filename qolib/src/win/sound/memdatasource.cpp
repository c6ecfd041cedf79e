#include "win/sound/memdatasource.h"

#include <cstdlib>
#include <cstring>

#include "win/sound/soundlock.h"

namespace {

// What a decode holds at first when the declared length is larger: two seconds of 48 kHz
// stereo, so a short sound is one allocation. A file's declared length is only its word.
constexpr u64 kFirstBytes = 2 * 48000 * 2 * 2;

}  // namespace

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source)
    : mChannels(source->GetChannels()),
      mSampleRate(source->GetSampleRate()),
      mDuration(source->GetDuration()) {
  const u64 length = source->GetByteLength();
  if (length == 0 || length > kMaxBytes) return;
  // One buffer of the declared length when that is small (a short sound is one
  // allocation); otherwise the buffer doubles as the data fills it, up to that length.
  u64 capacity = length < kFirstBytes ? length : kFirstBytes;
  u8* data = static_cast<u8*>(std::malloc(capacity));
  if (!data) return;
  u64 have = 0;
  for (;;) {
    const u32 got = source->Read(data + have, static_cast<u32>(have), static_cast<u32>(capacity - have));
    have += got;
    if (have < capacity || capacity == length) break;  // the data ended, or all declared is in
    const u64 grown = capacity * 2 < length ? capacity * 2 : length;
    u8* larger = static_cast<u8*>(std::realloc(data, grown));
    if (!larger) break;  // keep what was decoded
    data = larger;
    capacity = grown;
  }
  // Holds what it decoded to, not what it declared.
  if (have == 0) {
    std::free(data);
    data = nullptr;
  } else if (have < capacity) {
    if (u8* fitted = static_cast<u8*>(std::realloc(data, have))) data = fitted;
  }
  if (have < length && mSampleRate && mChannels) mDuration = static_cast<f64>(have) / (2.0 * mChannels * mSampleRate);
  mData = data;
  mLength = static_cast<u32>(have);
}

TMemDataSource::~TMemDataSource() { std::free(mData); }

u32 TMemDataSource::Read(void* dest, u32 byteOffset, u32 bytes) {
  TSoundLock lock;
  if (byteOffset >= mLength) return 0;
  const u32 n = bytes < mLength - byteOffset ? bytes : mLength - byteOffset;
  std::memcpy(dest, mData + byteOffset, n);
  return n;
}
