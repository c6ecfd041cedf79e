// Where a chosen file lies relative to a game's asset folder ("…/Assets/"), by name only.
#pragma once

#include <string>

// The path holds a folder named Assets in any letter case.
bool LiesInGameFolder(const std::string& path);
// The part before the first such folder, followed by "/Assets/".
std::string AssetFolderOf(const std::string& path);
// The path begins with the asset folder (letter case aside); an empty folder matches.
bool IsUnderAssetFolder(const std::string& path, const std::string& assetFolder);
