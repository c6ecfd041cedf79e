/*
 * Maps whole pack files read-only, remembers which version of each file was mapped, and turns
 * "@index:offset,size" specs into a mapping and a range inside it. The index picks a record in
 * gPackFiles, and the record hands out a share of its mapping, so a reader's bytes outlive the
 * record letting go of them. Later checks compare the remembered version with the disk; a
 * difference in the same file is marked through the mapping's guard slot, where IsChanged sees it
 * without another system call.
 */
#include "core/files/filemapdata.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/files/folders.h"
#include "core/files/packmapguard.h"

// A record's position is its identity: removing or reordering records would make "@" specs already
// in the map name other packs.
std::vector<std::unique_ptr<TFileMapHandler>> gPackFiles;

namespace {
constinit thread_local u64 gThreadPackMappings = 0;
}  // namespace

u64 PackMappingsOnThisThread() { return gThreadPackMappings; }

std::optional<TFileVersion> TFileVersion::Of(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return std::nullopt;
  return Of(st);
}

TFileVersion TFileVersion::Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

bool TFileMapData::Open(TStr path) {
  // The old mapping goes first, so after a failed Open nothing is mapped.
  Close();
  mOpenError = 0;
  mMissing = false;
  if (path.Length() >= 2 && path.CharAt(0) == ':' && path.CharAt(1) == ':') path = path.Substr(2);
  TStr full = GetFullPath(path.CStr());
  if (full.IsEmpty()) return false;
  int fd = open(full.CStr(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR counts as missing too: a parent in the path is a plain file, so nothing can lie
    // below it.
    if (errno == ENOENT || errno == ENOTDIR)
      mMissing = true;
    else
      mOpenError = errno;
    return false;
  }
  // Asks the descriptor, not the path: the version kept below then belongs to the file that gets
  // mapped, even if the path is renamed over in between.
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  // 2147483647 bytes is the largest pack taken; one byte more fails with EFBIG. This also keeps
  // the size within the 32 bits of mSize.
  if (ok && (u64)st.st_size > 0x7fffffffu) {
    mOpenError = EFBIG;
    ok = false;
  }
  void* view = MAP_FAILED;
  if (ok) {
    ++gThreadPackMappings;
    view = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) mOpenError = errno;
  }
  close(fd);  // the mapping keeps the file
  if (view == MAP_FAILED) return false;
  // Nothing keeps another program from cutting the file short while it is mapped: a read
  // of a page it no longer holds must not end the process.
  mGuard = GuardPackMapping(view, (size_t)st.st_size);
  mChanged = GetPackMappingMark(mGuard);
  mView = (const u8*)view;
  mSize = (u32)st.st_size;
  mVersion = TFileVersion::Of(st);
  mPath = full.CStr();
  return true;
}

void TFileMapData::Close() {
  // The guard slot is given up before the pages: once unmapped, the address range may be handed to
  // some other mapping, which the slot must not cover.
  UnguardPackMapping(mGuard);
  mGuard = -1;
  mChanged = nullptr;
  if (mView) munmap((void*)mView, mSize);
  mView = nullptr;
  mSize = 0;
  mPath.clear();
}

TFileMapData::TOnDisk TFileMapData::Compare(const std::optional<TFileVersion>& now) {
  // Only this very file can change what the mapping holds; one that took its name
  // leaves it as it was.
  if (!now || !now->IsSameFile(mVersion)) return TOnDisk::kOtherFile;
  // Mapped at 4096 bytes and now 1024 with the same inode, the file is kChanged; a new file
  // renamed over the path has another inode and was answered above.
  if (*now == mVersion) return TOnDisk::kSame;
  MarkPackMappingChanged(mGuard);
  return TOnDisk::kChanged;
}

TFileMapData::TOnDisk TFileMapData::AskDisk() { return Compare(TFileVersion::Of(mPath.c_str())); }

