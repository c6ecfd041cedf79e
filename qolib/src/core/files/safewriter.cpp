#include "core/files/safewriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/files/tfile.h"

namespace {

// Keeps the temporary name within the file system's limit of 255 bytes.
constexpr size_t kMaxTempStem = 200;
constexpr int kTempAttempts = 16;

TStr Reason(const char* what, int error) { return TStr::Format("%s (%s)", what, strerrordesc_np(error)); }

// Folder and name of a path; false when it names no file.
bool SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name->empty() && *name != "." && *name != "..";
}

// A name nobody can guess ahead of the write: ".<name>-" and 16 random letters.
bool TempName(const std::string& name, std::string* temp) {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return false;
  *temp = "." + name.substr(0, kMaxTempStem) + "-";
  for (unsigned char b : bytes) *temp += char('a' + b % 26);
  return true;
}

// The bits an existing file may keep when written with `mode`: all but the read and
// write bits `mode` does not grant.
u32 ModeLimit(u32 mode) { return (mode & 0666) | 07111; }

bool WriteAll(int fd, const u8* data, size_t size, off_t at, int* error) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<u8>* bytes, size_t size) {
  bytes->resize(size);
  for (size_t done = 0; done < size;) {
    const ssize_t n = pread(fd, bytes->data() + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The file's old bytes go back after a failed write in place.
bool PutBack(int fd, const std::vector<u8>& old) {
  int error = 0;
  return WriteAll(fd, old.data(), old.size(), 0, &error) && ftruncate(fd, off_t(old.size())) == 0 && fsync(fd) == 0;
}

// A folder that takes no new file: the bytes replace the existing file's contents in
// place. Room is reserved before anything is overwritten, the result is read back, and
// any failure puts the old bytes back (they fit: their blocks are still the file's).
bool WriteInPlace(const std::string& path, const u8* data, size_t size, u32 mode, TStr* reason) {
  errno = 0;
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  std::vector<u8> old;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd, &old, size_t(st.st_size))) {
    *reason = Reason("the folder takes no new file, and the file cannot be read back to be written in place",
                     errno ? errno : EIO);
    if (fd >= 0) close(fd);
    return false;
  }
  // Narrowed before the new bytes go in, so they are never readable more widely.
  const u32 kept = u32(st.st_mode & 07777) & ModeLimit(mode);
  if (kept != u32(st.st_mode & 07777) && fchmod(fd, kept) != 0) {
    *reason = Reason("the folder takes no new file, and the file's mode cannot be narrowed", errno);
    close(fd);
    return false;
  }
  if (size > old.size() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP) {
    *reason = Reason("the folder takes no new file, and there is no room to write the file in place", errno);
    close(fd);
    return false;
  }
  std::vector<u8> check;
  int error = 0;
  bool ok = WriteAll(fd, data, size, 0, &error);
  if (ok && size < old.size() && ftruncate(fd, off_t(size)) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && !(ReadAll(fd, &check, size) && (size == 0 || std::memcmp(check.data(), data, size) == 0))) {
    ok = false;
    error = EIO;
  }
  if (!ok)
    *reason = PutBack(fd, old)
                  ? Reason("the file could not be written in place; its old contents were put back", error)
                  : Reason("the file could not be written in place, and its old contents could not be put back", error);
  close(fd);
  return ok;
}

}  // namespace

bool TSafeWriter::Fail(const char* what, int error) {
  mReason = Reason(what, error);
  mFailed = true;
  return false;
}

void TSafeWriter::CloseFolder() {
  if (mFolder >= 0) close(mFolder);
  mFolder = -1;
}

