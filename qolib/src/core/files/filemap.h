// The file name space: the process-wide map from virtual names to specs,
// the aliases "user:", "common:", "desktop:" and "::", mounting and hidden names.
//
// A spec is a pack entry ("@index:offset,size"), a registered memory block
// ("&address,size") or a real path. A real path that itself begins with "&" or "@" is
// entered with "./" in front, so it can never be taken for one of the other two kinds.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/base/tstr.h"

// The name map. The engine's mounts enter names with Enter; a name the program sets itself
// (map[name] = spec) is remembered as the program's, with its place among the mounts
// (Events), so that a remount, which makes the mounts' names anew, puts it back in that
// place: it stays until the program removes it (erase), a later mount enters the same name
// or the map is cleared.
class TFileMap : public std::map<TStr, TStr> {
 public:
  using Base = std::map<TStr, TStr>;
  using Base::erase;
  struct TProgramName {
    TStr key, spec;
    u64 event;  // when it was set
  };
  TStr& operator[](const TStr& key) {
    mProgramNames[key] = ++sEvents;
    return Base::operator[](key);
  }
  size_type erase(const TStr& key) {
    mProgramNames.erase(key);
    return Base::erase(key);
  }
  void clear() {
    mProgramNames.clear();
    Base::clear();
  }
  // A name a mount or a cache of the engine's enters: a mount's, not the program's.
  void Enter(const TStr& key, const TStr& spec) {
    if (!mProgramNames.empty()) mProgramNames.erase(key);
    Base::operator[](key) = spec;
  }
  // The names the program set itself that the map still holds, oldest first.
  std::vector<TProgramName> ProgramNames() const;
  // Puts back a name ProgramNames gave, in its old place.
  void Restore(const TProgramName& name) {
    mProgramNames[name.key] = name.event;
    Base::operator[](name.key) = name.spec;
  }
  // Counts the program's names and the mounts' steps together: their order.
  static u64 Events() { return ++sEvents; }

 private:
  std::map<TStr, u64> mProgramNames;
  inline static u64 sEvents = 0;
};

extern TFileMap gFileMap;          // lower-case virtual name -> spec
extern std::set<TStr> gHiddenFiles; // lower-case virtual names kept out of the map
extern TStr gUserDataDir;          // "user:" (no trailing separator)
extern TStr gCommonDataDir;        // "common:"
extern TStr gDesktopDir;           // "desktop:"
extern u8 gVostralMode;            // set by the platform: read "vostral.txt", not "final.txt"

TStr ResolvePath(TStr name, bool checkHidden);
// Names ResolvePath looked up on the calling thread.
u64 NameLookupsOnThisThread();
bool FileExists(TStr name);
// Empty when unresolved; the pack's path for a pack entry; "memoryfile"; "filesystem".
TStr GetFileSource(TStr name);
bool FileDelete(TStr name);
// Steps through the names beginning with prefix (name: previous result, empty to start).
bool FindNextVirtualFile(TStr prefix, TStr* name, bool recurse);
// Enters a folder's files and packs as the disk holds them now. The map remembers every
// mount since it was last cleared; a mount of a folder it already holds (the same prefix,
// the same real folder) is a remount of everything (RemountFileSystem), the folder's mount
// taking its place last. A mount enters each real folder once, however many links lead to it:
// one reached again is skipped, and said once until the map is cleared (TakeMountNotes).
// Either way the cached assets whose names now lead elsewhere are forgotten
// (TAssetManager::ForgetChanged).
void MountFolder(TStr folder, TStr prefix);
// MountFolder calls made on the calling thread.
u64 FolderMountsOnThisThread();
// Makes the map a fresh start would make: empties it and does every mount, pack opened into
// it (OpenPackFile) and memory-block registration since it was last cleared again, in
// order, against the disk as it is now.
// Packs whose file changed are mapped anew, the mapping of an unchanged one is kept, packs
// that are gone hold no name; packs no mount reached any more let go of their mapping.
// Between two mounts nothing moves: an open never changes the map. Then the cached assets
// whose names now lead elsewhere are forgotten, so their next look-up reads them anew.
void RemountFileSystem();
// Remembers a pack opened into the map (OpenPackFile) for a remount; true when the same
// pack file was opened before (its earlier open is dropped: this one takes its place).
bool RememberPackOpen(const TStr& path);
// The real folders whose files MountFolder named from the top of the name space (prefix
// "."), in mount order, each once; ClearFileMap forgets them.
std::vector<TStr> GetTopFolders();
void InitFileSystem();
// Empties the map and forgets the mounts that made it.
void ClearFileMap();
// Enters a memory block's spec ("&address,size") under a name, or removes the name when
// given an empty one, and remembers it for a remount (see memoryfile.h).
void SetMemoryFileSpec(TStr name, const TStr& spec);
bool ParseHiddenNames(const char* text, bool add);  // true when "-*" occurred
void ApplyHiddenNames(const char* text, bool add);
bool IsNotHidden(TStr name);

// A real path as a spec (see above).
TStr RealPathSpec(const TStr& path);
// A name as the user knows it: a real path named through the "::" alias loses the alias.
TStr ShownFileName(const TStr& name);
// True when a path holds a ".." segment ("/" or "\" separated).
bool HasParentSegment(const TStr& path);
