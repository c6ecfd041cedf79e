/*
 * Reads registered memory blocks as files and keeps the table of those blocks. RegisterMemoryFile
 * enters a block's address and size as a spec under its name; TMemoryFile::Open parses that spec
 * back and reads the block in place, without a copy. CopyRegisteredBlock copies under the lock
 * that registering also takes, so a block cannot leave the table midway.
 */
#include "core/files/memoryfile.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "core/files/filemap.h"
#include "core/files/memoryview.h"

bool ParseMemorySpec(const TStr& spec, const u8** data, u32* size) {
  if (spec.CharAt(0) != '&') return false;
  const char* text = spec.CStr();
  const uintptr_t address = (uintptr_t)strtoull(text + 1, nullptr, 10);
  const i32 comma = spec.FindChar(',');
  if (address == 0 || comma < 0) return false;
  *data = (const u8*)address;
  *size = (u32)strtoul(text + comma + 1, nullptr, 10);
  return true;
}

bool TMemoryFile::Open(TStr spec, i32 mode) {
  Close();
  mMode = mode;
  // ParseMemorySpec writes its outputs only on success, so a failed open keeps the empty view
  // Close left.
  if (IsWriteMode(mode) || !ParseMemorySpec(spec, &mData, &mSize)) return false;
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

namespace {

// The blocks registered, for readers on other threads: a block leaves only while no
// such reader holds it, so its owner may free it once it is registered no more.
using TBlock = std::pair<const void*, u32>;
std::mutex gBlocksMutex;
// A multiset, as the same block may be registered under two names: removing one must leave the
// other's entry.
std::multiset<TBlock> gBlocks;
std::map<TStr, TBlock> gBlockNames;  // the thread that owns the name space only

}  // namespace

void RegisterMemoryFile(TStr name, const void* data, u32 size) {
  name.ToLower();
  {
    std::lock_guard<std::mutex> lock(gBlocksMutex);
    if (const auto it = gBlockNames.find(name); it != gBlockNames.end()) {
      // Erasing through the iterator removes one entry; erasing by value would remove every equal
      // one.
      gBlocks.erase(gBlocks.find(it->second));
      gBlockNames.erase(it);
    }
    if (data) {
      gBlocks.insert({data, size});
      gBlockNames[name] = {data, size};
    }
  }
  SetMemoryFileSpec(name, data ? TStr::Format("&%lu,%lu", (unsigned long)(uintptr_t)data, (unsigned long)size) : TStr());
}

bool CopyRegisteredBlock(const u8* data, u32 size, std::vector<u8>* out) {
  std::lock_guard<std::mutex> lock(gBlocksMutex);
  // Address and size must both match, and are checked before any byte is read.
  if (!gBlocks.count({data, size})) return false;
  out->assign(data, data + size);
  return true;
}
