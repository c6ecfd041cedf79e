/*
 * Judges a path by its text alone, comparing upper-cased copies; the disk is not consulted.
 */
#include "gamefolderpath.h"

#include <cctype>

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool LiesInGameFolder(const std::string& path) { return Upper(path).find("/ASSETS/") != std::string::npos; }

std::string AssetFolderOf(const std::string& path) {
  // Upper-casing keeps the length, so the offset also fits path: "/g/ASSETS/a.fx" gives
  // "/g/Assets/".
  const size_t at = Upper(path).find("/ASSETS/");
  return (at == std::string::npos ? path : path.substr(0, at)) + "/Assets/";
}

bool IsUnderAssetFolder(const std::string& path, const std::string& assetFolder) {
  return Upper(path).compare(0, assetFolder.size(), Upper(assetFolder)) == 0;
}
