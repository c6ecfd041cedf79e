// Where an asset's bytes came from, so that a mount made again can tell the assets whose
// files changed from those it keeps: each file the asset's load opened through the name
// space, as the open found it (a real file's version from the open's own status, a pack
// entry's mapping and place, a memory block's address and size), and each name it only
// looked for, with where it led then (nowhere, for a name it missed).
#pragma once

#include <memory>
#include <vector>

#include "core/base/tstr.h"
#include "core/files/filemapdata.h"

class TAssetOrigin {
 public:
  // Whether every name noted still leads where it led: a file opened to the same version of
  // the same real file (one status each), the same entry of the same mapping of a pack, the
  // same memory block; a name only looked for to the same place, or still nowhere. Reads no
  // file. Nothing noted (an asset made in code): current.
  bool IsCurrent() const;
  bool IsEmpty() const { return mFiles.empty(); }
  size_t Count() const { return mFiles.size(); }  // names noted, the missed ones too
  // Notes what another origin noted too: a look-up made for the asset outside its load.
  void Include(const TAssetOrigin& other);

 private:
  friend class TAssetLoading;
  struct TFileOrigin {
    TStr name;                            // as the load asked for it
    TStr spec;                            // what the name space gave it then; empty: nothing
    std::weak_ptr<TFileMapData> mapping;  // a pack entry's pack: a mapping gone has changed
    TFileVersion version;                 // a real file's, when opened
    bool opened = false;                  // else only looked for: where it leads is all
  };
  static bool IsCurrent(const TFileOrigin& file);
  // A name noted twice keeps its first note, the version before any of its bytes were read;
  // a name looked for and then opened keeps the open's.
  void Note(const TFileOrigin& file);

  std::vector<TFileOrigin> mFiles;
};

// While it lives, the files this thread opens through the name space to read are noted in
// origin, and in the origins of the loads it runs inside: what an asset's parts read is
// what the asset was made of.
class TAssetLoading {
 public:
  explicit TAssetLoading(TAssetOrigin* origin);
  ~TAssetLoading();
  TAssetLoading(const TAssetLoading&) = delete;
  TAssetLoading& operator=(const TAssetLoading&) = delete;

  static bool IsAnyOnThisThread();
  // A file TFile::Open opened to read: name as asked, spec as the name space resolved it,
  // and a real file's version as its open found it (null for a pack entry or a block).
  static void NoteOpened(const TStr& name, const TStr& spec, const TFileVersion* version);
  // A name looked for (FileExists, an open of a name that leads nowhere) and what the name
  // space gave it: a file missing then may be there at the next mount.
  static void NoteLookedFor(const TStr& name, const TStr& spec);

 private:
  static void Note(TAssetOrigin::TFileOrigin file);

  TAssetOrigin* mOrigin;
  TAssetLoading* mOuter;
};
