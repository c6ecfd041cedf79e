#include "core/files/diskfiledata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr i32 kBufferSize = 16384;

thread_local TDiskCalls tCalls;

}  // namespace

TDiskCalls GetDiskCallsOnThisThread() { return tCalls; }

TDiskFileData::~TDiskFileData() { Close(); }

bool TDiskFileData::Open(TStr spec, i32 mode) {
  Close();
  if (spec.IsEmpty() || (mode >= kFileWriteBinary && mode <= kFileAppendText)) return false;
  // Without blocking: a pipe or a device at the name must not stall the open.
  ++tCalls.opens;
  const int fd = open(spec.CStr(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  ++tCalls.stats;
  // Only regular files: a folder, a pipe or a device is no file of the engine's.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  mFd = fd;
  mVersion = TFileVersion::Of(st);
  mText = mode != kFileReadBinary;
  mEof = false;
  mLastByte = -1;
  mBufferAt = 0;
  mHeld = mNext = 0;
  if (!mBuffer) mBuffer.reset(new u8[kBufferSize]);
  return true;
}

i32 TDiskFileData::Length() {
  if (mFd < 0) return 0;
  // As a seek to the end and back would, it clears the end flag.
  mEof = false;
  struct stat st;
  ++tCalls.stats;
  if (fstat(mFd, &st) != 0) return 0;
  return st.st_size > INT_MAX ? INT_MAX : i32(st.st_size);
}

void TDiskFileData::Close() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  mLastByte = -1;
  mHeld = mNext = 0;
}

// Reads at the file offset where the buffer ends; false at the end or on an error.
static i32 ReadAt(int fd, i64 at, u8* buffer, i32 size) {
  for (;;) {
    ++tCalls.reads;
    const ssize_t n = pread(fd, buffer, size_t(size), off_t(at));
    if (n >= 0 || errno != EINTR) return n > 0 ? i32(n) : 0;
  }
}

bool TDiskFileData::Refill() {
  mBufferAt += mHeld;
  mHeld = mNext = 0;
  mHeld = ReadAt(mFd, mBufferAt, mBuffer.get(), kBufferSize);
  if (mHeld == 0) mEof = true;
  return mHeld > 0;
}

i32 TDiskFileData::NextByte() {
  if (mNext >= mHeld && !Refill()) return -1;
  return mBuffer[mNext++];
}

void TDiskFileData::Unget() {
  if (mFd < 0 || mLastByte == -1) return;
  mEof = false;
  if (mNext > 0) {
    --mNext;
  } else {
    // The byte lies before the buffer: it is read again from there.
    mBufferAt -= 1;
    mHeld = 0;
  }
  mLastByte = -1;
}

void TDiskFileData::Seek(i32 offset, i32 origin) {
  if (mFd < 0) return;
  const i64 base = origin == kSeekCurrent ? i64(Tell()) : origin == kSeekEnd ? i64(Length()) : 0;
  const i64 target = base + offset;
  if (target < 0) return;
  mEof = false;
  mLastByte = -1;
  if (target >= mBufferAt && target <= mBufferAt + mHeld) {
    mNext = i32(target - mBufferAt);
  } else {
    mBufferAt = target;
    mHeld = mNext = 0;
  }
}

i32 TDiskFileData::Tell() {
  if (mFd < 0) return 0;
  const i64 at = mBufferAt + mNext;
  return at > INT_MAX ? INT_MAX : i32(at);
}

i32 TDiskFileData::Read(u8* buffer, i32 size) {
  if (mFd < 0 || size <= 0) return 0;
  i32 count = 0;
  if (!mText) {
    while (count < size) {
      if (mNext < mHeld) {
        const i32 n = size - count < mHeld - mNext ? size - count : mHeld - mNext;
        memcpy(buffer + count, mBuffer.get() + mNext, size_t(n));
        mNext += n;
        count += n;
      } else if (size - count >= kBufferSize) {
        // A large rest goes straight into the caller's buffer.
        mBufferAt += mHeld;
        mHeld = mNext = 0;
        const i32 n = ReadAt(mFd, mBufferAt, buffer + count, size - count);
        if (n == 0) {
          mEof = true;
          break;
        }
        mBufferAt += n;
        count += n;
      } else if (!Refill()) {
        break;
      }
    }
  } else {
    while (count < size) {
      i32 c = NextByte();
      if (c < 0) break;
      if (c == '\r') {
        const i32 next = NextByte();
        if (next == '\n')
          c = '\n';
        else if (next >= 0)
          --mNext;  // NextByte just took it from the buffer
      }
      buffer[count++] = u8(c);
    }
  }
  if (count > 0) mLastByte = buffer[count - 1];
  return count;
}

i32 TDiskFileData::GetByte() {
  // A byte in the buffer: no end or closed file holds one.
  if (mNext < mHeld && !mText) return mLastByte = mBuffer[mNext++];
  if (mFd < 0 || mEof) return -1;
  if (mText) return TFileData::GetByte();
  const i32 c = NextByte();
  if (c >= 0) mLastByte = c;
  return c;
}