bool TSafeWriter::Begin(const TStr& path, u32 mode) {
  Abort();
  mReason = TStr();
  mFailed = false;
  mFolderClosed = false;
  std::string folder, name;
  if (!SplitPath(path.CStr(), &folder, &name)) {
    mReason = "the path names no file";
    return false;
  }
  mFolder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mFolder < 0) return Fail("the folder cannot be opened", errno);
  struct stat st;
  mKeepMode = fstatat(mFolder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!mKeepMode && errno != ENOENT) {
    Fail("the file cannot be examined", errno);
  } else if (mKeepMode && S_ISLNK(st.st_mode)) {
    mReason = "the file is a symbolic link, which is not written through";
  } else if (mKeepMode && S_ISDIR(st.st_mode)) {
    mReason = "the path is a folder";
  } else if (mKeepMode && !S_ISREG(st.st_mode)) {
    mReason = "the path is not a regular file";
  } else if (mKeepMode && faccessat(mFolder, name.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail("the file is write-protected", errno);
  }
  if (!mReason.IsEmpty()) {
    CloseFolder();
    return false;
  }
  mMode = mKeepMode ? u32(st.st_mode & 07777) & ModeLimit(mode) : mode;
  mOwner = mKeepMode ? st.st_uid : 0;
  mGroup = mKeepMode ? st.st_gid : 0;
  std::string temp;
  for (int attempt = 0; attempt < kTempAttempts && mFile < 0; ++attempt) {
    if (!TempName(name, &temp)) break;
    // Exclusive and without following links: nothing planted at the name is used.
    mFile = openat(mFolder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   mKeepMode ? 0600 : mMode);
    if (mFile < 0 && errno != EEXIST) break;
  }
  if (mFile < 0) {
    const int error = errno;
    mFolderClosed = mKeepMode && (error == EACCES || error == EPERM);
    CloseFolder();
    return Fail("no temporary file can be made in the folder", error);
  }
  mName = name.c_str();
  mTemp = temp.c_str();
  return true;
}

bool TSafeWriter::Write(const void* data, size_t size) {
  if (mFile < 0 || mFailed) return false;
  const u8* bytes = static_cast<const u8*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(mFile, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("writing failed", n < 0 ? errno : EIO);
    done += size_t(n);
  }
  return true;
}

bool TSafeWriter::Commit() {
  if (mFile < 0) return false;
  if (!mFailed) {
    u32 mode = mMode;
    bool setMode = mKeepMode;
    struct stat st;
    // A new file has what the umask left of its mode.
    if (!mKeepMode && fstat(mFile, &st) == 0) mode = u32(st.st_mode & 07777);
    // The target's mode as it is now: narrowed during the write, it stays narrowed; a
    // mode widened meanwhile is not taken over.
    if (fstatat(mFolder, mName.CStr(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        (mode & u32(st.st_mode & 07777)) != mode) {
      mode &= u32(st.st_mode & 07777);
      setMode = true;
    }
    // Another owner's file stays theirs where the system lets us say so.
    if (mKeepMode && (mOwner != geteuid() || mGroup != getegid()) && fchown(mFile, mOwner, mGroup) != 0) {
      // Not ours to give away: the new file is the writer's, with the old mode.
    }
    if (setMode && fchmod(mFile, mode) != 0) Fail("the file's mode cannot be kept", errno);
  }
  if (!mFailed && fsync(mFile) != 0) Fail("syncing failed", errno);
  if (close(mFile) != 0 && !mFailed) Fail("writing failed", errno);
  mFile = -1;
  if (!mFailed && renameat(mFolder, mTemp.CStr(), mFolder, mName.CStr()) != 0) Fail("the file cannot be replaced", errno);
  if (mFailed) {
    unlinkat(mFolder, mTemp.CStr(), 0);
  } else if (fsync(mFolder) != 0) {
    // The new file is in place; only how soon its folder entry is durable is unknown.
  }
  CloseFolder();
  return !mFailed;
}

void TSafeWriter::Abort() {
  if (mFile >= 0) {
    close(mFile);
    mFile = -1;
    unlinkat(mFolder, mTemp.CStr(), 0);
  }
  CloseFolder();
}

bool WriteFileSafely(const TStr& path, const void* data, size_t size, TStr* reason, u32 mode) {
  TSafeWriter writer;
  if (writer.Begin(path, mode) && writer.Write(data, size) && writer.Commit()) return true;
  TStr why = writer.GetReason();
  if (writer.IsFolderClosed()) {
    if (WriteInPlace(path.CStr(), static_cast<const u8*>(data), size, mode, &why)) return true;
  }
  if (reason) *reason = why;
  return false;
}

TStr RealPathForWriting(const char* name) {
  const TStr spec = ResolvePath(name ? name : "", false);
  if (spec.IsEmpty() || spec.CharAt(0) == '@' || spec.CharAt(0) == '&') return TStr();
  CreatePathFolders(spec);
  return spec;
}
