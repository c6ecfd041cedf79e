/*
 * Gives the fuzz targets a private work folder, seed output, input splitting and limit reporting.
 * The first call of FuzzFolder creates the folder and points the home variables and the data
 * directories into it; later calls return the same path. File writes and memory files go through
 * that call first, so the redirection is in place before they act. Seeds go to a folder named by
 * the environment instead.
 */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <time.h>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"

namespace {

std::string* gFolder = nullptr;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveFolder() {
  // FTW_DEPTH visits a folder's contents before the folder, which remove needs empty; FTW_PHYS
  // keeps the walk from following symbolic links out of it.
  if (gFolder) nftw(gFolder->c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports buffered data that failed to reach the disk.
  return fclose(f) == 0 && ok;
}

}  // namespace

const std::string& FuzzFolder() {
  if (gFolder) return *gFolder;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qofuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("fuzz work folder");
    abort();
  }
  gFolder = new std::string(pattern);
  atexit(RemoveFolder);
  for (const char* dir : {"user", "common", "desktop", "home"}) mkdir((pattern + "/" + dir).c_str(), 0777);
  // Nothing may reach the real home folder.
  setenv("HOME", (pattern + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/home/config").c_str(), 1);
  gUserDataDir = (pattern + "/user").c_str();
  gCommonDataDir = (pattern + "/common").c_str();
  gDesktopDir = (pattern + "/desktop").c_str();
  ClearFileMap();
  return *gFolder;
}

std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  if (!WriteBytes(path, data, size)) {
    perror(path.c_str());
    abort();
  }
  return path;
}

std::string WriteFuzzFile(const std::string& name, const std::string& bytes) {
  return WriteFuzzFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void WriteSeeds(const std::vector<std::string>& seeds) {
  const char* folder = getenv("QO_FUZZ_SEEDS");
  if (!folder || !*folder) return;
  mkdir(folder, 0777);
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "/seed-%03zu", i);
    WriteBytes(folder + std::string(name), seeds[i].data(), seeds[i].size());
  }
}

TFuzzInput SplitChoice(const uint8_t* data, size_t size, unsigned choices) {
  TFuzzInput in;
  if (size == 0) return in;
  // The remainder maps every first byte to a valid choice: with 2 choices, byte 7 gives 1. choices
  // must not be zero.
  in.mChoice = data[0] % choices;
  in.mRest.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  return in;
}

TFuzzMemoryFile::TFuzzMemoryFile(const char* name, const void* data, size_t size) : mName(name) {
  FuzzFolder();
  // An empty block still needs an address: a null one removes the name.
  static const char kEmpty = 0;
  RegisterMemoryFile(name, size ? data : &kEmpty, (u32)size);
}

TFuzzMemoryFile::~TFuzzMemoryFile() { RegisterMemoryFile(mName, nullptr, 0); }

long long ThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // CPU time of the calling thread, so waiting does not count; 2 s and 345678901 ns give 2345.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void BoundFinding(const char* target, const char* what, long long value, long long bound) {
  fprintf(stderr, "%s: %s: %lld (bound %lld)\n", target, what, value, bound);
  __builtin_trap();
}
