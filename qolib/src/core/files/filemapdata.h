// Read-only mappings of whole pack files, and the process-wide list of opened packs.
#pragma once

#include <atomic>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tstr.h"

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
  void Close();
  const u8* GetView() const { return mView; }
  u32 GetSize() const { return mSize; }
  // The real path it maps, for messages.
  const std::string& GetPath() const { return mPath; }
  // Whether a read met a page the file no longer holds (or a check found it changed).
  // Any thread; one atomic load, so readers ask after every read.
  bool IsChanged() const { return mChanged && mChanged->load(std::memory_order_acquire); }
  const std::atomic<bool>* GetMark() const { return mChanged; }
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

 private:
  enum class TOnDisk { kSame, kChanged, kOtherFile };
  TOnDisk AskDisk();  // marks the mapping when it changed
  TOnDisk Compare(const struct stat& st);  // the same, for a status already asked

  const u8* mView = nullptr;  // null when closed
  u32 mSize = 0;
  int mGuard = -1;  // its slot in the bus error guard
  int mOpenError = 0;
  const std::atomic<bool>* mChanged = nullptr;  // the slot's mark
  // The file as it was mapped: the mapping keeps it alive, so no other file can have the
  // same device and inode meanwhile.
  dev_t mDevice = 0;
  ino_t mInode = 0;
  timespec mModified{};
  std::string mPath;
};

// The record of one opened pack: a shared owner of its mapping (open entries hold
// further shares, so a reopened pack never pulls the bytes from under them) and the
// path it was opened by.
class TFileMapHandler {
 public:
  TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}
  virtual ~TFileMapHandler() {}

  bool Open(TStr path);
  void Close();
  // The pack mapped anew under the same name; entries open on the old mapping keep it.
  void Replace(std::shared_ptr<TFileMapData> data) { mData = std::move(data); }
  const u8* GetView() const { return mData ? mData->GetView() : nullptr; }
  std::shared_ptr<TFileMapData> GetData() const { return mData; }
  TStr GetName() const { return mName; }

 private:
  std::shared_ptr<TFileMapData> mData;
  TStr mName;
};

// Position in the list = the pack index carried by "@" specs.
extern std::vector<std::unique_ptr<TFileMapHandler>> gPackFiles;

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
