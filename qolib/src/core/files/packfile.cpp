#include "core/files/packfile.h"

#include <algorithm>
#include <climits>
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
// How a directory's flaws are met.
enum class TFlaws {
  kSkipped,  // each skipped
  kSaid,     // each skipped and logged (a mount)
  kRefused,  // the first one ends the reading: a new version is taken whole or not at all
};

// Reads the directory of a mapped pack; the loop is bounded by the pack's bytes, not the
// count. When flaws are refused, what ended the reading is left in flaw.
TDirectory ReadPackDirectory(const TFileMapData& data, const TStr& path, i32 index, TFlaws flaws,
                             std::vector<TPackName>* names, std::string* flaw = nullptr) {
  TFile f;
  f.OpenBlock(data.GetView(), data.GetSize());
  u8 magic[4];
  if (f.Read(magic, 4) != 4 || memcmp(magic, "QOPK", 4) != 0) {
    if (flaw) *flaw = "it does not begin as a pack";
    return TDirectory::kNotAPack;
  }
  const i64 fileLength = data.GetSize();
  // Says a flaw; true when the reading goes on past it.
  const auto met = [&](const TStr& what, const char* skipped) {
    if (flaws == TFlaws::kSaid) LogPrintf("Pack %s: %s%s", path.CStr(), what.CStr(), skipped);
    if (flaws == TFlaws::kRefused && flaw) *flaw = what.CStr();
    return flaws != TFlaws::kRefused;
  };
  i32 count = 0;
  if (!ReadI32(f, &count)) {
    met("directory cut short before its entry count", "");
    return TDirectory::kFlawed;
  }
  TDirectory result = TDirectory::kWhole;
  for (i32 i = 0; i < count; ++i) {
    u8 length = 0;
    char name[256];
    i32 offset = 0, size = 0;
    if (f.Read(&length, 1) != 1 || f.Read((u8*)name, length) != length || !ReadI32(f, &offset) ||
        !ReadI32(f, &size)) {
      met(TStr::Format("directory cut short after %d of %d entries", i, count), "");
      return TDirectory::kFlawed;
    }
    TStr key(name, length);
    if (key.Length() == 0) {
      result = TDirectory::kFlawed;
      if (met(TStr::Format("entry %d has no name", i), ", skipped")) continue;
      return result;
    }
    if (offset < 0 || size < 0 || (i64)offset + size > fileLength) {
      result = TDirectory::kFlawed;
      if (met(TStr::Format("entry '%s' (offset %d, size %d) lies outside the pack (%lld bytes)", key.CStr(), offset,
                           size, (long long)fileLength),
              ", skipped"))
        continue;
      return result;
    }
    key.ToLower();
    names->push_back({key, TStr::Format("@%d:%ld,%ld", index, (long)offset, (long)size)});
  }
  return result;
}

// The index of the pack a "@index:offset,size" spec names an entry of, or -1.
i32 PackIndexOf(const TStr& spec) {
  if (spec.CharAt(0) != '@') return -1;
  char* end = nullptr;
  const long index = strtol(spec.CStr() + 1, &end, 10);
  return end != spec.CStr() + 1 && *end == ':' && index >= 0 && index <= INT_MAX ? (i32)index : -1;
}

// The name space follows a pack's directory: its names that are gone go, its names move
// to their new places. A name another pack or file took stays theirs.
void EnterPackNames(i32 index, const std::vector<TPackName>& names) {
  std::set<TStr> kept;
  for (const TPackName& name : names) kept.insert(name.key);
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = PackIndexOf(it->second) == index && !kept.count(it->first) ? gFileMap.erase(it) : std::next(it);
  for (const TPackName& name : names) {
    TStr& entry = gFileMap[name.key];
    if (entry.IsEmpty() || PackIndexOf(entry) == index) entry = name.spec;
  }
}

bool RemapPack(i32 index);

