#include "core/files/filemap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>
#include <unordered_map>

#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "core/files/asset.h"
#include "core/files/filesystemstart.h"
#include "core/files/filemapdata.h"
#include "core/files/packfile.h"
#include "core/files/tdiriterator.h"
#include "core/files/tfile.h"

TFileMap gFileMap;
std::set<TStr> gHiddenFiles;
TStr gUserDataDir;
TStr gCommonDataDir;
TStr gDesktopDir;
u8 gVostralMode = 0;

static const i32 kHiddenListMaxBytes = 100000;
// No game nests its data this deep.
static const i32 kMaxMountDepth = 32;

static bool StartsWith(const TStr& s, const char* prefix) {
  TStr p(prefix);
  return s.Length() >= p.Length() && s.Substr(0, p.Length()) == p;
}

TStr RealPathSpec(const TStr& path) {
  char c = path.CharAt(0);
  return (c == '&' || c == '@') ? TStr("./") + path : path;
}

bool HasParentSegment(const TStr& path) {
  const char* p = path.CStr();
  i32 n = path.Length();
  for (i32 i = 0; i + 1 < n; ++i) {
    if (p[i] == '.' && p[i + 1] == '.' && (i == 0 || p[i - 1] == '/' || p[i - 1] == '\\') &&
        (i + 2 == n || p[i + 2] == '/' || p[i + 2] == '\\'))
      return true;
  }
  return false;
}

// "user:", "common:" and "desktop:": a real path inside the alias's folder.
static TStr ResolveAlias(const TStr& key, const TStr& original, i32 aliasLength,
                         const TStr& folder, bool checkHidden) {
  // Real paths keep their case; only the key is lower-case.
  TStr rest = original.Substr(aliasLength);
  if (HasParentSegment(rest)) return TStr();
  TStr path = RealPathSpec(folder + "/" + rest);
  if (checkHidden && access(path.CStr(), R_OK | W_OK) != 0) return TStr();
  gFileMap.Enter(key, path);
  return path;
}

namespace {
constinit thread_local u64 gThreadNameLookups = 0;
}  // namespace

u64 NameLookupsOnThisThread() { return gThreadNameLookups; }

namespace {
constinit thread_local u64 gThreadFolderMounts = 0;
}  // namespace

u64 FolderMountsOnThisThread() { return gThreadFolderMounts; }

TStr ResolvePath(TStr name, bool checkHidden) {
  ++gThreadNameLookups;
  TStr key = name;
  key.ToLower();
  auto it = gFileMap.find(key);
  if (it != gFileMap.end() && !it->second.IsEmpty()) return it->second;
  if (StartsWith(key, "::")) {
    TStr path = RealPathSpec(name.Substr(2));
    return access(path.CStr(), R_OK) == 0 ? path : TStr();
  }
  if (checkHidden && gHiddenFiles.count(key)) return TStr();
  if (StartsWith(key, "user:")) return ResolveAlias(key, name, 5, gUserDataDir, checkHidden);
  if (StartsWith(key, "common:")) return ResolveAlias(key, name, 7, gCommonDataDir, checkHidden);
  if (StartsWith(key, "desktop:")) return ResolveAlias(key, name, 8, gDesktopDir, checkHidden);
  if (StartsWith(key, "assets/") || StartsWith(key, "assets\\"))
    return ResolvePath(name.Substr(7), false);
  return TStr();
}

TStr ShownFileName(const TStr& name) { return StartsWith(name, "::") ? name.Substr(2) : name; }

bool FileExists(TStr name) {
  const TStr spec = ResolvePath(name, true);
  // What a load looked for, found or not, decides what it read as much as what it opened.
  if (TAssetLoading::IsAnyOnThisThread()) TAssetLoading::NoteLookedFor(name, spec);
  return !spec.IsEmpty();
}

