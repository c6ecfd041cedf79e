/*
 * Finds a game's asset folder, makes it the working folder and mounts it. The free functions work
 * on path text and folder listings; TGameFolder holds the current path and leaves dialogs, the
 * stored path and output to its host. Once StartUp, Choose or Adopt has settled mAssetPath, Apply
 * makes the switch. Asset paths are kept with a trailing slash, which GameFolderOf and
 * IsInAssetPath depend on.
 */
#include "gamefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <memory>
#include <vector>

#include "builtineffect.h"
#include "core/files/filemap.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The real subfolders of a folder (no symbolic links), in name order; false when it
// cannot be listed.
bool ListSubfolders(const std::string& folder, std::vector<std::string>* names) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // Links are not followed, so the recursive search cannot run in circles through a link to a
    // parent folder.
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      names->push_back(name);
  }
  std::sort(names->begin(), names->end());
  return true;
}

// StartUp puts the folder in place of "%s" with find and replace, not printf; without that mark
// the replace would throw.
const std::string kFound =
    "Game found at [%s]\n\n"
    "If this is not the correct game folder then:\n\n"
    "1. Select the main menu item \"Extra\"\n"
    "2. Click on option \"Select game to modify...\"\n"
    "3. Select your game folder.\n";

}  // namespace

// Depth first, in name order: with "aaa" and "assets" in "/g", "/g/aaa" is searched before
// "assets" is matched, so "/g/aaa/assets" gives "/g/aaa". A maxDepth of 0 still looks in the
// folder itself. Empty means not found or not listable.
std::string FindFolderContaining(const std::string& name, const std::string& folder, int maxDepth) {
  std::vector<std::string> subfolders;
  if (maxDepth < 0 || !ListSubfolders(folder, &subfolders)) return std::string();
  for (const std::string& entry : subfolders) {
    if (entry[0] == '.') continue;  // hidden
    if (entry == name) return WithoutTrailingSlash(folder);
    const std::string found = FindFolderContaining(name, Join(folder, entry), maxDepth - 1);
    if (!found.empty()) return found;
  }
  return std::string();
}

// Searches below the working folder, then below its parent and grandparent. The climb is a real
// chdir, so the process's working folder moves with it.
std::string FindGameFolder() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string found = FindFolderContaining("assets", GetCurrentDirectoryText());
    if (!found.empty()) return found;
    if (chdir("..") != 0) break;
  }
  return std::string();
}

// An empty gameFolder stands for the root, as GameFolderOf gives for "/assets/". Without a
// matching subfolder the result is still a path ending in "assets/", so the caller has to check
// that it exists.
std::string AssetPathIn(const std::string& gameFolder) {
  std::string spelling = "assets";
  std::vector<std::string> subfolders;
  if (ListSubfolders(gameFolder.empty() ? "/" : gameFolder, &subfolders)) {
    // An exact "assets" first; else the first spelling that differs only in case.
    const auto exact = std::find(subfolders.begin(), subfolders.end(), spelling);
    if (exact == subfolders.end()) {
      for (const std::string& entry : subfolders)
        if (strcasecmp(entry.c_str(), "assets") == 0) {
          spelling = entry;
          break;
        }
    }
  }
  return Join(gameFolder.empty() ? "/" : gameFolder, spelling) + "/";
}

std::string ChosenAssetPath(const std::string& chosen) {
  const std::string folder = WithoutTrailingSlash(chosen);
  const size_t slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  // The user who picks the asset folder itself means its game.
  if (strcasecmp(last.c_str(), "assets") == 0) return folder + "/";
  return AssetPathIn(folder);
}

// The first "/assets/" in the path wins, in any case, and keeps its spelling: "/g/Assets/fx/a.lua"
// matches at 2 and gives the first 10 characters, "/g/Assets/". Empty when there is none.
std::string AssetPathOfFile(const std::string& file) {
  for (size_t at = file.find('/'); at != std::string::npos; at = file.find('/', at + 1))
    if (file.size() >= at + 8 && strncasecmp(file.c_str() + at, "/assets/", 8) == 0) return file.substr(0, at + 8);
  return std::string();
}

