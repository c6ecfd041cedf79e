// A mount again (F5) after packs were deleted from the mounted folder, beside a start's
// mount of the same folder as it was (the packs still there) and as it now is, measured in
// the same run. Two folders: 2,000 small packs; 100 small packs beside a pack of 100,000
// names. Each iteration writes the folder afresh (a new version of every pack, so a
// start's mount maps each), untimed. And a folder of 2,000 packs beside one of 20,000: a
// start's mount and a remount after every pack changed, which grow as the packs do.
// The folders are made under TMPDIR and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The folders: case 0, 2,000 small packs; case 1, 100 small packs and main.qop of 100,000
// names; cases 2 and 3, 2,000 and 20,000 small packs.
struct TFolder {
  std::string path;
  int small;
  int mainNames;
  int turn = 0;

  ~TFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string Small(int i) const { return path + TStr::Format("/p%05d.qop", i).CStr(); }
  void WriteAll() {
    ++turn;
    for (int i = 0; i < small; ++i) Write(Small(i), BuildPack(TStr::Format("p%05d_", i).CStr(), 1));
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
    for (int i = 0; i < small; ++i)
      if (unlink(Small(i).c_str()) != 0) abort();
  }
  // A new version of every small pack, its bytes the same: a later modification time.
  void TouchSmall() {
    ++turn;
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + turn, 0}};
    for (int i = 0; i < small; ++i)
      if (utimensat(AT_FDCWD, Small(i).c_str(), times, 0) != 0) abort();
  }
};

TFolder& Folder(int which) {
  static TFolder folders[4] = {{"", 2000, 0}, {"", 100, 100000}, {"", 2000, 0}, {"", 20000, 0}};
  TFolder& folder = folders[which];
  if (folder.path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qo-bench-mounts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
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

double CpuMs() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A start's mount of a folder of 2,000 packs and of 20,000 (`first_2k_ms`, `first_20k_ms`),
// and a remount after every pack changed (`remount_2k_ms`, `remount_20k_ms`), processor
// time, best of the iterations; the ratios of the two sizes (linear: 10).
void BM_MountsOf2000And20000Packs(benchmark::State& state) {
  double first[2] = {1e30, 1e30}, remount[2] = {1e30, 1e30};
  bool real = true;
  for (auto _ : state) {
    for (int size = 0; size < 2; ++size) {
      TFolder& folder = Folder(2 + size);
      state.PauseTiming();
      folder.WriteAll();
      ClearFileMap();
      const u64 mapped = PackMappingsOnThisThread();
      state.ResumeTiming();
      double start = CpuMs();
      MountFolder(folder.path.c_str(), ".");
      first[size] = std::min(first[size], CpuMs() - start);
      state.PauseTiming();
      folder.TouchSmall();
      state.ResumeTiming();
      start = CpuMs();
      RemountFileSystem();
      remount[size] = std::min(remount[size], CpuMs() - start);
      state.PauseTiming();
      // The real path: every pack mapped at the mount and again at the remount, each name
      // there (a pack's and its file's, and loose.txt).
      real = real && NamesNow() == size_t(2 * folder.small + 1) &&
             PackMappingsOnThisThread() - mapped == u64(2 * folder.small);
      ClearFileMap();
      RemountFileSystem();  // the mappings let go
      state.ResumeTiming();
    }
  }
  state.counters["first_2k_ms"] = first[0];
  state.counters["first_20k_ms"] = first[1];
  state.counters["remount_2k_ms"] = remount[0];
  state.counters["remount_20k_ms"] = remount[1];
  state.counters["first_ratio"] = first[1] / first[0];
  state.counters["remount_ratio"] = remount[1] / remount[0];
  if (!real) state.SkipWithError("the mounts did not map every pack");
}

// A few iterations each: every one writes its folder afresh, untimed, which costs far more
// than the fastest row times.
BENCHMARK(BM_StartMount)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemountAfterPacksDeleted)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartMountAfterPacksDeleted)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MountsOf2000And20000Packs)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