TStr GetFileSource(TStr name) {
  TStr spec = ResolvePath(name, true);
  if (spec.IsEmpty()) return TStr();
  if (spec.CharAt(0) == '@') return GetPackName(spec);
  if (spec.CharAt(0) == '&') return "memoryfile";
  return "filesystem";
}

bool FileDelete(TStr name) {
  TStr spec = ResolvePath(name, true);
  if (spec.IsEmpty() || spec.CharAt(0) == '@') return false;
  TStr key = name;
  key.ToLower();
  if (spec.CharAt(0) == '&') {
    SetMemoryFileSpec(key, TStr());
    return true;
  }
  if (!(StartsWith(key, "user:") || StartsWith(key, "common:")) || key.Find("..") >= 0)
    return false;
  if (remove(spec.CStr()) != 0) return false;
  gFileMap.erase(key);
  return true;
}

bool FindNextVirtualFile(TStr prefix, TStr* name, bool recurse) {
  prefix.ToLower();
  const TStr& searchKey = name->IsEmpty() ? prefix : *name;
  i32 n = prefix.Length();
  for (auto it = gFileMap.upper_bound(searchKey); it != gFileMap.end(); ++it) {
    const TStr& key = it->first;
    // Past the names with this prefix nothing later can match.
    if (key.Length() < n || key.Substr(0, n) != prefix) return false;
    if (!recurse && key.FindChar('/', 0, n + 1) >= 0) continue;
    *name = key;
    return true;
  }
  return false;
}

static void MountFolderAt(const TStr& folder, const TStr& prefix);

std::vector<TFileMap::TProgramName> TFileMap::ProgramNames() const {
  std::vector<TProgramName> names;
  for (const auto& [key, event] : mProgramNames)
    if (const auto it = find(key); it != end()) names.push_back({key, it->second, event});
  std::sort(names.begin(), names.end(), [](const TProgramName& a, const TProgramName& b) { return a.event < b.event; });
  return names;
}

namespace {

// What made the map since it was last cleared, in order: each folder mounted, each pack the
// program opened itself and each memory block named or removed. A step done again takes its
// earlier step's place at the end, which makes the same map as doing both: every name it
// writes it writes again.
enum class TStepKind { kFolder, kPack, kMemory };
struct TMountStep {
  TStepKind kind = TStepKind::kFolder;
  TStr folder, prefix;  // a folder mounted; a pack opened (its path in folder)
  TStr name, spec;      // a memory block's name and spec (empty: removed)
  u64 event = 0;        // its place among the program's own names (TFileMap::Events)
};
std::list<TMountStep> gMountLog;
std::unordered_map<std::string, std::list<TMountStep>::iterator> gMountSteps;

// Two mounts of a folder make the same names when their prefix is the same and the folder
// the same real folder; without a prefix the keys spell the folder as it was given.
std::string FolderStepKey(const TStr& folder, TStr prefix) {
  prefix.ToLower();
  std::string key = std::string("f") + prefix.CStr() + '\0';
  if (prefix.IsEmpty()) return key + folder.CStr();
  char* real = realpath(folder.CStr(), nullptr);
  key += real ? real : folder.CStr();
  free(real);
  return key;
}

// True when the step was done before (its earlier place is dropped).
bool LogStep(const std::string& key, TMountStep step) {
  const auto found = gMountSteps.find(key);
  const bool again = found != gMountSteps.end();
  if (again) gMountLog.erase(found->second);
  step.event = TFileMap::Events();
  gMountLog.push_back(std::move(step));
  gMountSteps[key] = std::prev(gMountLog.end());
  return again;
}

void EnterMemoryFileSpec(const TStr& name, const TStr& spec) {
  if (spec.IsEmpty())
    gFileMap.erase(name);
  else
    gFileMap.Enter(name, spec);
}

}  // namespace

void SetMemoryFileSpec(TStr name, const TStr& spec) {
  name.ToLower();
  TMountStep step;
  step.kind = TStepKind::kMemory;
  step.name = name;
  step.spec = spec;
  LogStep(std::string("m") + name.CStr(), step);
  EnterMemoryFileSpec(name, spec);
}

