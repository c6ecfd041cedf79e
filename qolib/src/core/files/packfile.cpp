#include "core/files/packfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "core/files/filemapdata.h"
#include "core/files/packmapguard.h"
#include "core/files/tdiriterator.h"
#include "core/files/tfile.h"

namespace {

struct TPackName {
  TStr key, spec;
};
enum class TDirectory { kNotAPack, kWhole, kFlawed };
// The flaws a directory's reading met: the first, and how many.
struct TFlaws {
  std::string first;
  int count = 0;
};

constinit thread_local u64 gThreadDirectoryEntries = 0;
u64 gMountRound = 1;
bool gRemountWanted = false;
// A program that never takes them keeps the latest.
constexpr size_t kMostNotes = 1000;
std::vector<std::string> gMountNotes;
// A pack file's canonical real path -> its index in gPackFiles.
std::unordered_map<std::string, size_t> gPackIndexByFile;
// The records given a mapping since they last let go of one, each once: what a round's end
// looks at, however many packs were ever known.
std::vector<size_t> gMappedPacks;
std::vector<bool> gListed;  // by pack index

bool ReadI32(TFile& f, i32* value) {
  u8 b[4];
  if (f.Read(b, 4) != 4) return false;
  *value = (i32)((u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24);
  return true;
}

// Reads the directory of a mapped pack. It is read as an entry of the whole mapping is, so a
// pack cut while its directory is read fails the read (on any thread) rather than faulting.
// The loop is bounded by the pack's bytes, not the count. Each flaw is logged when say is set.
TDirectory ReadPackDirectory(const std::shared_ptr<TFileMapData>& data, const TStr& path, i32 index, bool say,
                             std::vector<TPackName>* names, TFlaws* flaws) {
  TFile f;
  f.OpenPackEntry(data, 0, data->GetSize(), path.CStr());
  u8 magic[4];
  if (f.Read(magic, 4) != 4 || memcmp(magic, "QOPK", 4) != 0) return TDirectory::kNotAPack;
  const i64 fileLength = data->GetSize();
  const auto met = [&](const TStr& what, const char* skipped) {
    if (say) LogPrintf("Pack %s: %s%s", path.CStr(), what.CStr(), skipped);
    if (flaws->count++ == 0) flaws->first = what.CStr();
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
    ++gThreadDirectoryEntries;
    if (f.Read(&length, 1) != 1 || f.Read((u8*)name, length) != length || !ReadI32(f, &offset) ||
        !ReadI32(f, &size)) {
      met(TStr::Format("directory cut short after %d of %d entries", i, count), "");
      return TDirectory::kFlawed;
    }
    TStr key(name, length);
    if (key.Length() == 0) {
      result = TDirectory::kFlawed;
      met(TStr::Format("entry %d has no name", i), ", skipped");
      continue;
    }
    if (offset < 0 || size < 0 || (i64)offset + size > fileLength) {
      result = TDirectory::kFlawed;
      met(TStr::Format("entry '%s' (offset %d, size %d) lies outside the pack (%lld bytes)", key.CStr(), offset, size,
                       (long long)fileLength),
          ", skipped");
      continue;
    }
    key.ToLower();
    names->push_back({key, TStr::Format("@%d:%ld,%ld", index, (long)offset, (long)size)});
  }
  return result;
}

// A pack file that enters no names this time (empty, or no pack): said once a version when
// it was a pack before, and its record lets go of the old mapping.
void Unmount(TFileMapHandler* record, const TStr& path, const TFileVersion& version, const char* why) {
  if (!record) return;  // a file that never was a pack is skipped without a word
  if (!record->WasSaidOf(version))
    SayMountNote(std::string("Pack ") + ShownFileName(path).CStr() + ": " + why + ": none of its names is mounted");
  record->SaidOf(version, true);
  record->Close();
  record->mMountRound = gMountRound;
}

// The system bounds a process's mappings (vm.max_map_count); past it every allocation that
// needs a mapping fails, and the program ends. Packs leave an eighth of it to the rest of
// the program. What the rest holds is counted once a mount, and again once the packs mapped
// since took half the room that count left: a few times a mount, however many packs.
struct TMappingRoom {
  long limit = 0;  // read once
  long others = 0;  // mappings that are not packs', when last counted
  long countedAt = 0;  // packs mapped then
  bool counted = false;  // in this mount
};
TMappingRoom gRoom;
// Packs refused a mapping, by key, and the version it was said of: said once a version.
std::unordered_map<std::string, TFileVersion> gRefusalsSaid;

long ReadNumber(const char* path, long fallback) {
  FILE* f = fopen(path, "re");
  long value = fallback;
  if (f && fscanf(f, "%ld", &value) != 1) value = fallback;
  if (f) fclose(f);
  return value;
}

long CountMappings() {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long lines = 0;
  char buffer[8192];  // a mount may run on a loader thread of a small stack
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) lines += long(std::count(buffer, buffer + n, '\n'));
  close(fd);
  return lines;
}

// Why no further pack may be mapped now, or empty.
std::string NoRoomForAMapping() {
  if (!gRoom.limit) gRoom.limit = std::max(ReadNumber("/proc/sys/vm/max_map_count", 65530), 4096L);
  const long packs = GuardedPackMappings(), kept = gRoom.limit / 8;
  const long room = gRoom.limit - kept - gRoom.others - gRoom.countedAt;
  if (!gRoom.counted || packs - gRoom.countedAt >= std::max(room / 2, 16L)) {
    gRoom.others = std::max(0L, CountMappings() - packs);
    gRoom.countedAt = packs;
    gRoom.counted = true;
  }
  if (packs + gRoom.others + kept < gRoom.limit) return {};
  return TStr::Format("the process holds as many memory mappings as the system lets it keep (%ld packs and %ld other "
                      "mappings of %ld, an eighth kept for the program)",
                      packs, gRoom.others, gRoom.limit)
      .CStr();
}

// A pack that cannot be mapped: said once a version, with the reason; the mount goes on.
void Refuse(const TStr& path, const std::string& key, const TFileVersion& version, const std::string& why) {
  const auto said = gRefusalsSaid.find(key);
  if (said != gRefusalsSaid.end() && said->second == version) return;
  gRefusalsSaid.insert_or_assign(key, version);
  SayMountNote(std::string("Pack ") + ShownFileName(path).CStr() + " cannot be mapped: " + why +
               ": none of its names is mounted");
}

// Mounts the pack file path names, known by key (its canonical real path), found on disk
// as version now.
void EnterPack(TFileMap& map, const TStr& path, const std::string& key, const TFileVersion& now) {
  const auto known = gPackIndexByFile.find(key);
  TFileMapHandler* record = known == gPackIndexByFile.end() ? nullptr : gPackFiles[known->second].get();
  const i32 index = record ? i32(known->second) : i32(gPackFiles.size());
  std::shared_ptr<TFileMapData> data = record ? record->GetData() : nullptr;
  const bool mapped = data && data->GetView() && !data->IsChanged();
  if (!mapped || !(data->GetVersion() == now)) {
    // Names a mount of this round entered from the old mapping would lead into the new one.
    if (record && mapped && record->mMountRound == gMountRound) gRemountWanted = true;
    if (record && !mapped && record->IsRefused(now)) {
      record->mMountRound = gMountRound;
      return;  // the version already found no pack: not read again
    }
    if (const std::string full = NoRoomForAMapping(); !full.empty()) return Refuse(path, key, now, full);
    data = std::make_shared<TFileMapData>();
    if (!data->Open(path)) {
      if (data->IsMissing()) return;  // gone since the folder was listed
      // Said even when no descriptor is left (the log keeps one in reserve).
      if (const int error = data->GetOpenError()) {
        gRoom.counted = false;  // the program may hold more than was counted
        Refuse(path, key, now, strerror(error));
      } else {
        Unmount(record, path, now, "the file is empty");
      }
      return;
    }
    gRefusalsSaid.erase(key);
  }
  const TFileVersion& version = data->GetVersion();
  const bool say = !(record && record->WasSaidOf(version));
  std::vector<TPackName> names;
  TFlaws flaws;
  const TDirectory read = ReadPackDirectory(data, path, index, say, &names, &flaws);
  if (data->IsChanged()) {
    SayMountNote(std::string("Pack ") + ShownFileName(path).CStr() +
                 " changed on disk while its directory was read: its entries fail until it is mounted again");
  } else if (read == TDirectory::kNotAPack) {
    Unmount(record, path, version, "it does not begin as a pack");
    return;
  } else if (read == TDirectory::kFlawed && say) {
    SayMountNote(std::string("Pack ") + ShownFileName(path).CStr() + ": " + flaws.first +
                 (flaws.count > 1 ? TStr::Format(" (%d flaws in all)", flaws.count).CStr() : "") +
                 ": its other entries are mounted");
  }
  if (read == TDirectory::kNotAPack) return;  // changed while read, and no pack now
  if (!record) {
    gPackFiles.push_back(std::make_unique<TFileMapHandler>());
    record = gPackFiles.back().get();
    gPackIndexByFile.emplace(key, size_t(index));
  }
  if (read == TDirectory::kFlawed) record->SaidOf(version, false);
  if (record->GetData() != data) record->Replace(data);
  if (gListed.size() <= size_t(index)) gListed.resize(size_t(index) + 1);
  if (!gListed[size_t(index)]) {
    gListed[size_t(index)] = true;
    gMappedPacks.push_back(size_t(index));
  }
  record->SetName(path);
  record->mMountRound = gMountRound;
  for (const TPackName& name : names) map.Enter(name.key, name.spec);
}

// The folder with its repeated and trailing "/" dropped: the spelling a pack of it is
// known and shown by ("assets/", "assets//sub").
TStr SpelledFolder(const TStr& folder) {
  TStr spelled;
  for (i32 i = 0; i < folder.Length(); ++i)
    if (folder.CharAt(i) != '/' || spelled.IsEmpty() || spelled.CharAt(spelled.Length() - 1) != '/')
      spelled += TStr(folder.CStr() + i, 1);
  if (spelled.Length() > 1 && spelled.CharAt(spelled.Length() - 1) == '/') spelled = spelled.Substr(0, spelled.Length() - 1);
  if (spelled.Length() == 1 && spelled.CharAt(0) == '/') spelled = TStr();
  return spelled;
}

}  // namespace