// A case-sensitive prefix test; the trailing slash of assetPath keeps "/g/assets2/a" out of
// "/g/assets/".
bool IsInAssetPath(const std::string& file, const std::string& assetPath) {
  return file.compare(0, assetPath.size(), assetPath) == 0;
}

// Cuts at the last slash twice: "/g/assets/" becomes "/g/assets", then "/g". Without the trailing
// slash the second cut would take the game folder too.
std::string GameFolderOf(const std::string& assetPath) {
  std::string folder = assetPath;
  for (int i = 0; i < 2; ++i) {
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return std::string();
    folder.erase(slash);
  }
  return folder;
}

bool IsAssetPathValid(const std::string& assetPath) {
  if (assetPath.size() < 8 || strcasecmp(assetPath.c_str() + assetPath.size() - 8, "/assets/") != 0) return false;
  DIR* dir = opendir(assetPath.c_str());
  if (!dir) return false;
  closedir(dir);
  return true;
}

void SetWorkingDirFromFile(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return;
  // A file directly under the root has its slash at 0, where substr would give an empty folder
  // name.
  const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  if (chdir(folder.c_str()) != 0) return;  // a folder that is gone leaves the old one
}

std::string GetCurrentDirectoryText() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // Only a buffer that is too small is worth another try; doubling stops once a buffer above 1
    // MiB has failed too.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

void TGameFolder::Apply() {
  mHost.WriteAssetPath(mAssetPath);
  // A folder that cannot be entered is still mounted (it simply holds no files), but the
  // user hears of it.
  if (chdir(mAssetPath.c_str()) != 0) mHost.Output("Could not enter the game folder [" + mAssetPath + "]");
  ClearFileMap();
  RegisterBuiltInFiles();  // the built-in effect's files belong to no game
  MountFolder(mAssetPath.c_str(), ".");
}

void TGameFolder::StartUp() {
  mAssetPath = mHost.ReadAssetPath();
  if (mAssetPath.empty()) {
    const std::string found = FindGameFolder();
    if (found.empty()) {
      Choose();
      return;
    }
    std::string text = kFound;
    text.replace(text.find("%s"), 2, found);
    mHost.ShowGameFound(text);
    mAssetPath = Join(found, "assets") + "/";  // the search matched this spelling exactly
    Apply();
    mHost.Output("Game folder set to [" + GameFolderOf(mAssetPath) + "]");
    return;
  }
  if (mAssetPath.back() != '/') mAssetPath += '/';
  mHost.Output("Game folder set to [" + GameFolderOf(mAssetPath) + "]");
  Apply();
}

// Asks until the choice is valid or the user cancels. Cancelling returns before mAssetPath is
// touched, so the current game stays; after a refusal the next dialog opens at the refused folder.
void TGameFolder::Choose() {
  std::string start = GameFolderOf(mHost.ReadAssetPath());
  std::string assetPath;
  for (;;) {
    const std::string chosen = mHost.ChooseFolder(start);
    if (chosen.empty()) return;
    assetPath = ChosenAssetPath(chosen);
    // A stored path that points at nothing would leave every effect without its files.
    if (IsAssetPathValid(assetPath)) break;
    std::string text = kNotAGameFolderMessage;
    text.replace(text.find("%s"), 2, WithoutTrailingSlash(chosen));
    mHost.ShowRefusal(text);
    start = chosen;
  }
  mAssetPath = assetPath;
  mHost.Output("Game folder changed to [" + GameFolderOf(mAssetPath) + "]");
  Apply();
  mHost.Rerun();
}

// Switches to the game the file lies in, judged by its path text alone. A file outside an asset
// folder changes nothing and gives false.
bool TGameFolder::Adopt(const std::string& file) {
  const std::string assetPath = AssetPathOfFile(file);
  if (assetPath.empty()) return false;
  mAssetPath = assetPath;
  Apply();
  mHost.Rerun();
  if (chdir(mAssetPath.c_str()) != 0) {
    // as in Apply: the working folder stays where it was
  }
  return true;
}
