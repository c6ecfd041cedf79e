#include "userfile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/files/safewriter.h"

std::string UserFileTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // A link whose file is gone stays the link: the writer refuses it with its reason.
  std::unique_ptr<char, decltype(&free)> target(realpath(path.c_str(), nullptr), &free);
  return target ? std::string(target.get()) : path;
}

bool WriteUserFile(const std::string& path, const std::string& bytes, std::string* reason) {
  TStr why;
  if (WriteFileSafely(UserFileTarget(path).c_str(), bytes.data(), bytes.size(), &why)) return true;
  if (reason) *reason = why.CStr();
  return false;
}

std::string UserFileWriteProblem(const std::string& path) {
  // The writer's own checks, so the answer is the one a save would meet; the temporary
  // file it makes is removed at once.
  TSafeWriter writer;
  if (writer.Begin(UserFileTarget(path).c_str())) {
    writer.Abort();
    return "";
  }
  // A file the user may write in a folder that takes no new file is written in place.
  return writer.IsFolderClosed() ? "" : writer.GetReason().CStr();
}

std::optional<std::string> ReadUserFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}
