/*
 * Resolves names to where their bytes lie (a pack mapping with a range, a memory block or a real
 * path) and opens files from that answer. FindFileSource looks up one name in the live map, while
 * TFolderSources::Take copies the names directly inside one folder, so Find can answer later
 * without touching the map. Such a copy holds shares of the pack mappings it refers to. Whether a
 * pack changed on disk is asked again by OpenFileSource, since a source may be used long after it
 * was found.
 */
#include "core/files/filesource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

bool TFileSource::operator==(const TFileSource& other) const {
  return path == other.path && mapping == other.mapping && block == other.block && offset == other.offset &&
         size == other.size;
}

bool FindFileSource(const TStr& name, TFileSource* out) {
  *out = TFileSource();
  const TStr spec = ResolvePath(name, true);
  if (spec.IsEmpty()) return false;
  if (spec.CharAt(0) == '@') {
    // Kept for the log: OpenFileSource names the entry by it when the pack has changed.
    out->spec = spec.CStr();
    return FindPackEntry(spec, &out->mapping, &out->offset, &out->size);
  }
  if (spec.CharAt(0) == '&') return ParseMemorySpec(spec, &out->block, &out->size);
  out->path = spec.CStr();
  return true;
}

// Only a pack entry can count as changed; a path or a memory block gives false.
bool IsSourceChanged(const TFileSource& source) { return source.mapping && !source.mapping->CheckUnchanged(); }

// The kind is told by which field is filled; a source with none of them opens nothing. copy is
// used for memory blocks alone.
bool OpenFileSource(const TFileSource& source, TFile* file, std::vector<u8>* copy) {
  if (source.mapping) {
    if (IsSourceChanged(source)) {
      LogPackReadError(source.spec.c_str(), source.mapping.get());
      return false;
    }
    file->OpenPackEntry(source.mapping, source.offset, source.size, source.spec);
    return true;
  }
  if (source.block) {
    // The file is opened on the caller's copy, not on the registered block itself.
    if (!CopyRegisteredBlock(source.block, source.size, copy)) return false;
    file->OpenBlock(copy->data(), u32(copy->size()));
    return true;
  }
  return !source.path.empty() && file->OpenPath(source.path.c_str(), kFileReadBinary);
}

void TFolderSources::Walk(const std::string& prefix) {
  mBytes.clear();
  mNames.clear();
  mPacks.clear();
  // A file of the real folder keeps its name alone: a page of 100,000 names would
  // otherwise copy its folder's path as often.
  const std::string inFolder = mRealFolder.empty() ? std::string() : mRealFolder + "/";
  // With the real folder "/g/img", "/g/img/a.png" is kept as "a.png" and own is set;
  // "/g/img/sub/a.png" is kept whole, as a slash remains after the folder.
  const auto stored = [&](const TStr& spec, bool* own) {
    std::string_view text(spec.CStr(), size_t(spec.Length()));
    *own = !inFolder.empty() && text.size() > inFolder.size() && text.compare(0, inFolder.size(), inFolder) == 0 &&
           text.find('/', inFolder.size()) == std::string_view::npos;
    return *own ? text.substr(inFolder.size()) : text;
  };
  // The folder's names lie together in the map, its sub-folders' among them: counted
  // first, so that what is kept of them is written once.
  const auto begin = gFileMap.lower_bound(TStr(prefix.c_str()));
  // For the prefix "img/", "img/a.png" gives the leaf "a.png", while "img/sub/b.png" is passed
  // over, as is a name with an empty spec. The walk ends at the first key without the prefix.
  const auto eachName = [&](const auto& take) {
    for (auto it = begin; it != gFileMap.end(); ++it) {
      const std::string_view key(it->first.CStr(), size_t(it->first.Length()));
      if (key.compare(0, prefix.size(), prefix) != 0) break;
      const std::string_view leaf = key.substr(prefix.size());
      if (!leaf.empty() && leaf.find('/') == std::string_view::npos && !it->second.IsEmpty()) take(leaf, it->second);
    }
  };
  size_t count = 0, bytes = 0;
  eachName([&](std::string_view leaf, const TStr& spec) {
    bool own = false;
    ++count;
    // The 2 are the NULs behind leaf and spec. This sum must match what the second pass appends,
    // or the reserve no longer fits.
    bytes += leaf.size() + stored(spec, &own).size() + 2;
  });
  mNames.reserve(count);
  mBytes.reserve(bytes);
  eachName([&](std::string_view leaf, const TStr& spec) {
    bool own = false;
    const std::string_view kept = stored(spec, &own);
    // Positions are kept rather than pointers, so they hold wherever mBytes lies. A first entry
    // with leaf and spec both "a.png" has its name at 0 and its spec at 6, and the next entry
    // starts at 12.
    mNames.push_back({u32(mBytes.size()), u32(leaf.size()), u32(mBytes.size() + leaf.size() + 1), u32(kept.size()), own});
    mBytes.append(leaf).append(1, '\0').append(kept).append(1, '\0');
    if (const TFileMapHandler* pack = FindPackRecord(spec)) {
      const size_t index = size_t(strtol(spec.CStr() + 1, nullptr, 10));
      // Indexed like gPackFiles; packs this folder does not use leave null gaps.
      if (mPacks.size() <= index) mPacks.resize(index + 1);
      // The share ties the offsets copied now to the mapping they were made for, even if the
      // record is given a new one later.
      mPacks[index] = pack->GetData();
    }
  });
  // In the map's own order already, unless a collation library orders it otherwise.
  const auto byKey = [this](const TName& a, const TName& b) { return Key(a) < Key(b); };
  // Find searches by halves in byte order, so names in another order could be missed.
  if (!std::is_sorted(mNames.begin(), mNames.end(), byKey)) std::sort(mNames.begin(), mNames.end(), byKey);
}

