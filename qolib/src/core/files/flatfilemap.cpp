#include "core/files/flatfilemap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/files/filemapdata.h"
#include "core/files/mappingcopy.h"
#include "core/files/memoryview.h"

namespace {

// The file system is asked at most once per this many bytes handed out, so what a read
// costs does not depend on how small the reader's steps are, and a reader of a pack
// written over in place is handed no more of its new bytes.
constexpr u32 kCheckEvery = 64u << 10;
// The most zeros a cut page can add: a cut within a page reads as zeros to its end.
const u32 kPageBytes = u32(sysconf(_SC_PAGESIZE));
// A read that ends in this many zeros (or stored only zeros, when fewer) may end in a cut
// page's: ordinary binary data seldom ends a block so, while little-endian numbers end in a
// zero byte or two in nearly every block.
constexpr i32 kZeroTail = 64;
// What an entry read off the mapping copies at a time (at most: a smaller entry's size).
// Each copy is a system call with a cost of its own besides its pages': this much keeps a
// reader a byte, a few bytes or 4 KB at a time well within twice what reading the mapping
// costs (64 KB came within 10 % of it), and the memory small.
constexpr u32 kBufferBytes = 128u << 10;

bool EndsInZeros(const u8* stored, i32 count) {
  const i32 from = count > kZeroTail ? count - kZeroTail : 0;
  for (i32 i = count - 1; i >= from; --i)
    if (stored[i] != 0) return false;
  return count > 0;
}

thread_local u64 tPackChecks = 0;

}  // namespace

u64 GetPackChecksOnThisThread() { return tPackChecks; }

bool TFlatFileMap::Open(TStr spec, i32 mode) {
  Close();
  std::shared_ptr<TFileMapData> mapping;
  u32 offset = 0, size = 0;
  if (!FindPackEntry(spec, &mapping, &offset, &size)) {
    // The entry is there but its pack is no longer what was mapped: not "not found".
    const TFileMapHandler* record = FindPackRecord(spec);
    const std::shared_ptr<TFileMapData> data = record ? record->GetData() : nullptr;
    if (data && data->IsChanged()) mFailure = PackChangedReason(*data);
    return false;
  }
  View(std::move(mapping), offset, size, spec.CStr());
  mMode = mode;
  return true;
}

void TFlatFileMap::View(std::shared_ptr<TFileMapData> mapping, u32 offset, u32 size, const std::string& spec) {
  Close();
  // A thread's mask may have changed since it last read.
  if (!AskPackMappingsReadableOnThisThread()) mSource = MappingCopiesRefused() ? TSource::kFile : TSource::kCopies;
  mMapping = std::move(mapping);
  mChanged = mMapping->GetMark();
  mData = mMapping->GetView() + offset;
  mMode = kFileReadBinary;
  mSize = size;
  mPos = 0;
  mEof = false;
  mUnchecked = 0;
  mSinceEndCheck = size;  // the first read to reach the end asks
  mFailure.clear();
  mSpec = spec;
  StartByteRun();
}

void TFlatFileMap::StartByteRun() {
  mByteRunFrom = mPos;
  const u64 dueAt = u64(mPos) + (mUnchecked + 1 < kCheckEvery ? kCheckEvery - 1 - mUnchecked : 0);
  const u32 last = mSize > 0 ? mSize - 1 : 0;
  u64 end = mPos >= last ? mPos : std::min<u64>(dueAt, last);
  if (mSource == TSource::kMapping) {
    mRunBytes = mData;
    mRunOrigin = 0;
  } else if (mPos >= mBufferFrom && mPos < mBufferEnd) {
    mRunBytes = mBuffer.get();
    mRunOrigin = mBufferFrom;
    end = std::min<u64>(end, mBufferEnd);
  } else {
    end = mPos;
  }
  mByteRunEnd = u32(end);
}

void TFlatFileMap::EndByteRun() {
  const u32 handed = mPos > mByteRunFrom ? mPos - mByteRunFrom : 0;
  mUnchecked += handed;
  mSinceEndCheck += handed;
  mByteRunFrom = mPos;
}