// A name may lead elsewhere after a mount: the cached assets read through one that does are
// read anew at their next look-up, as a fresh start would read them.
static void ForgetChangedAssets() {
  if (TAssetManager* assets = GetAssetManager()) assets->ForgetChanged();
}

void MountFolder(TStr folder, TStr prefix) {
  ++gThreadFolderMounts;
  BeginMount();
  TMountStep step;
  step.folder = folder;
  step.prefix = prefix;
  if (LogStep(FolderStepKey(folder, prefix), step)) {
    RemountFileSystem();
    return;
  }
  MountFolderAt(folder, prefix);
  // It mapped anew a pack an earlier mount entered names of: the names both entered must
  // come from one version of it.
  if (TakeRemountWanted())
    RemountFileSystem();
  else
    ForgetChangedAssets();
}

bool RememberPackOpen(const TStr& path) {
  TMountStep step;
  step.kind = TStepKind::kPack;
  step.folder = path;
  const TStr file = ShownFileName(path);
  char* real = realpath(file.CStr(), nullptr);
  const std::string key = std::string("p") + (real ? real : file.CStr());
  free(real);
  return LogStep(key, step);
}

void RemountFileSystem() {
  // A pack rewritten while the mounts reach it twice is read once more; a build script
  // that never stops writing it is left to the next remount.
  BeginMount();
  const std::vector<TFileMap::TProgramName> programNames = gFileMap.ProgramNames();
  for (int pass = 0; pass < 3; ++pass) {
    gFileMap.clear();
    BeginMountRound();
    auto name = programNames.begin();
    for (const TMountStep& step : gMountLog) {
      // The program's names set before this step, in their place.
      for (; name != programNames.end() && name->event < step.event; ++name) gFileMap.Restore(*name);
      if (step.kind == TStepKind::kMemory)
        EnterMemoryFileSpec(step.name, step.spec);
      else if (step.kind == TStepKind::kPack)
        EnterPackFile(gFileMap, step.folder);
      else
        MountFolderAt(step.folder, step.prefix);
    }
    for (; name != programNames.end(); ++name) gFileMap.Restore(*name);
    if (!TakeRemountWanted()) break;
  }
  ReleaseUnmountedPacks();
  ForgetChangedAssets();
}

std::vector<TStr> GetTopFolders() {
  std::vector<TStr> folders;
  for (const TMountStep& step : gMountLog)
    if (step.kind == TStepKind::kFolder && step.prefix == TStr(".")) folders.push_back(step.folder);
  return folders;
}