int TFileMapData::OpenMappedFile() {
  if (!mView || IsChanged()) return -1;
  // Opens first and checks the descriptor afterwards, so the file checked is the very one handed
  // out.
  const int fd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  const int error = fstat(fd, &st) != 0 ? errno : Compare(TFileVersion::Of(st)) != TOnDisk::kSame ? ESTALE : 0;
  if (!error) return fd;
  close(fd);
  // close may overwrite errno, so the reason is put back after it.
  errno = error;
  return -1;
}

void TFileMapData::MarkChanged() {
  if (mView) MarkPackMappingChanged(mGuard);
}

// A missing file or one that took the name passes here, since the mapped bytes stay whole;
// IsCurrent refuses both.
bool TFileMapData::CheckUnchanged() { return mView && !IsChanged() && AskDisk() != TOnDisk::kChanged; }

bool TFileMapData::IsCurrent() { return mView && !IsChanged() && AskDisk() == TOnDisk::kSame; }

std::string PackChangedReason(const TFileMapData& mapping) {
  return "the pack changed on disk (" + mapping.GetPath() + ")";
}

void LogPackReadError(const char* spec, const TFileMapData* mapping) {
  if (mapping && mapping->IsChanged())
    LogPrintf("error reading %s from flat file: %s", spec, PackChangedReason(*mapping).c_str());
  else
    LogPrintf("error reading %s from flat file", spec);
}

bool IsInChangedPack(const TStr& name) {
  const TStr spec = ResolvePath(name, true);
  const TFileMapHandler* record = spec.IsEmpty() ? nullptr : FindPackRecord(spec);
  const std::shared_ptr<TFileMapData> data = record ? record->GetData() : nullptr;
  // A pack that is not mapped at all does not count as changed, nor does a name that leads to a
  // real path or nowhere.
  return data && data->GetView() && !data->CheckUnchanged();
}

bool TFileMapHandler::Open(TStr path) {
  mName = path;
  if (!mData) mData = std::make_shared<TFileMapData>();
  // Maps into the object other holders may share; calling Close first puts in a fresh one and
  // leaves their bytes alone.
  return mData->Open(path);
}

void TFileMapHandler::Close() {
  // Open entries keep their own share; a fresh mapping object is used from now on.
  mData = std::make_shared<TFileMapData>();
}

TFileMapHandler* FindPackRecord(const TStr& spec) {
  if (spec.CharAt(0) != '@') return nullptr;
  char* end = nullptr;
  long index = strtol(spec.CStr() + 1, &end, 10);
  // For "@12:4096,300" the number ends at the colon and gives 12; no digits, a negative number or
  // one past the list gives no record.
  if (end == spec.CStr() + 1 || index < 0 || (size_t)index >= gPackFiles.size()) return nullptr;
  return gPackFiles[(size_t)index].get();
}

bool FindPackEntry(const TStr& spec, std::shared_ptr<TFileMapData>* mapping, u32* offset, u32* size) {
  TFileMapHandler* record = FindPackRecord(spec);
  if (!record) return false;
  std::shared_ptr<TFileMapData> data = record->GetData();
  const i32 colon = spec.FindChar(':');
  const i32 comma = spec.FindChar(',');
  // "@2:4096,300" gives at 4096 and bytes 300, so the pack must hold at least 4396 bytes. A
  // missing colon or comma gives -1, which the check below refuses.
  const long long at = colon < 0 ? -1 : strtoll(spec.CStr() + colon + 1, nullptr, 10);
  const long long bytes = comma < 0 ? -1 : strtoll(spec.CStr() + comma + 1, nullptr, 10);
  // The map may hold entries of an earlier, longer version of a reopened pack.
  if (!data || !data->GetView() || at < 0 || bytes < 0 || at + bytes > (long long)data->GetSize() ||
      !data->CheckUnchanged()) {
    LogPackReadError(spec.CStr(), data.get());
    return false;
  }
  *mapping = std::move(data);
  *offset = u32(at);
  *size = u32(bytes);
  // The outputs are written only on success; on false they keep what the caller had in them.
  return true;
}

TStr GetPackName(TStr spec) {
  TFileMapHandler* record = FindPackRecord(spec);
  return record ? record->GetName() : TStr();
}
