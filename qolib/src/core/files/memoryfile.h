// TMemoryFile: a read-only view of a memory block registered under a virtual name.
#pragma once

#include "core/files/filedata.h"
#include "core/files/memoryview.h"

class TMemoryFile : public TFileData {
 public:
  bool Open(TStr spec, i32 mode) override;  // spec "&address,size"; writing modes fail
  void View(const u8* data, u32 size);      // read as binary
  void Close() override;
  void Unget() override { Seek(-1, kSeekCurrent); }
  void Seek(i32 offset, i32 origin) override;
  i32 Length() override { return (i32)mSize; }
  i32 Tell() override { return (i32)mPos; }
  i32 Read(u8* buffer, i32 size) override;  // mode 1 drops CR bytes
  i32 Write(const u8*, i32) override { return 0; }
  bool Eof() override { return mPos == mSize; }
  i32 GetByte() override {
    u8 c;
    if (mPos != mSize && MemoryViewReadByte(mData, mSize, mPos, &c, mMode == kFileReadText)) return c;
    return TFileData::GetByte();
  }

 private:
  const u8* mData = nullptr;
  u32 mPos = 0;
  u32 mSize = 0;
  i32 mMode = 0;
};

#include <vector>

// Enters a block under the lower-cased name (data null: removes the name). The block is
// not copied: it must stay valid until it is registered under that name no more.
void RegisterMemoryFile(TStr name, const void* data, u32 size);
// The block of a "&address,size" spec; false when it is none.
bool ParseMemorySpec(const TStr& spec, const u8** data, u32* size);
// Copies a block into *out while it is still registered under some name; false when it
// is not (its owner may have freed it). Any thread may call it.
bool CopyRegisteredBlock(const u8* data, u32 size, std::vector<u8>* out);
