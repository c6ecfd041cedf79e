/*
 * Asks the disk whether a path is a folder, and otherwise cuts its last part off as text.
 */
#include "openfolder.h"

#include <sys/stat.h>

std::string OpenFolderOf(const std::string& path) {
  struct stat info;
  if (path.empty() || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return path;
  // Trailing slashes go first, so a missing "/a/b/" gives "/a".
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : folder.substr(0, slash);
}
