// Where a name's bytes live, found through the name space on the thread that owns it and
// opened later on any thread without it: a real path, a pack entry (its pack's mapping,
// kept mapped while the source lives) or a registered memory block.
#pragma once

#include <memory>
#include <string>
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
