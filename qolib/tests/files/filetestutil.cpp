#include "filetestutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/filesystemstart.h"


void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string ReadBytes(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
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

std::string LittleEndian32(u32 v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}

std::string BuildPack(const std::vector<TPackEntry>& entries, i32 count) {
  size_t directory = 8;
  for (const auto& e : entries) directory += 9 + e.mName.size();
  std::string head = "QOPK" + LittleEndian32((u32)(count < 0 ? (i32)entries.size() : count));
  std::string data;
  for (const auto& e : entries) {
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
  packed.resize(length);
  return "ZXML" + LittleEndian32((u32)(packedSize < 0 ? (i64)length : packedSize)) +
         LittleEndian32((u32)(unpackedSize < 0 ? (i64)text.size() : unpackedSize)) + packed;
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void TFileTest::SetUp() {
  std::string base = QO_TEST_OUTPUT_DIR;
  std::string pattern = base + "/files-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  ASSERT_NE(mkdtemp(buf.data()), nullptr) << pattern;
  mRoot = buf.data();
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
  if (!mRoot.empty()) nftw(mRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TFileTest::LogText() const { return ReadBytes(Path("log/logfile.txt")); }
