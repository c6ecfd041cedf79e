#include "core/files/flatfilemap.h"

#include <cstdlib>

#include "core/base/log.h"
#include "core/files/filemapdata.h"
#include "core/files/memoryview.h"

bool TFlatFileMap::Open(TStr spec, i32 mode) {
  Close();
  TFileMapHandler* record = FindPackRecord(spec);
  if (!record) return false;
  std::shared_ptr<TFileMapData> mapping = record->GetData();
  if (!mapping || !mapping->GetView()) {
    LogPrintf("error reading %s from flat file", spec.CStr());
    return false;
  }
  i32 colon = spec.FindChar(':');
  i32 comma = spec.FindChar(',');
  if (colon < 0 || comma < 0) return false;
  long long offset = strtoll(spec.CStr() + colon + 1, nullptr, 10);
  long long size = strtoll(spec.CStr() + comma + 1, nullptr, 10);
  // The map may hold entries of an earlier, longer version of a reopened pack.
  if (offset < 0 || size < 0 || offset + size > (long long)mapping->GetSize()) {
    LogPrintf("error reading %s from flat file", spec.CStr());
    return false;
  }
  mMapping = mapping;
  mData = mapping->GetView() + offset;
  mMode = mode;
  mSize = (u32)size;
  mPos = 0;
  mEof = false;
  return true;
}

void TFlatFileMap::Close() {
  mData = nullptr;
  mSize = 0;
  mPos = 0;
  mEof = true;
  mMapping.reset();
}

void TFlatFileMap::Unget() {
  Seek(-1, kSeekCurrent);
  mEof = false;
}

void TFlatFileMap::Seek(i32 offset, i32 origin) {
  MemoryViewSeek(mPos, mSize, offset, origin);
  if (mPos < mSize) mEof = false;
}

i32 TFlatFileMap::Read(u8* buffer, i32 size) {
  if (size == 1 && MemoryViewReadByte(mData, mSize, mPos, buffer, mMode == kFileReadText)) return 1;
  bool cut;
  i32 n = MemoryViewRead(mData, mSize, mPos, buffer, size, mMode == kFileReadText, &cut);
  if (cut) mEof = true;
  return n;
}
