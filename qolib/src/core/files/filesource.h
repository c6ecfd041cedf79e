// Where a name's bytes live, found through the name space on the thread that owns it and
// opened later on any thread without it: a real path, a pack entry (its pack's mapping,
// kept mapped while the source lives) or a registered memory block.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TFile;
class TFileMapData;

struct TFileSource {
  std::string path;                        // a real file
  std::shared_ptr<TFileMapData> mapping;   // a pack entry: its pack
  const u8* block = nullptr;               // a memory block
  u32 offset = 0, size = 0;                // the entry in its pack; the block's size
  std::string spec;                        // the entry's spec, for messages
  bool IsEmpty() const { return path.empty() && !mapping && !block; }
  bool operator==(const TFileSource& other) const;
};

// The source of a name read as a binary file; false when it resolves to nothing usable.
// Reads nothing of the file.
bool FindFileSource(const TStr& name, TFileSource* out);
// Whether the source is a pack entry whose pack changed on disk (asks the file system).
bool IsSourceChanged(const TFileSource& source);
// Opens the source for binary reading. A memory block is copied into *copy first (on the
// calling thread), as its owner may free it once it is registered no more.
bool OpenFileSource(const TFileSource& source, TFile* file, std::vector<u8>* copy);

// The sources of the names directly in one folder of the name space, taken in one walk
// of it on the thread that owns it (no look-up per name), then found on any thread.
class TFolderSources {
 public:
  // folder: "/" separated, relative to the top of the name space ("" for the top);
  // realFolder: where its files mostly are on disk, if known (kept compactly).
  static TFolderSources Take(const std::string& folder, const std::string& realFolder = {});
  // The source of a name in the folder (any case), as FindFileSource gives it then.
  bool Find(std::string_view name, TFileSource* out) const;
  size_t Count() const { return mNames.size(); }

 private:
  struct TName {
    u32 keyAt, keyLength, specAt, specLength;
    bool inRealFolder;  // where it lives is a file's name in mRealFolder
  };
  std::string_view Key(const TName& name) const { return {mBytes.data() + name.keyAt, name.keyLength}; }
  void Walk(const std::string& prefix);

  std::string mRealFolder;
  std::string mBytes;                                 // every name and where it lives, one after another
  std::vector<TName> mNames;                          // by key, byte order
  std::vector<std::shared_ptr<TFileMapData>> mPacks;  // by pack index: those named here
};
