#include "core/files/flatfilemap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/files/filemapdata.h"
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
  AskPackMappingsReadableOnThisThread();  // a thread's mask may have changed since it last read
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
  mByteRunEnd = mPos >= last ? mPos : u32(dueAt < last ? dueAt : last);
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
  if (!PackMappingsReadableOnThisThread()) return ReadFromFile(buffer, size);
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

// A thread that blocks SIGBUS would be ended by a fault on a page of a cut pack (nothing
// can catch it there), so it reads the entry with pread from the very file mapped, as
// it was mapped, and meets a cut as a short read. The same checks follow as after a
// read of the mapping.
i32 TFlatFileMap::ReadFromFile(u8* buffer, i32 size) {
  if (PackChanged()) return FailRead();
  if (mFile < 0 && (mFile = mMapping->OpenMappedFile()) < 0)
    // Changed, or replaced by another file: not this pack's bytes any more.
    return errno == ESTALE || errno == ENOENT || errno == ENOTDIR ? FailRead() : FailReadFromFile(errno);
  if (size <= 0) return 0;
  const off_t entryAt = off_t(mData - mMapping->GetView());
  const bool text = mMode == kFileReadText;
  const bool cut = u32(size) > mSize - mPos;
  const u32 want = cut ? mSize - mPos : u32(size);
  u32 stored = 0;
  while (stored < want && mPos < mSize) {
    const ssize_t n = pread(mFile, buffer + stored, std::min(want - stored, mSize - mPos), entryAt + off_t(mPos));
    if (n < 0 && errno == EINTR) continue;
    // Cut short (marked by the check), or the disk failed.
    if (n <= 0) return n < 0 && mMapping->CheckUnchanged() ? FailReadFromFile(errno) : FailRead();
    mPos += u32(n);
    if (!text) {
      stored += u32(n);
      continue;
    }
    for (u8 *from = buffer + stored, *end = from + n; from < end; ++from)
      if (*from != '\r') buffer[stored++] = *from;
  }
  if (!ReadHeld(buffer, i32(stored))) return FailRead();
  if (cut) mEof = true;
  return i32(stored);
}