// Whatever the read stored may be blank pages or another file's bytes: nothing of it
// counts, and the file reads as ended from now on.
i32 TFlatFileMap::FailRead() {
  if (mFailure.empty()) {
    LogPackReadError(mSpec.c_str(), mMapping.get());
    mFailure = PackChangedReason(*mMapping);
  }
  mPos = mSize;
  mEof = true;
  return 0;
}

void TFlatFileMap::Close() {
  mData = nullptr;
  mSize = 0;
  mPos = 0;
  mEof = true;
  mFailure.clear();
  mMapping.reset();
  mChanged = nullptr;
  mSpec.clear();
  mByteRunFrom = mByteRunEnd = 0;
  mRunBytes = nullptr;
  mSource = TSource::kMapping;
  mBuffer.reset();
  mBufferFrom = mBufferEnd = 0;
  CloseFile();
}

void TFlatFileMap::CloseFile() {
  if (mFile >= 0) close(mFile);
  mFile = -1;
}

void TFlatFileMap::Unget() {
  Seek(-1, kSeekCurrent);
  mEof = false;
}

void TFlatFileMap::Seek(i32 offset, i32 origin) {
  if (!mFailure.empty()) return;
  EndByteRun();
  MemoryViewSeek(mPos, mSize, offset, origin);
  if (mPos < mSize) mEof = false;
  StartByteRun();
}

// A read that met a vanished page finds the mapping marked. Two changes leave no mark: a
// file cut short inside a page reads as zeros to that page's end, and a rewrite in place
// leaves whole pages of other bytes. So the file system is asked too (one system call),
// as often as the bytes handed out allow, never per call: after every kCheckEvery bytes
// whatever they are (GetByte's count too), after a read that ends in kZeroTail zeros
// once a page's worth was handed out since the last asking, and when a read reaches the
// entry's end (again only after a whole entry's worth was read since, so rereading the
// tail pays once). A reader that reads to the end never takes a cut or mixed entry for a
// whole one. A cut page's zeros run from the cut to the page's end, and the read after
// them meets the vanished page: a reader in blocks of a page or more is handed fewer
// than kZeroTail of them, one in smaller steps up to a page.
bool TFlatFileMap::ReadHeld(const u8* stored, i32 count) {
  if (PackChanged()) return false;
  mUnchecked += u32(count);
  mSinceEndCheck += u64(count);
  const bool atEnd = count > 0 && mPos >= mSize && mSinceEndCheck >= mSize;
  const bool due =
      atEnd || mUnchecked >= kCheckEvery || (mUnchecked >= kPageBytes && EndsInZeros(stored, count));
  bool held = true;
  if (due) {
    ++tPackChecks;
    mUnchecked = 0;
    if (atEnd) mSinceEndCheck = 0;
    held = mMapping->CheckUnchanged();
  }
  StartByteRun();
  return held;
}

i32 TFlatFileMap::Read(u8* buffer, i32 size) {
  if (!mFailure.empty()) return 0;
  EndByteRun();
  if (mSource == TSource::kMapping && !PackMappingsReadableOnThisThread())
    mSource = MappingCopiesRefused() ? TSource::kFile : TSource::kCopies;
  if (mSource != TSource::kMapping) return ReadBuffered(buffer, size);
  if (size == 1 && MemoryViewReadByte(mData, mSize, mPos, buffer, mMode == kFileReadText))
    return ReadHeld(buffer, 1) ? 1 : FailRead();
  bool cut;
  i32 n = MemoryViewRead(mData, mSize, mPos, buffer, size, mMode == kFileReadText, &cut);
  if (!ReadHeld(buffer, n)) return FailRead();
  if (cut) mEof = true;
  return n;
}

// The system refused to read the pack's file (no descriptor left, a disk error).
i32 TFlatFileMap::FailReadFromFile(int error) {
  if (mFailure.empty()) {
    LogPackReadError(mSpec.c_str(), mMapping.get());
    mFailure = "cannot read the pack (" + mMapping->GetPath() + "): " + strerror(error);
  }
  return FailRead();
}

