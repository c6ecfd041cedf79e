#include "core/files/memoryfile.h"

#include <cstdint>
#include <cstdlib>

#include "core/files/filemap.h"
#include "core/files/memoryview.h"

bool TMemoryFile::Open(TStr spec, i32 mode) {
  Close();
  mMode = mode;
  if (IsWriteMode(mode) || spec.CharAt(0) != '&') return false;
  const char* text = spec.CStr();
  uintptr_t address = (uintptr_t)strtoull(text + 1, nullptr, 10);
  if (address == 0) return false;
  i32 comma = spec.FindChar(',');
  if (comma < 0) return false;
  mData = (const u8*)address;
  mSize = (u32)strtoul(text + comma + 1, nullptr, 10);
  mPos = 0;
  return true;
}

void TMemoryFile::View(const u8* data, u32 size) {
  mMode = kFileReadBinary;
  mData = data;
  mSize = size;
  mPos = 0;
}

void TMemoryFile::Close() {
  mData = nullptr;
  mPos = 0;
  mSize = 0;
}

void TMemoryFile::Seek(i32 offset, i32 origin) { MemoryViewSeek(mPos, mSize, offset, origin); }

i32 TMemoryFile::Read(u8* buffer, i32 size) {
  if (size == 1 && MemoryViewReadByte(mData, mSize, mPos, buffer, mMode == kFileReadText)) return 1;
  bool cut;
  return MemoryViewRead(mData, mSize, mPos, buffer, size, mMode == kFileReadText, &cut);
}

void RegisterMemoryFile(TStr name, const void* data, u32 size) {
  name.ToLower();
  if (!data) {
    gFileMap.erase(name);
    return;
  }
  gFileMap[name] = TStr::Format("&%lu,%lu", (unsigned long)(uintptr_t)data, (unsigned long)size);
}
