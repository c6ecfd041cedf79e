// A mount again (F5) after packs were deleted from the mounted folder, beside a start's
// mount of the same folder as it was (the packs still there) and as it now is, measured in
// the same run. Two folders: 2,000 small packs; 100 small packs beside a pack of 100,000
// names. Each iteration writes the folder afresh (a new version of every pack, so a
// start's mount maps each), untimed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/packfile.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
}

// A pack of count names, stem followed by six digits, each naming the same 4 bytes.
std::string BuildPack(const std::string& stem, int count) {
  std::string pack = "QOPK";
  auto le32 = [&pack](u32 v) { for (int i = 0; i < 4; ++i) pack += (char)(v >> (8 * i)); };
  le32(u32(count));
  const u32 length = u32(stem.size() + 6);
  const u32 data = 8 + u32(count) * (1 + length + 8);
  for (int i = 0; i < count; ++i) {
    char name[64];
    snprintf(name, sizeof name, "%s%06d", stem.c_str(), i);
    pack += (char)length;
    pack += name;
    le32(data);
    le32(4);
  }
  return pack + "DATA";
}

// The two folders: case 0, 2,000 small packs; case 1, 100 small packs and main.qop of
// 100,000 names.
struct TFolder {
  std::string path;
  int small;
  int mainNames;
  int turn = 0;

  void WriteAll() {
    ++turn;
    for (int i = 0; i < small; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/p%04d.qop", i);
      Write(path + name, BuildPack(TStr::Format("p%04d_", i).CStr(), 1));
    }
    const std::string main = path + "/main.qop";
    if (mainNames) {
      struct stat st;
      if (stat(main.c_str(), &st) != 0) Write(main, BuildPack("m", mainNames));
      // A new version of it, as of every small pack.
      const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + turn, 0}};
      if (utimensat(AT_FDCWD, main.c_str(), times, 0) != 0) abort();
    }
  }
  void DeleteSmall() {
    for (int i = 0; i < small; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/p%04d.qop", i);
      if (unlink((path + name).c_str()) != 0) abort();
    }
  }
};

TFolder& Folder(int which) {
  static TFolder folders[2] = {{"", 2000, 0}, {"", 100, 100000}};
  TFolder& folder = folders[which];
  if (folder.path.empty()) {
    char pattern[] = "/tmp/qo-bench-mounts-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    folder.path = pattern;
    Write(folder.path + "/loose.txt", "loose");
  }
  return folder;
}

size_t NamesNow() { return gFileMap.size(); }

// A start's mount of the folder with its packs.
void BM_StartMount(benchmark::State& state) {
  TFolder& folder = Folder(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.WriteAll();
    state.ResumeTiming();
    ClearFileMap();
    MountFolder(folder.path.c_str(), ".");
  }
  state.counters["names"] = double(NamesNow());
  folder.DeleteSmall();
}

// A start's mount of the folder once its small packs are deleted.
void BM_StartMountAfterPacksDeleted(benchmark::State& state) {
  TFolder& folder = Folder(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.WriteAll();
    folder.DeleteSmall();
    state.ResumeTiming();
    ClearFileMap();
    MountFolder(folder.path.c_str(), ".");
  }
  state.counters["names"] = double(NamesNow());
}

// F5: the folder mounted with its packs, the small packs deleted, then mounted again.
void BM_RemountAfterPacksDeleted(benchmark::State& state) {
  TFolder& folder = Folder(int(state.range(0)));
  u64 mappings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.WriteAll();
    ClearFileMap();
    MountFolder(folder.path.c_str(), ".");
    folder.DeleteSmall();
    const u64 before = PackMappingsOnThisThread();
    state.ResumeTiming();
    RemountFileSystem();
    state.PauseTiming();
    mappings += PackMappingsOnThisThread() - before;
    state.ResumeTiming();
  }
  // The real path: every deleted pack's names gone, the main pack's there (and its own file's
  // name, and loose.txt), nothing mapped anew.
  const size_t expected = size_t(folder.mainNames) + (folder.mainNames ? 2 : 1);
  if (NamesNow() != expected || mappings != 0) state.SkipWithError("the remount did not make a start's name space");
  state.counters["names"] = double(NamesNow());
}

// A few iterations each: every one writes its folder afresh, untimed, which costs far more
// than the fastest row times.
BENCHMARK(BM_StartMount)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemountAfterPacksDeleted)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartMountAfterPacksDeleted)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
