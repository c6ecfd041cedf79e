#include "fileidentity.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// realpath(3) skips "." steps without a system call, where std::filesystem's canonical
// forms stat every prefix of the path.
bool RealPath(const std::string& path, std::string* resolved) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  *resolved = real.get();
  return true;
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  std::string identity;
  if (path.empty() || RealPath(path, &identity)) return identity;
  // Not there: the folder resolved as the system would climb it, the name kept.
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(path, error).string();
  const size_t slash = absolute.rfind('/');
  const std::string name = slash == std::string::npos ? absolute : absolute.substr(slash + 1);
  std::string folder;
  if (slash != std::string::npos && !name.empty() && name != "." && name != ".." &&
      RealPath(slash == 0 ? "/" : absolute.substr(0, slash), &folder))
    return (folder == "/" ? "" : folder) + "/" + name;
  return std::filesystem::path(absolute).lexically_normal().string();
}

const std::string& TFileIdentityCache::Of(const std::string& path) const {
  if (!mKnown || mPath != path) {
    mIdentity = FileIdentity(path);
    mPath = path;
    mKnown = true;
  }
  return mIdentity;
}
