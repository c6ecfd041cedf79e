#include "win/sound/memdatasource.h"

#include <cstring>
#include <new>

#include "win/sound/soundlock.h"

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source)
    : mChannels(source->GetChannels()),
      mSampleRate(source->GetSampleRate()),
      mDuration(source->GetDuration()) {
  const u64 length = source->GetByteLength();
  if (length == 0 || length > kMaxBytes) return;
  mData = new (std::nothrow) u8[length]();
  if (!mData) return;
  mLength = source->Read(mData, 0, static_cast<u32>(length));
}

TMemDataSource::~TMemDataSource() { delete[] mData; }

u32 TMemDataSource::Read(void* dest, u32 byteOffset, u32 bytes) {
  TSoundLock lock;
  if (byteOffset >= mLength) return 0;
  const u32 n = bytes < mLength - byteOffset ? bytes : mLength - byteOffset;
  std::memcpy(dest, mData + byteOffset, n);
  return n;
}
