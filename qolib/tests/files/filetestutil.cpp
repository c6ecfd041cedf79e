/*
 * Gives each file test a folder and engine state of its own, with helpers to make files, raise
 * faults and drop privileges around it. SetUp creates the folder, enters it, points the home and
 * XDG variables and the engine's folder aliases inside, and clears globals an earlier test may
 * have left. TearDown lets go of the log and the file map, then leaves the folder before deleting
 * it. WriteBytes and ReadBytes go straight to the system, ReadEntry and ReadSource through the
 * engine, and the builders return fixture bytes as strings.
 */
#include "filetestutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/filesource.h"
#include "core/files/filesystemstart.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "testfolder.h"


void SendBusErrorFromAnotherProcess() {
  const pid_t child = fork();
  if (child == 0) {
    kill(getppid(), SIGBUS);
    // _exit skips the exit handlers and stdio buffers inherited through fork, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void MoveRebuildTime(const std::string& path, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string ReadEntry(const char* name) {
  TFile* f = FileOpen(name, kFileReadBinary);
  if (!f) return "<not opened>";
  std::string out;
  u8 buffer[64];
  for (i32 n; (n = FileRead(f, buffer, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), size_t(n));
  FileClose(f);
  return out;
}

std::string ReadSource(const TFileSource& source) {
  TFile f;
  std::vector<u8> copy;
  if (!OpenFileSource(source, &f, &copy)) return "<not opened>";
  std::string out;
  u8 buffer[64];
  for (i32 n; (n = f.Read(buffer, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), size_t(n));
  return out;
}

std::string ReadEntryBySource(const char* name) {
  TFileSource source;
  return FindFileSource(name, &source) ? ReadSource(source) : "<not opened>";
}

void FaultInACutFileMapping(const std::string& path) {
  WriteBytes(path, std::string(64 * 1024, 'o'));
  const int fd = open(path.c_str(), O_RDONLY);
  void* view = mmap(nullptr, 64 * 1024, PROT_READ, MAP_PRIVATE, fd, 0);
  if (fd < 0 || view == MAP_FAILED || truncate(path.c_str(), 0) != 0) _exit(8);
  // The file is now empty, so no page backs this offset and the read raises SIGBUS; volatile keeps
  // the compiler from dropping it.
  volatile u8 byte = static_cast<const u8*>(view)[32 * 1024];
  (void)byte;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Stepping one character past each match counts overlaps: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  // A failed assertion returns from this helper alone; the calling test runs on.
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string ReadBytes(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  // A missing file reads like an empty one, so callers that must tell them apart need PathExists.
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

constexpr uid_t kUnprivilegedId = 65534;

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  // Without root the body runs in this process and its side effects stay; in the child below,
  // memory changes are lost and just the returned text comes back.
  if (geteuid() != 0) return body();
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(channel[0]);
    std::string failure = "cannot become an ordinary user";
    // Groups and gid go first, because after setuid the process no longer has the right to change
    // them.
    if (setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0) failure = body();
    if (write(channel[1], failure.data(), failure.size()) < 0) _exit(3);
    _exit(failure.empty() ? 0 : 1);
  }
  // While the parent holds a write end open, the read loop would never see the end of the pipe.
  close(channel[1]);
  std::string failure;
  char buffer[512];
  // Read before waiting: a message larger than the pipe's capacity would block the child in write
  // while the parent sat in waitpid.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, size_t(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child process died";
  // Exit code 0 returns the text, empty for success; a failing exit returns the body's message, or
  // the generic one if none arrived.
  return WEXITSTATUS(status) == 0 || !failure.empty() ? failure : "the child process failed";
}

void GiveToUnprivilegedUser(const std::string& path) {
  if (geteuid() == 0 && chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) ADD_FAILURE() << path;
}

TFileSizeLimit::TFileSizeLimit(u64 bytes) {
  // Ignored before the limit drops, so an oversized write returns an error instead of killing the
  // process.
  mSavedHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  mSavedLimit = limit.rlim_cur;
  // The hard limit stays as it was, which lets the destructor raise the soft one again without
  // privileges.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = mSavedLimit;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, mSavedHandler);
}

std::string LittleEndian32(u32 v) {
  std::string s(4, '\0');
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}

std::string BuildPack(const std::vector<TPackEntry>& entries, i32 count) {
  size_t directory = 8;
  // An entry takes a length byte, the name, and 4 bytes each for offset and size. A single entry
  // "d" makes the directory 8 + 9 + 1 = 18 bytes, so its data starts at 18.
  for (const auto& e : entries) directory += 9 + e.mName.size();
  std::string head = "QOPK" + LittleEndian32((u32)(count < 0 ? (i32)entries.size() : count));
  std::string data;
  for (const auto& e : entries) {
    // Automatic offsets count the data really appended, so an overridden size or offset does not
    // shift later entries.
    i32 offset = e.mOffset != kAuto ? e.mOffset : (i32)(directory + data.size());
    i32 size = e.mSize != kAuto ? e.mSize : (i32)e.mData.size();
    head += (char)e.mName.size();
    head += e.mName;
    head += LittleEndian32((u32)offset);
    head += LittleEndian32((u32)size);
    data += e.mData;
  }
  return head + data;
}

std::string BuildZxml(const std::string& text, i64 packedSize, i64 unpackedSize) {
  uLongf length = compressBound(text.size());
  std::string packed(length, '\0');
  compress((Bytef*)packed.data(), &length, (const Bytef*)text.data(), text.size());
  // compress has lowered length from the worst-case bound to the bytes written; the unused tail
  // goes.
  packed.resize(length);
  return "ZXML" + LittleEndian32((u32)(packedSize < 0 ? (i64)length : packedSize)) +
         LittleEndian32((u32)(unpackedSize < 0 ? (i64)text.size() : unpackedSize)) + packed;
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void TFileTest::SetUp() {
  mRoot = MakeTestFolder().string();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  mOldCwd = cwd;
  ASSERT_EQ(chdir(mRoot.c_str()), 0);
  for (const char* dir : {"user", "common", "desktop", "home", "assets"}) mkdir(Path(dir).c_str(), 0777);
  // Nothing may reach the real home folder.
  setenv("HOME", Path("home").c_str(), 1);
  setenv("XDG_DATA_HOME", Path("home/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", Path("shared").c_str(), 1);
  setenv("XDG_CONFIG_HOME", Path("home/config").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", Path("home/Desktop").c_str(), 1);
  gUserDataDir = Path("user").c_str();
  gCommonDataDir = Path("common").c_str();
  gDesktopDir = Path("desktop").c_str();
  gVostralMode = 0;
  ClearFileMap();
  TakeMountNotes();  // what earlier tests' mounts said
  gHiddenFiles.clear();
  gSettings.clear();
  SetFileSystemStartHook(nullptr);
  SetLogFile(Path("log").c_str());
}

void TFileTest::TearDown() {
  SetLogFile(nullptr);
  gSettings.clear();
  SetAssetManager(nullptr);
  ClearFileMap();
  gHiddenFiles.clear();
  if (!mOldCwd.empty()) {
    EXPECT_EQ(chdir(mOldCwd.c_str()), 0);
  }
  // FTW_DEPTH visits contents before their folder, so remove finds each folder empty; FTW_PHYS
  // removes symbolic links without following them out of the tree.
  if (!mRoot.empty()) nftw(mRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TFileTest::MakeUnprivilegedFolder(const std::string& name) {
  // The test's own folder is private to its creator: others may pass through it.
  chmod(mRoot.c_str(), 0755);
  const std::string folder = Path(name);
  mkdir(folder.c_str(), 0755);
  GiveToUnprivilegedUser(folder);
  return folder;
}

std::string TFileTest::LogText() const { return ReadBytes(Path("log/logfile.txt")); }
