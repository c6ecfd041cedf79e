#include "core/files/flatfilemap.h"

#include <cstring>

#include "core/files/filemapdata.h"
#include "core/files/memoryview.h"

bool TFlatFileMap::Open(TStr spec, i32 mode) {
  Close();
  std::shared_ptr<TFileMapData> mapping;
  u32 offset = 0, size = 0;
  if (!FindPackEntry(spec, &mapping, &offset, &size)) return false;
  View(std::move(mapping), offset, size, spec.CStr());
  mMode = mode;
  return true;
}

void TFlatFileMap::View(std::shared_ptr<TFileMapData> mapping, u32 offset, u32 size, const std::string& spec) {
  Close();
  mMapping = std::move(mapping);
  mChanged = mMapping->GetMark();
  mData = mMapping->GetView() + offset;
  mMode = kFileReadBinary;
  mSize = size;
  mPos = 0;
  mEof = false;
  mFailed = false;
  mSpec = spec;
}

// Whatever the read stored may be blank pages or another file's bytes: nothing of it
// counts, and the file reads as ended from now on.
i32 TFlatFileMap::FailRead() {
  if (!mFailed) LogPackReadError(mSpec.c_str(), mMapping.get());
  mFailed = true;
  mPos = mSize;
  mEof = true;
  return 0;
}

void TFlatFileMap::Close() {
  mData = nullptr;
  mSize = 0;
  mPos = 0;
  mEof = true;
  mFailed = false;
  mMapping.reset();
  mChanged = nullptr;
  mSpec.clear();
}

void TFlatFileMap::Unget() {
  Seek(-1, kSeekCurrent);
  mEof = false;
}

void TFlatFileMap::Seek(i32 offset, i32 origin) {
  if (mFailed) return;
  MemoryViewSeek(mPos, mSize, offset, origin);
  if (mPos < mSize) mEof = false;
}

// A read that met a vanished page finds the mapping marked. Two changes leave no mark: a
// file cut short inside a page reads as zeros to that page's end, and a rewrite in place
// leaves whole pages of other bytes. So a block read that stored a zero byte, and any
// read that reached the entry's end, ask the file system too: a reader never takes a cut
// or mixed entry for a whole one. (Byte reads leave zeros to the end check, or to the
// next page's fault: asking at every zero of a binary entry read a byte at a time would
// cost a system call each.)
bool TFlatFileMap::ReadHeld(const u8* stored, i32 count, bool cut) {
  if (PackChanged()) return false;
  const bool zero = count > 1 && memchr(stored, 0, size_t(count)) != nullptr;
  return !(zero || cut || mPos >= mSize) || mMapping->CheckUnchanged();
}

i32 TFlatFileMap::Read(u8* buffer, i32 size) {
  if (mFailed) return 0;
  if (size == 1 && MemoryViewReadByte(mData, mSize, mPos, buffer, mMode == kFileReadText))
    return ReadHeld(buffer, 1, false) ? 1 : FailRead();
  bool cut;
  i32 n = MemoryViewRead(mData, mSize, mPos, buffer, size, mMode == kFileReadText, &cut);
  if (!ReadHeld(buffer, n, cut)) return FailRead();
  if (cut) mEof = true;
  return n;
}
