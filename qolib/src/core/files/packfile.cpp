#include "core/files/packfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/log.h"
#include "core/files/filemapdata.h"
#include "core/files/tdiriterator.h"
#include "core/files/tfile.h"

static bool ReadI32(TFile& f, i32* value) {
  u8 b[4];
  if (f.Read(b, 4) != 4) return false;
  *value = (i32)((u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24);
  return true;
}

// Reads the directory into map; the loop is bounded by the file's bytes, not the count.
static void ReadPackDirectory(TFileMap& map, TFile& f, const TStr& path, i32 index) {
  i64 fileLength = f.Length();
  i32 count = 0;
  if (!ReadI32(f, &count)) {
    LogPrintf("Pack %s: directory cut short before its entry count", path.CStr());
    return;
  }
  for (i32 i = 0; i < count; ++i) {
    u8 length = 0;
    char name[256];
    i32 offset = 0, size = 0;
    if (f.Read(&length, 1) != 1 || f.Read((u8*)name, length) != length || !ReadI32(f, &offset) ||
        !ReadI32(f, &size)) {
      LogPrintf("Pack %s: directory cut short after %d of %d entries", path.CStr(), i, count);
      return;
    }
    TStr key(name, length);
    if (key.Length() == 0) {
      LogPrintf("Pack %s: entry %d has no name, skipped", path.CStr(), i);
      continue;
    }
    if (offset < 0 || size < 0 || (i64)offset + size > fileLength) {
      LogPrintf("Pack %s: entry '%s' (offset %d, size %d) lies outside the pack (%lld bytes), skipped",
                path.CStr(), key.CStr(), offset, size, (long long)fileLength);
      continue;
    }
    key.ToLower();
    map[key] = TStr::Format("@%d:%ld,%ld", index, (long)offset, (long)size);
  }
}

void OpenPackFile(TFileMap& map, TStr path) {
  i32 index = (i32)gPackFiles.size();
  for (size_t i = 0; i < gPackFiles.size(); ++i) {
    if (gPackFiles[i]->GetName() == path) {
      index = (i32)i;
      gPackFiles[i]->Close();
      break;
    }
  }
  TFile f;
  if (!f.Open(path, kFileReadBinary)) return;
  u8 magic[4];
  if (f.Read(magic, 4) != 4 || memcmp(magic, "QOPK", 4) != 0) return;
  ReadPackDirectory(map, f, path, index);

  auto record = std::make_unique<TFileMapHandler>();
  if (!record->Open(path)) LogPrintf("Failed to open flat file %s", path.CStr());
  if (index == (i32)gPackFiles.size())
    gPackFiles.push_back(std::move(record));
  else
    gPackFiles[(size_t)index] = std::move(record);
}

void MountPacks(TStr folder, TFileMap& map) {
  std::vector<TStr> names;
  TDirIterator dir(folder.CStr());
  TStr name;
  while (dir.Next(&name, nullptr)) {
    if (name.Find(".qop") >= 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Each pack is opened from the folder being mounted.
  for (const TStr& pack : names) OpenPackFile(map, TStr("::") + folder + "/" + pack);
}
