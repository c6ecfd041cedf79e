/*
 * Writes the new bytes to a hidden temporary file beside the target, then renames it over the
 * target. Both names lie in one folder because a rename cannot cross file systems. Each failure on
 * the way removes the temporary file.
 */
#include "safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write is no failure: the loop goes on from the bytes already written.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The mode a new file gets: what the process's umask allows of read and write.
mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteTemporaryBeside(const std::string& path, const std::string& bytes) {
  if (path.empty()) return "";
  const size_t slash = path.rfind('/');
  // "a.lua" gives the folder ".", "/a.lua" gives "/" and "d/a.lua" gives "d".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "";
  std::string pattern = folder + "/." + name + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "";
  struct stat old;
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  // mkstemp makes the file for its owner alone, so the mode is set here. The sync comes before any
  // rename, so that the new name does not stand for bytes not yet on disk.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // The close comes first in the test so that it runs after a failure too; its own error also
  // counts.
  ok = ::close(fd) == 0 && ok;
  if (ok) return temp.data();
  ::unlink(temp.data());
  return "";
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
  const std::string temp = WriteTemporaryBeside(path, bytes);
  if (temp.empty()) return false;
  if (::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}
