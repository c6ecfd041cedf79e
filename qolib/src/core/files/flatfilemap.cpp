#include "core/files/flatfilemap.h"

#include "core/files/filemapdata.h"
#include "core/files/memoryview.h"

bool TFlatFileMap::Open(TStr spec, i32 mode) {
  Close();
  std::shared_ptr<TFileMapData> mapping;
  u32 offset = 0, size = 0;
  if (!FindPackEntry(spec, &mapping, &offset, &size)) return false;
  mMapping = std::move(mapping);
  mData = mMapping->GetView() + offset;
  mMode = mode;
  mSize = size;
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
