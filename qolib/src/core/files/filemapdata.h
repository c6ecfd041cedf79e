// Read-only mappings of whole pack files, and the process-wide list of opened packs.
#pragma once

#include <atomic>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/tstr.h"

// A file as it lies on disk: which file (device and inode) and which version of it (size
// and modification time).
struct TFileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  // Asks the file system (one system call); none when nothing is at the path.
  static std::optional<TFileVersion> Of(const char* path);
  static TFileVersion Of(const struct stat& status);
  bool IsSameFile(const TFileVersion& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const TFileVersion& other) const {
    return IsSameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// One read-only memory mapping of a whole file. Another program may cut the file short
// or rewrite it while it is mapped: the mapping is then marked changed on disk (a read
// past the new end meets blank pages, see packmapguard.h), and its bytes are no longer
// the pack's.
class TFileMapData {
 public:
  TFileMapData() {}
  ~TFileMapData() { Close(); }
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;

  // Drops a leading "::", takes the full path and maps the existing file read-only. No
  // descriptor stays open: a game may map more packs than it may hold descriptors.
  bool Open(TStr path);
  // Why the last Open failed when the system refused it (errno: no descriptor left, no
  // memory for the mapping...); 0 when it mapped, or the file is missing, empty or no
  // regular file.
  int GetOpenError() const { return mOpenError; }
  // Whether the last Open found nothing at the path.
  bool IsMissing() const { return mMissing; }
  void Close();
  const u8* GetView() const { return mView; }
  u32 GetSize() const { return mSize; }
  // The real path it maps, for messages.
  const std::string& GetPath() const { return mPath; }
  // Whether a read met a page the file no longer holds (or a check found it changed).
  // Any thread; one atomic load, so readers ask after every read.
  bool IsChanged() const { return mChanged && mChanged->load(std::memory_order_acquire); }
  const std::atomic<bool>* GetMark() const { return mChanged; }
  // A reader met a page the file no longer holds without a fault (a copy that stopped there).
  void MarkChanged();
  // Also asks the file system whether the file's size or modification time moved since it
  // was mapped (one system call); marks the mapping changed when they did. A file renamed
  // over the path, or the path removed, leaves the mapped file whole: unchanged.
  bool CheckUnchanged();
  // Whether the path still names the very file mapped, as it was mapped (one system
  // call): false once it changed, or another file took its name.
  bool IsCurrent();
  // A descriptor of the very file mapped, still as it was mapped (one open), for a reader
  // that must not touch the mapping; the caller closes it. -1 otherwise, with errno: ESTALE
  // when it changed (the mapping is then marked) or another file took its name.
  int OpenMappedFile();
  // The file as it was mapped.
  const TFileVersion& GetVersion() const { return mVersion; }

 private:
  enum class TOnDisk { kSame, kChanged, kOtherFile };
  TOnDisk AskDisk();  // marks the mapping when it changed
  TOnDisk Compare(const std::optional<TFileVersion>& now);  // the same, for a status already asked

  const u8* mView = nullptr;  // null when closed
  u32 mSize = 0;
  int mGuard = -1;  // its slot in the bus error guard
  int mOpenError = 0;
  bool mMissing = false;
  const std::atomic<bool>* mChanged = nullptr;  // the slot's mark
  // The file as it was mapped: the mapping keeps it alive, so no other file can have the
  // same device and inode meanwhile.
  TFileVersion mVersion;
  std::string mPath;
};

// The record of one opened pack: a shared owner of its mapping (open entries hold
// further shares, so a pack mapped anew never pulls the bytes from under them) and the
// path it was opened by. One record a pack file, however its folder was spelled.
class TFileMapHandler {
 public:
  TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}
  virtual ~TFileMapHandler() {}

  bool Open(TStr path);
  // Releases its share of the mapping; a fresh mapping object is used from now on.
  void Close();
  // The pack mapped anew; entries open on the old mapping keep it.
  void Replace(std::shared_ptr<TFileMapData> data) { mData = std::move(data); }
  void SetName(const TStr& path) { mName = path; }
  const u8* GetView() const { return mData ? mData->GetView() : nullptr; }
  std::shared_ptr<TFileMapData> GetData() const { return mData; }
  TStr GetName() const { return mName; }

  // What was said of which version of the file: a flawed directory (the rest taken), or a
  // file that is no pack any more (refused): said once a version, and a refused version is
  // not read again.
  bool WasSaidOf(const TFileVersion& version) const { return mSaidOf && *mSaidOf == version; }
  bool IsRefused(const TFileVersion& version) const { return mRefused && WasSaidOf(version); }
  void SaidOf(const TFileVersion& version, bool refused) {
    mSaidOf = version;
    mRefused = refused;
  }
  // The mount round (see packfile.h) that last entered its names.
  u64 mMountRound = 0;

 private:
  std::shared_ptr<TFileMapData> mData;
  TStr mName;
  std::optional<TFileVersion> mSaidOf;
  bool mRefused = false;
};

// Position in the list = the pack index carried by "@" specs.
extern std::vector<std::unique_ptr<TFileMapHandler>> gPackFiles;

// Files mapped (packs opened or mapped anew) on the calling thread so far.
u64 PackMappingsOnThisThread();

// The record for the index behind "@" in a spec, or null.
TFileMapHandler* FindPackRecord(const TStr& spec);
// The mapping, offset and size of a "@" spec's entry; false (logged) when the pack is
// unknown or not mapped, the entry lies outside it, or the pack changed on disk.
bool FindPackEntry(const TStr& spec, std::shared_ptr<TFileMapData>* mapping, u32* offset, u32* size);
// Why an entry of a pack that changed on disk cannot be read: "the pack changed on disk
// (<path>)".
std::string PackChangedReason(const TFileMapData& mapping);
// Logs the failed read of a pack entry: "error reading <spec> from flat file", and why
// when the pack changed on disk.
void LogPackReadError(const char* spec, const TFileMapData* mapping);
// Whether name resolves to an entry of a pack that changed on disk since it was mapped.
bool IsInChangedPack(const TStr& name);
// The path the pack of a "@" spec was opened by, or empty for an unknown index.
TStr GetPackName(TStr spec);
