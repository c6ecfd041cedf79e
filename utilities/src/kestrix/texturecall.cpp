/*
 * Writes a texture name into a script call, tells whether a name can stand between quotes, and
 * splits a typed path. RewriteTextureName escapes nothing, so the name has to pass
 * CheckTextureName first.
 */
#include "texturecall.h"

std::optional<std::string> RewriteTextureName(std::string_view text, const TControlCall& call, std::string_view name) {
  return RewriteFirstArgument(text, call, kTextureKind, "\"" + std::string(name) + "\"");
}

std::string CheckTextureName(std::string_view name) {
  for (char c : name) {
    if (c == '"' || c == '\\' || c == '\n' || c == '\r')
      return "The texture name \"" + std::string(name) +
             "\" contains a quote, a backslash or a line break and cannot be written into the script.";
  }
  return "";
}

TTypedTexture ParseTypedTexture(std::string_view workingFolder, std::string_view typed) {
  std::string path(workingFolder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += typed;
  for (char& c : path)
    if (c == '\\') c = '/';
  TTypedTexture result;
  // With folder "fx" and "sub\fire.old.tga" typed, path is "fx/sub/fire.old.tga": the folder
  // becomes "fx/sub", and cutting at the last dot leaves the name "fire.old". A slash at index 0
  // stays as the folder "/".
  const size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash != std::string::npos) result.folder = path.substr(0, slash == 0 ? 1 : slash);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.erase(dot);
  result.name = file;
  return result;
}