void OpenPackFile(TFileMap& map, TStr path) {
  BeginMount();
  if (&map != &gFileMap) return EnterPackFile(map, path);
  if (RememberPackOpen(path)) return RemountFileSystem();
  EnterPackFile(map, path);
  // It mapped anew a pack a mount of this round entered names of: as MountFolder.
  if (TakeRemountWanted()) RemountFileSystem();
}

void EnterPackFile(TFileMap& map, TStr path) {
  const TStr file = ShownFileName(path);
  char* real = realpath(file.CStr(), nullptr);
  if (!real) return;
  const std::string key = real;
  free(real);
  if (const std::optional<TFileVersion> now = TFileVersion::Of(key.c_str())) EnterPack(map, path, key, *now);
}

void MountPacks(TStr folder, TFileMap& map) {
  std::vector<TStr> names;
  TDirIterator dir(folder.CStr());
  TStr name;
  while (dir.Next(&name, nullptr)) {
    if (name.Find(".qop") >= 0) names.push_back(name);
  }
  if (names.empty()) return;
  std::sort(names.begin(), names.end());
  // The folder's real path once; a pack that is itself a link is followed on its own.
  char* real = realpath(folder.IsEmpty() ? "." : folder.CStr(), nullptr);
  if (!real) return;
  const std::string realFolder = real;
  free(real);
  const TStr spelled = TStr("::") + SpelledFolder(folder) + "/";
  for (const TStr& pack : names) {
    std::string key = realFolder + (realFolder == "/" ? "" : "/") + pack.CStr();
    struct stat status;
    if (lstat(key.c_str(), &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      char* target = realpath(key.c_str(), nullptr);
      const bool found = target && stat(target, &status) == 0;
      if (target) key = target;
      free(target);
      if (!found) continue;
    }
    EnterPack(map, spelled + pack, key, TFileVersion::Of(status));
  }
}

void BeginMount() { gRoom.counted = false; }

void BeginMountRound() {
  ++gMountRound;
  gRemountWanted = false;
}

bool TakeRemountWanted() { return std::exchange(gRemountWanted, false); }

void ReleaseUnmountedPacks() {
  size_t kept = 0;
  for (const size_t index : gMappedPacks) {
    TFileMapHandler& record = *gPackFiles[index];
    if (record.mMountRound == gMountRound) {
      gMappedPacks[kept++] = index;
    } else {
      record.Close();
      gListed[index] = false;
    }
  }
  gMappedPacks.resize(kept);
}

std::vector<std::string> TakeMountNotes() { return std::exchange(gMountNotes, {}); }

void SayMountNote(const std::string& text) {
  LogPrintf("%s", text.c_str());
  if (gMountNotes.size() >= kMostNotes) gMountNotes.erase(gMountNotes.begin());
  gMountNotes.push_back(text);
}

u64 PackDirectoryEntriesReadOnThisThread() { return gThreadDirectoryEntries; }
