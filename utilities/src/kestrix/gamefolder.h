// The game's asset folder: found below the working folder at start-up or chosen by the
// user, stored under "AssetPath", made the working folder and mounted as the engine's
// file name space, so that effects resolve their files as they do in the game.
//
// An asset path is the game's folder, the asset folder's name as it is spelt on disk,
// and a trailing "/" (/games/foo/assets/). Paths keep their case: names on disk are
// case-sensitive here.
#pragma once

#include <string>

// Subfolders deeper than this below the search's start are not searched.
constexpr int kMaxFolderSearchDepth = 8;

// The first folder at or below `folder` (depth first, subfolders in name order, hidden
// ones and symbolic links skipped, unreadable ones passed over) that holds a subfolder
// named exactly `name`; without a trailing "/". Empty when there is none.
std::string FindFolderContaining(const std::string& name, const std::string& folder,
                                 int maxDepth = kMaxFolderSearchDepth);
// The automatic search: "assets" below the working folder, then below each of the two
// folders above it; each miss moves the working folder up one level.
std::string FindGameFolder();
// The asset path of a game folder: its subfolder whose name is "assets" in any case,
// spelt as on disk ("assets" when it has none).
std::string AssetPathIn(const std::string& gameFolder);
// The asset path of a folder the user chose: the folder itself when it is named "assets"
// in any case, else its asset folder as AssetPathIn finds it.
std::string ChosenAssetPath(const std::string& chosen);
// Why a chosen folder is refused (%s: the folder).
constexpr const char* kNotAGameFolderMessage =
    "The folder [%s] holds no \"assets\" folder.\n\nPlease select the game folder, the one that holds its "
    "\"assets\" folder.";
// The words of the folder chooser: what is wanted.
constexpr const char* kChooseGameFolderMessage =
    "Select the game folder, the one that holds its \"assets\" folder";
// The asset path a file lies in: the path up to its first component named "assets" in
// any case, spelt as in the path; empty when it has none.
std::string AssetPathOfFile(const std::string& file);
// The file lies in the asset path; with no asset path known, every file does.
bool IsInAssetPath(const std::string& file, const std::string& assetPath);
// The game's folder of an asset path: everything before its last component.
std::string GameFolderOf(const std::string& assetPath);
// The path ends with an "assets" component (any case) and a "/", and can be listed.
bool IsAssetPathValid(const std::string& assetPath);
// Makes the file's folder the working folder; a bare file name changes nothing.
void SetWorkingDirFromFile(const std::string& file);
std::string GetCurrentDirectoryText();

// What the folder's commands ask of the editor around them.
class TGameFolderHost {
 public:
  virtual ~TGameFolderHost() = default;
  virtual std::string ReadAssetPath() = 0;  // "AssetPath", empty when missing
  virtual void WriteAssetPath(const std::string& path) = 0;
  virtual void Output(const std::string& line) = 0;
  // The "Path Set" message after the automatic search found a game.
  virtual void ShowGameFound(const std::string& text) = 0;
  // The folder chooser starting at `start`; empty when cancelled.
  virtual std::string ChooseFolder(const std::string& start) = 0;
  // Says, in a message box, why a chosen folder was refused.
  virtual void ShowRefusal(const std::string& text) = 0;
  // Runs every layer again against the new file name space.
  virtual void Rerun() = 0;
};

class TGameFolder {
 public:
  explicit TGameFolder(TGameFolderHost& host) : mHost(host) {}

  // At start-up: the stored folder, else the automatic search, else the chooser.
  void StartUp();
  // The "Select game to modify..." command: a folder with no asset folder is refused and
  // the chooser asks again; a cancelled chooser changes nothing.
  void Choose();
  // Moves to the game whose asset folder holds a chosen file, and runs the layers again;
  // false (nothing changes) when the file lies in no asset folder.
  bool Adopt(const std::string& file);
  bool IsValid() const { return IsAssetPathValid(mAssetPath); }
  const std::string& GetAssetPath() const { return mAssetPath; }

 private:
  // Stores the path, makes it the working folder and mounts it alone.
  void Apply();

  TGameFolderHost& mHost;
  std::string mAssetPath;
};