TFolderSources TFolderSources::Take(const std::string& folder, const std::string& realFolder) {
  TStr prefix(folder.c_str());
  prefix.ToLower();
  std::string walked = prefix.CStr();
  // "IMG" becomes "img/", which keeps "images/a.png" out. An empty folder stays empty and takes
  // the names without any slash.
  if (!walked.empty() && walked.back() != '/') walked += '/';
  TFolderSources sources;
  sources.mRealFolder = realFolder;
  while (!sources.mRealFolder.empty() && sources.mRealFolder.back() == '/') sources.mRealFolder.pop_back();
  // The real folder must be set by now, without its trailing slashes: Walk cuts it off the specs
  // and Find puts it back with one "/".
  sources.Walk(walked);
  return sources;
}

bool TFolderSources::Find(std::string_view name, TFileSource* out) const {
  *out = TFileSource();
  // Keys were lowered when taken, so the name is lowered too. It is a leaf: one with a slash finds
  // nothing.
  TStr key(name.data(), i32(name.size()));
  key.ToLower();
  const std::string_view wanted(key.CStr(), size_t(key.Length()));
  // Gives the first key not below the wanted one, which may be a different name, hence the
  // comparison after it.
  const auto found = std::lower_bound(mNames.begin(), mNames.end(), wanted,
                                      [this](const TName& a, std::string_view b) { return Key(a) < b; });
  if (found == mNames.end() || Key(*found) != wanted) return false;
  const char* spec = mBytes.data() + found->specAt;  // ends in a NUL
  if (spec[0] == '@') {
    const size_t index = size_t(strtol(spec + 1, nullptr, 10));
    // The NUL behind each spec stops these searches from running on into the next entry's name.
    const char* colon = strchr(spec, ':');
    const char* comma = strchr(spec, ',');
    const long long at = colon ? strtoll(colon + 1, nullptr, 10) : -1;
    const long long bytes = comma ? strtoll(comma + 1, nullptr, 10) : -1;
    // Taken from the copy's own shares, not from gPackFiles, whose record may hold another mapping
    // by now.
    const std::shared_ptr<TFileMapData> data = index < mPacks.size() ? mPacks[index] : nullptr;
    // The map may hold entries of an earlier, longer version of a reopened pack.
    if (!data || !data->GetView() || at < 0 || bytes < 0 || at + bytes > (long long)data->GetSize()) return false;
    out->mapping = data;
    out->offset = u32(at);
    out->size = u32(bytes);
    out->spec = spec;
    return true;
  }
  if (spec[0] == '&') return ParseMemorySpec(TStr(spec), &out->block, &out->size);
  // Undoes the shortening done in Walk: "a.png" becomes "/g/img/a.png" again.
  out->path = found->inRealFolder ? mRealFolder + "/" + spec : std::string(spec);
  return true;
}