namespace {

// One mount's walk: the real folders (device and inode) it entered. A folder that links lead
// to again (a link back to the folder or above it, two links to one folder) is entered once.
struct TFolderWalk {
  std::set<std::pair<dev_t, ino_t>> entered;
};
// The folders a mount skipped that were said, each once until the map is cleared.
std::set<std::string> gSkipsSaid;

void WalkFolder(TFolderWalk& walk, const TStr& folder, const TStr& prefix, i32 depth) {
  if (depth > kMaxMountDepth) {
    LogPrintf("Mounting %s: folders nested deeper than %d levels are skipped", folder.CStr(), kMaxMountDepth);
    return;
  }
  struct stat status;
  if (stat(folder.IsEmpty() ? "." : folder.CStr(), &status) == 0 &&
      !walk.entered.insert({status.st_dev, status.st_ino}).second) {
    if (gSkipsSaid.insert(folder.CStr()).second) {
      char* real = realpath(folder.CStr(), nullptr);
      SayMountNote(std::string("Mounting ") + folder.CStr() + ": a link leads to " + (real ? real : "a folder") +
                   ", which this mount entered already: skipped");
      free(real);
    }
    return;
  }
  MountPacks(folder, gFileMap);
  bool hasPrefix = !prefix.IsEmpty();
  TStr keyPrefix = prefix;
  keyPrefix.ToLower();
  if (keyPrefix == TStr(".")) keyPrefix = TStr();
  TStr folderPart;
  if (!hasPrefix) {
    TStr lower = folder;
    lower.ToLower();
    folderPart = StartsWith(lower, "assets") ? lower.Substr(7) : lower;
    if (!folderPart.IsEmpty()) folderPart += "/";
  }
  // Folders reached by a link are walked after the folder's own, so a folder beside its link
  // ("v2" and "latest") is entered by its own name.
  std::vector<std::pair<TStr, TStr>> linked;
  TDirIterator dir(folder.CStr());
  TStr name;
  bool isDir = false;
  while (dir.Next(&name, &isDir)) {
    TStr lowerName = name;
    lowerName.ToLower();
    TStr key = keyPrefix + folderPart + lowerName;
    if (gHiddenFiles.count(key)) continue;
    TStr path = folder + "/" + name;
    if (isDir) {
      if (lowerName == TStr(".svn")) continue;
      const TStr subPrefix = hasPrefix ? keyPrefix + lowerName + "/" : TStr();
      if (lstat(path.CStr(), &status) == 0 && S_ISLNK(status.st_mode))
        linked.emplace_back(path, subPrefix);
      else
        WalkFolder(walk, path, subPrefix, depth + 1);
    } else {
      gFileMap.Enter(key, RealPathSpec(path));
    }
  }
  for (const auto& [path, subPrefix] : linked) WalkFolder(walk, path, subPrefix, depth + 1);
}

}  // namespace

static void MountFolderAt(const TStr& folder, const TStr& prefix) {
  TFolderWalk walk;
  WalkFolder(walk, folder, prefix, 0);
}

static void ReadHiddenNameList() {
  const char* listName = gVostralMode ? "vostral.txt" : "final.txt";
  FILE* f = fopen(listName, "rb");
  if (!f) return;
  char* text = nullptr;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    if (size >= 0 && size < kHiddenListMaxBytes && fseek(f, 0, SEEK_SET) == 0) {
      text = new char[size + 1];
      if ((long)fread(text, 1, (size_t)size, f) == size) {
        text[size] = 0;
        ParseHiddenNames(text, true);
      }
      delete[] text;
    }
  }
  fclose(f);
}

static void MountDataFolders() {
  MountFolder("assets", TStr());
  if (GetSetting("activex", TStr()) == TStr("1")) return;
  if (!gUserDataDir.IsEmpty()) MountFolder(gUserDataDir, "user:");
  if (!gCommonDataDir.IsEmpty()) MountFolder(gCommonDataDir, "common:");
}

void InitFileSystem() {
  RunFileSystemStartHook();
  ReadHiddenNameList();
  MountDataFolders();
}

void ClearFileMap() {
  gFileMap.clear();
  gMountLog.clear();
  gMountSteps.clear();
  gSkipsSaid.clear();
  // Packs the ending round reached keep their mapping for the mounts that follow (selecting
  // the same game again maps nothing unchanged anew); the others let go of theirs.
  ReleaseUnmountedPacks();
  BeginMountRound();
}

bool ParseHiddenNames(const char* text, bool add) {
  bool clearAll = false;
  TStr copy(text);
  const char* p = copy.CStr();
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (p == start) break;
    TStr token(start, (i32)(p - start));
    token.ToLower();
    if (token == TStr("-*")) {
      gHiddenFiles.clear();
      clearAll = true;
    } else if (add) {
      gHiddenFiles.insert(token);
    } else {
      gHiddenFiles.erase(token);
    }
  }
  return clearAll;
}

void ApplyHiddenNames(const char* text, bool add) {
  bool clearAll = ParseHiddenNames(text, add);
  ClearFileMap();
  if (clearAll) {
    InitFileSystem();
  } else {
    RunFileSystemStartHook();
    MountDataFolders();
  }
}

bool IsNotHidden(TStr name) { return gHiddenFiles.count(name) == 0; }