// A pack whose file is gone (renamed away, or deleted) holds no name: each of its names
// leads to another pack that holds it now (mapped anew first when it changed), later
// packs before earlier ones, or reads as missing.
void RetirePack(i32 index, const TStr& path) {
  TFileMapHandler& record = *gPackFiles[(size_t)index];
  std::set<TStr> freed;
  for (auto it = gFileMap.begin(); it != gFileMap.end();) {
    const bool ours = PackIndexOf(it->second) == index;
    if (ours) freed.insert(it->first);
    it = ours ? gFileMap.erase(it) : std::next(it);
  }
  record.Retire();
  if (freed.empty()) return;
  LogPrintf("Pack %s is gone from disk: its names are looked for in the other packs", ShownFileName(path).CStr());
  for (i32 other = (i32)gPackFiles.size() - 1; other >= 0; --other) {
    if (other == index || RemapPack(other)) continue;
    const std::shared_ptr<TFileMapData> data = gPackFiles[(size_t)other]->GetData();
    // Only a pack its path still names holds a name now.
    if (!data || !data->IsCurrent()) continue;
    std::vector<TPackName> names;
    ReadPackDirectory(*data, data->GetPath().c_str(), other, TFlaws::kSkipped, &names);
    for (const TPackName& name : names) {
      if (!freed.count(name.key)) continue;
      TStr& entry = gFileMap[name.key];
      if (entry.IsEmpty()) entry = name.spec;
    }
  }
}

// A pack that changed on disk (or another file took its name) and now reads whole is
// mapped anew, and the name space follows its new directory. A new version that does
// not read whole is refused once, with the reason, until the file changes again; a pack
// whose file is gone is retired. True when the pack's names may have moved.
bool RemapPack(i32 index) {
  if (index < 0 || (size_t)index >= gPackFiles.size()) return false;
  TFileMapHandler* record = gPackFiles[(size_t)index].get();
  const std::shared_ptr<TFileMapData> old = record->GetData();
  if (old && old->GetView() && old->IsCurrent()) return false;
  if (record->IsRefused()) return false;
  const TStr path = old && !old->GetPath().empty() ? TStr(old->GetPath().c_str()) : record->GetName();
  auto fresh = std::make_shared<TFileMapData>();
  if (!fresh->Open(path)) {
    if (!fresh->IsMissing() || record->IsRetired()) return false;
    RetirePack(index, path);
    return true;
  }
  std::vector<TPackName> names;
  std::string flaw;
  const bool whole = ReadPackDirectory(*fresh, path, index, TFlaws::kRefused, &names, &flaw) == TDirectory::kWhole;
  // Changed again while its directory was read: not yet, and not refused either.
  if (!fresh->IsCurrent()) return false;
  if (!whole) {
    record->Refuse(*fresh);
    LogPrintf("Pack %s changed on disk and its new version is not taken (%s): it is read again once the file changes",
              path.CStr(), flaw.c_str());
    return false;
  }
  EnterPackNames(index, names);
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
  if (ReadPackDirectory(*record->GetData(), path, index, TFlaws::kSaid, &names) == TDirectory::kNotAPack) return;
  for (const TPackName& name : names) map[name.key] = name.spec;
  if (index == (i32)gPackFiles.size())
    gPackFiles.push_back(std::move(record));
  else
    gPackFiles[(size_t)index] = std::move(record);
}

TStr ResolvePathToOpen(const TStr& name, bool checkHidden) {
  const TStr spec = ResolvePath(name, checkHidden);
  return spec.CharAt(0) == '@' && RemapPack(PackIndexOf(spec)) ? ResolvePath(name, checkHidden) : spec;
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
  // One spelling of each pack, however the folder was given ("assets/", "assets//sub"):
  // a pack is known by this name, and shown by it.
  TStr spelled;
  for (i32 i = 0; i < folder.Length(); ++i)
    if (folder.CharAt(i) != '/' || spelled.IsEmpty() || spelled.CharAt(spelled.Length() - 1) != '/')
      spelled += TStr(folder.CStr() + i, 1);
  if (spelled.Length() > 1 && spelled.CharAt(spelled.Length() - 1) == '/') spelled = spelled.Substr(0, spelled.Length() - 1);
  if (spelled.Length() == 1 && spelled.CharAt(0) == '/') spelled = TStr();
  for (TStr& pack : names) pack = TStr("::") + spelled + "/" + pack;
  return names;
}

}  // namespace

void MountPacks(TStr folder, TFileMap& map) {
  for (const TStr& path : PackPathsOf(folder)) OpenPackFile(map, path);
}

void RefreshPacks(const std::vector<TStr>& folders) {
  // A pack mapped half-written names only part of what it holds: the names it lacked
  // never lead an open to it, so it is asked here rather than at an open.
  for (size_t i = 0; i < gPackFiles.size(); ++i) RemapPack((i32)i);
  for (const TStr& folder : folders)
    for (const TStr& path : PackPathsOf(folder)) {
      const bool mapped = std::any_of(gPackFiles.begin(), gPackFiles.end(),
                                      [&](const auto& record) { return record->GetName() == path; });
      if (!mapped) OpenPackFile(gFileMap, path);
    }
}
