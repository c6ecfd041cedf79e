#include "core/files/packfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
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

namespace {

struct TPackName {
  TStr key, spec;
};
enum class TDirectory { kNotAPack, kWhole, kFlawed };

// Reads the directory of a mapped pack; the loop is bounded by the pack's bytes, not the
// count. What is wrong with it is logged when say is set.
TDirectory ReadPackDirectory(const TFileMapData& data, const TStr& path, i32 index, bool say,
                             std::vector<TPackName>* names) {
  TFile f;
  f.OpenBlock(data.GetView(), data.GetSize());
  u8 magic[4];
  if (f.Read(magic, 4) != 4 || memcmp(magic, "QOPK", 4) != 0) return TDirectory::kNotAPack;
  const i64 fileLength = data.GetSize();
  i32 count = 0;
  if (!ReadI32(f, &count)) {
    if (say) LogPrintf("Pack %s: directory cut short before its entry count", path.CStr());
    return TDirectory::kFlawed;
  }
  TDirectory result = TDirectory::kWhole;
  for (i32 i = 0; i < count; ++i) {
    u8 length = 0;
    char name[256];
    i32 offset = 0, size = 0;
    if (f.Read(&length, 1) != 1 || f.Read((u8*)name, length) != length || !ReadI32(f, &offset) ||
        !ReadI32(f, &size)) {
      if (say) LogPrintf("Pack %s: directory cut short after %d of %d entries", path.CStr(), i, count);
      return TDirectory::kFlawed;
    }
    TStr key(name, length);
    if (key.Length() == 0) {
      if (say) LogPrintf("Pack %s: entry %d has no name, skipped", path.CStr(), i);
      result = TDirectory::kFlawed;
      continue;
    }
    if (offset < 0 || size < 0 || (i64)offset + size > fileLength) {
      if (say)
        LogPrintf("Pack %s: entry '%s' (offset %d, size %d) lies outside the pack (%lld bytes), skipped",
                  path.CStr(), key.CStr(), offset, size, (long long)fileLength);
      result = TDirectory::kFlawed;
      continue;
    }
    key.ToLower();
    names->push_back({key, TStr::Format("@%d:%ld,%ld", index, (long)offset, (long)size)});
  }
  return result;
}

i32 PackIndexOf(const TStr& spec) { return spec.CharAt(0) == '@' ? (i32)strtol(spec.CStr() + 1, nullptr, 10) : -1; }

// A pack that changed on disk (or another file took its name) and now reads whole is
// mapped anew, and the name space follows its new directory: its names that are gone
// go, its names move to their new places. A name another pack or file took meanwhile
// stays theirs. True when it was mapped anew.
bool RemapPack(const TStr& spec) {
  TFileMapHandler* record = FindPackRecord(spec);
  if (!record) return false;
  const std::shared_ptr<TFileMapData> old = record->GetData();
  if (old && old->GetView() && old->IsCurrent()) return false;
  const TStr path = old && !old->GetPath().empty() ? TStr(old->GetPath().c_str()) : record->GetName();
  auto fresh = std::make_shared<TFileMapData>();
  if (!fresh->Open(path)) return false;
  const i32 index = PackIndexOf(spec);
  std::vector<TPackName> names;
  // Still being written, or changed again while its directory was read: not yet.
  if (ReadPackDirectory(*fresh, path, index, false, &names) != TDirectory::kWhole || !fresh->IsCurrent())
    return false;
  const TStr prefix = TStr::Format("@%d:", index);
  const auto isThisPack = [&](const TStr& other) {
    return other.Length() > prefix.Length() && other.Substr(0, prefix.Length()) == prefix;
  };
  std::set<TStr> kept;
  for (const TPackName& name : names) kept.insert(name.key);
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = isThisPack(it->second) && !kept.count(it->first) ? gFileMap.erase(it) : std::next(it);
  for (const TPackName& name : names) {
    TStr& entry = gFileMap[name.key];
    if (entry.IsEmpty() || isThisPack(entry)) entry = name.spec;
  }
  record->Replace(fresh);
  LogPrintf("Pack %s changed on disk and reads whole again: mapped anew", path.CStr());
  return true;
}

}  // namespace

void OpenPackFile(TFileMap& map, TStr path) {
  i32 index = (i32)gPackFiles.size();
  for (size_t i = 0; i < gPackFiles.size(); ++i) {
    if (gPackFiles[i]->GetName() == path) {
      index = (i32)i;
      gPackFiles[i]->Close();
      break;
    }
  }
  // The directory is read from the mapping its entries are read from: one version of
  // the file for both.
  auto record = std::make_unique<TFileMapHandler>();
  if (!record->Open(path)) {
    // Said even when no descriptor is left (the log keeps one in reserve).
    if (const int error = record->GetData()->GetOpenError())
      LogPrintf("Failed to open flat file %s: %s", path.CStr(), strerror(error));
    return;
  }
  std::vector<TPackName> names;
  if (ReadPackDirectory(*record->GetData(), path, index, true, &names) == TDirectory::kNotAPack) return;
  for (const TPackName& name : names) map[name.key] = name.spec;
  if (index == (i32)gPackFiles.size())
    gPackFiles.push_back(std::move(record));
  else
    gPackFiles[(size_t)index] = std::move(record);
}

TStr ResolvePathToOpen(const TStr& name, bool checkHidden) {
  const TStr spec = ResolvePath(name, checkHidden);
  return spec.CharAt(0) == '@' && RemapPack(spec) ? ResolvePath(name, checkHidden) : spec;
}

namespace {

// The packs of a folder, in name order, as the paths they are opened by.
std::vector<TStr> PackPathsOf(const TStr& folder) {
  std::vector<TStr> names;
  TDirIterator dir(folder.CStr());
  TStr name;
  while (dir.Next(&name, nullptr)) {
    if (name.Find(".qop") >= 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (TStr& pack : names) pack = TStr("::") + folder + "/" + pack;
  return names;
}

}  // namespace

void MountPacks(TStr folder, TFileMap& map) {
  for (const TStr& path : PackPathsOf(folder)) OpenPackFile(map, path);
}

void RefreshPacks(const std::vector<TStr>& folders) {
  // A pack mapped half-written names only part of what it holds: the names it lacked
  // never lead an open to it, so it is asked here rather than at an open.
  for (size_t i = 0; i < gPackFiles.size(); ++i) RemapPack(TStr::Format("@%d:", (int)i));
  for (const TStr& folder : folders)
    for (const TStr& path : PackPathsOf(folder)) {
      const bool mapped = std::any_of(gPackFiles.begin(), gPackFiles.end(),
                                      [&](const auto& record) { return record->GetName() == path; });
      if (!mapped) OpenPackFile(gFileMap, path);
    }
}