int TFlatFileMap::Fetch(u8* to, u32 pos, u32 count, i32* failed) {
  if (mSource == TSource::kCopies) {
    const i64 n = CopyFromMapping(to, mData + pos, count);
    if (n == i64(count)) return 0;
    if (n < 0 && MappingCopiesRefused()) return -1;
    if (n < 0) {
      *failed = FailReadFromFile(errno);
      return 1;
    }
    // The file no longer holds a page of the entry: cut short, as a fault would have
    // found it on another thread.
    mMapping->MarkChanged();
    *failed = FailRead();
    return 1;
  }
  // The very file mapped, still as it was mapped: a file renamed over the pack, or the pack
  // removed, leaves the name to another file or none.
  if (mFile < 0 && (mFile = mMapping->OpenMappedFile()) < 0) {
    *failed = errno == ESTALE || errno == ENOENT || errno == ENOTDIR ? FailRead() : FailReadFromFile(errno);
    return 1;
  }
  const off_t entryAt = off_t(mData - mMapping->GetView());
  for (u32 done = 0; done < count;) {
    const ssize_t n = pread(mFile, to + done, count - done, entryAt + off_t(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += u32(n);
      continue;
    }
    if (n < 0) {
      // The disk failed, unless the file changed (marked by the check).
      const int error = errno;
      *failed = mMapping->CheckUnchanged() ? FailReadFromFile(error) : FailRead();
      return 1;
    }
    // The very file mapped ends before the entry: cut short.
    mMapping->MarkChanged();
    *failed = FailRead();
    return 1;
  }
  return 0;
}

// The bytes come from the buffer, filled a buffer's worth at a time from the position read
// (a binary read of a buffer's worth or more straight into the reader's buffer), and the
// same checks follow as after a read of the mapping. A copy stops short where a fault
// would have come, and the read fails.
i32 TFlatFileMap::ReadBuffered(u8* buffer, i32 size) {
  if (PackChanged()) return FailRead();
  const u32 from = mPos;
  const bool text = mMode == kFileReadText;
  const bool cut = size > 0 && u32(size) > mSize - mPos;
  const u32 want = size <= 0 ? 0 : cut ? mSize - mPos : u32(size);
  u32 stored = 0;
  i32 failed = 0;
  while (stored < want && mPos < mSize) {
    if (mPos < mBufferFrom || mPos >= mBufferEnd) {
      const u32 rest = mSize - mPos;
      int fetched;
      if (!text && want - stored >= kBufferBytes) {
        fetched = Fetch(buffer + stored, mPos, want - stored, &failed);
        if (fetched == 0) {
          mPos += want - stored;
          stored = want;
          continue;
        }
      } else {
        if (!mBuffer) mBuffer.reset(new u8[std::min(kBufferBytes, mSize)]);
        mBufferFrom = mBufferEnd = 0;
        const u32 count = std::min(kBufferBytes, rest);
        fetched = Fetch(mBuffer.get(), mPos, count, &failed);
        if (fetched == 0) {
          mBufferFrom = mPos;
          mBufferEnd = mPos + count;
        }
      }
      if (fetched > 0) return failed;
      if (fetched < 0) {
        // The system refuses copies (a filter installed meanwhile): the file from the start.
        mPos = from;
        mSource = TSource::kFile;
        return ReadBuffered(buffer, size);
      }
    }
    const u8* at = mBuffer.get() + (mPos - mBufferFrom);
    const u32 held = mBufferEnd - mPos;
    if (!text) {
      const u32 n = std::min(held, want - stored);
      memcpy(buffer + stored, at, n);
      stored += n;
      mPos += n;
      continue;
    }
    for (const u8* end = at + held; at < end && stored < want; ++at, ++mPos)
      if (*at != '\r') buffer[stored++] = *at;
  }
  if (!ReadHeld(buffer, i32(stored))) return FailRead();
  if (cut) mEof = true;
  return i32(stored);
}
