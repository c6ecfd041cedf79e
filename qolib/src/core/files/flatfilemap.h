// TFlatFileMap: a read-only view of one pack entry, read straight from the pack's
// mapping (never copied at open).
#pragma once

#include <memory>

#include "core/files/filedata.h"
#include "core/files/memoryview.h"

class TFileMapData;

class TFlatFileMap : public TFileData {
 public:
  // spec "@index:offset,size". Writing modes open, but Write writes nothing.
  bool Open(TStr spec, i32 mode) override;
  void Close() override;
  void Unget() override;
  void Seek(i32 offset, i32 origin) override;
  i32 Length() override { return (i32)mSize; }
  i32 Tell() override { return (i32)mPos; }
  i32 Read(u8* buffer, i32 size) override;  // mode 1 drops CR bytes
  i32 Write(const u8*, i32) override { return 0; }
  bool Eof() override { return mEof; }
  i32 GetByte() override {
    u8 c;
    if (!mEof && MemoryViewReadByte(mData, mSize, mPos, &c, mMode == kFileReadText)) return c;
    return TFileData::GetByte();
  }

 private:
  i32 mMode = 0;
  const u8* mData = nullptr;
  u32 mSize = 0;
  u32 mPos = 0;
  bool mEof = false;
  std::shared_ptr<TFileMapData> mMapping;  // keeps the view alive while open
};
