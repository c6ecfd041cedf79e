// Engine file API against the C library on the same 10 MB file, a pack entry read
// against a plain memcpy of the same bytes, and a 1 MB pack entry read in small steps
// (as games read binary records) against the same entry read in one block, a 64 MB
// entry of binary bytes read in 4 KB blocks against the same read in 64 KB blocks, and the
// open of a name of a pack of 100,000 entries changed on disk since it was mounted; the
// check an F5 makes of 1,000 cached assets read from loose files, none changed, against a
// status of each of those files; and a 1 MB entry read on a thread that blocks SIGBUS
// against the same on one that takes signals.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/flatfilemap.h"
#include "core/files/mappingcopy.h"
#include "core/files/tfile.h"

namespace {

const size_t kFileSize = 10u << 20;
const size_t kRecordsSize = 1u << 20;
const size_t kLargeSize = 64u << 20;

struct TBenchFiles {
  std::string mFolder;
  std::string mLoose;  // real path of the loose file
  std::vector<char> mBytes;

  TBenchFiles() {
    char pattern[] = "/tmp/qo-bench-files-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    mFolder = pattern;
    mBytes.resize(kFileSize);
    for (size_t i = 0; i < kFileSize; ++i) mBytes[i] = (char)(i * 2654435761u >> 24);
    mLoose = mFolder + "/loose.bin";
    Write(mLoose, mBytes.data(), mBytes.size());
    // A pack holding the same bytes as its entry "entry.bin", and a megabyte of binary
    // records (little-endian counters, nearly every one with a zero byte) as "records.bin",
    // and 64 MB of the same kind of bytes as the first (a zero byte in nearly every 4 KB)
    // as "large.bin".
    std::string pack = "QOPK";
    auto le32 = [&pack](u32 v) { for (int i = 0; i < 4; ++i) pack += (char)(v >> (8 * i)); };
    le32(3);
    const u32 first = 4 + 4 + (1 + 9 + 8) + (1 + 11 + 8) + (1 + 9 + 8);
    pack += (char)9;
    pack += "entry.bin";
    le32(first);
    le32((u32)kFileSize);
    pack += (char)11;
    pack += "records.bin";
    le32(first + (u32)kFileSize);
    le32((u32)kRecordsSize);
    pack += (char)9;
    pack += "large.bin";
    le32(first + (u32)(kFileSize + kRecordsSize));
    le32((u32)kLargeSize);
    pack.append(mBytes.data(), mBytes.size());
    for (u32 i = 0; i < kRecordsSize / 4; ++i) le32(i);
    pack.reserve(pack.size() + kLargeSize);
    for (size_t i = 0; i < kLargeSize; ++i) pack += (char)((i + 12345) * 2654435761u >> 24);
    Write(mFolder + "/data.qop", pack.data(), pack.size());
    MountFolder(mFolder.c_str(), ".");
  }
  ~TBenchFiles() {
    remove(mLoose.c_str());
    remove((mFolder + "/data.qop").c_str());
    remove((mFolder + "/refused.qop").c_str());
    remove(mFolder.c_str());
  }
  static void Write(const std::string& path, const char* data, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, n, f) != n) abort();
    fclose(f);
  }
};

TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

void BM_EngineFileGetC(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    TFile* f = FileOpen("loose.bin", 0);
    u32 sum = 0;
    for (int c; (c = FileGetC(f)) != -1;) sum += (u32)c;
    FileClose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_EngineFileGetC)->Unit(benchmark::kMillisecond);

void BM_GetcUnlocked(benchmark::State& state) {
  const std::string& path = Files().mLoose;
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "rb");
    u32 sum = 0;
    for (int c; (c = getc_unlocked(f)) != EOF;) sum += (u32)c;
    fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_GetcUnlocked)->Unit(benchmark::kMillisecond);

void BM_PackEntryGetC(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    TFile* f = FileOpen("entry.bin", 0);
    u32 sum = 0;
    for (int c; (c = FileGetC(f)) != -1;) sum += (u32)c;
    FileClose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_PackEntryGetC)->Unit(benchmark::kMillisecond);

void BM_PackEntryRead(benchmark::State& state) {
  Files();
  std::vector<u8> out(kFileSize);
  for (auto _ : state) {
    TFile* f = FileOpen("entry.bin", 0);
    i32 n = FileRead(f, out.data(), (i32)kFileSize);
    FileClose(f);
    if (n != (i32)kFileSize) state.SkipWithError("short pack read");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_PackEntryRead)->Unit(benchmark::kMillisecond);

// Reads records.bin in steps of state.range(0) bytes (the whole entry when 0).
void BM_PackEntrySteps(benchmark::State& state) {
  Files();
  const i32 step = state.range(0) ? (i32)state.range(0) : (i32)kRecordsSize;
  std::vector<u8> out(kRecordsSize);
  const u64 checksBefore = GetPackChecksOnThisThread();
  for (auto _ : state) {
    TFile* f = FileOpen("records.bin", 0);
    size_t at = 0;
    for (i32 n; at < kRecordsSize && (n = FileRead(f, out.data() + at, step)) > 0;) at += (size_t)n;
    const bool failed = !f || !f->GetFailure().empty();
    FileClose(f);
    if (at != kRecordsSize || failed) state.SkipWithError("short pack read");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["checks"] = benchmark::Counter(double(GetPackChecksOnThisThread() - checksBefore),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kRecordsSize);
}
BENCHMARK(BM_PackEntrySteps)->Arg(4)->Arg(16)->Arg(0)->Unit(benchmark::kMillisecond);

// Reads large.bin in blocks of state.range(0) bytes: 4 KB beside its peer, 64 KB.
void BM_PackEntryBlocks(benchmark::State& state) {
  Files();
  const i32 block = (i32)state.range(0);
  std::vector<u8> out((size_t)block);
  const u64 checksBefore = GetPackChecksOnThisThread();
  for (auto _ : state) {
    TFile* f = FileOpen("large.bin", 0);
    size_t total = 0;
    for (i32 n; (n = FileRead(f, out.data(), block)) > 0;) {
      total += (size_t)n;
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    const bool failed = !f || !f->GetFailure().empty();
    FileClose(f);
    if (total != kLargeSize || failed) state.SkipWithError("short pack read");
  }
  state.counters["checks"] = benchmark::Counter(double(GetPackChecksOnThisThread() - checksBefore),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kLargeSize);
}
BENCHMARK(BM_PackEntryBlocks)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Reads records.bin state.range(0) bytes a call (by FileGetC when 0) on this thread, once
// while it blocks SIGBUS (a loader that leaves signals to the main thread) and once while it
// takes signals, in turns: each way's processor time a read of the entry, their ratio, and
// the copies off the mapping a blocking read made (none while taking signals).
void BM_PackEntryOnABlockingThread(benchmark::State& state) {
  Files();
  const i32 step = (i32)state.range(0);
  std::vector<u8> expected(kRecordsSize), out(kRecordsSize);
  for (u32 i = 0; i < kRecordsSize / 4; ++i) memcpy(&expected[i * 4], &i, 4);
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  u64 copies = 0;
  const auto readOnce = [&](bool blocking) {
    pthread_sigmask(blocking ? SIG_BLOCK : SIG_UNBLOCK, &bus, nullptr);
    const u64 copiesBefore = GetMappingCopiesOnThisThread();
    const double from = ThreadCpuMs();
    TFile* f = FileOpen("records.bin", 0);
    size_t at = 0;
    if (step == 0)
      for (i32 c; at < kRecordsSize && (c = FileGetC(f)) != -1;) out[at++] = (u8)c;
    else
      for (i32 n; at < kRecordsSize && (n = FileRead(f, out.data() + at, step)) > 0;) at += (size_t)n;
    const bool failed = !f || !f->GetFailure().empty() || FileGetC(f) != -1;
    FileClose(f);
    const double took = ThreadCpuMs() - from;
    pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    if (at != kRecordsSize || failed || out != expected) state.SkipWithError("the entry did not read whole");
    const u64 copied = GetMappingCopiesOnThisThread() - copiesBefore;
    if (blocking ? copied == 0 || MappingCopiesRefused() : copied != 0)
      state.SkipWithError("the read did not take the way it measures");
    copies += copied;
    return took;
  };
  double blocking = 0, taking = 0;
  for (auto _ : state) {
    blocking += readOnce(true);
    taking += readOnce(false);
  }
  state.counters["blocking_ms"] = benchmark::Counter(blocking, benchmark::Counter::kAvgIterations);
  state.counters["taking_ms"] = benchmark::Counter(taking, benchmark::Counter::kAvgIterations);
  state.counters["x_taking"] = taking > 0 ? blocking / taking : 0;
  state.counters["copies"] = benchmark::Counter(double(copies), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PackEntryOnABlockingThread)->Arg(0)->Arg(4)->Arg(4096)->Unit(benchmark::kMillisecond);

// A pack of 100,000 entries, mounted and then written again in place with one nameless
// entry more: until the next mount each open of one of its names fails with the reason,
// and costs an open (a stat), never a mapping of the pack or a reading of its directory.
void BM_OpenOfARefusedPacksName(benchmark::State& state) {
  static const bool ready = [] {
    const std::string& folder = Files().mFolder;
    const auto build = [](int count, bool nameless) {
      std::string pack = "QOPK", entries;
      auto le32 = [](std::string& to, u32 v) { for (int i = 0; i < 4; ++i) to += (char)(v >> (8 * i)); };
      le32(pack, u32(count + (nameless ? 1 : 0)));
      const u32 data = 8 + u32(count) * (1 + 11 + 8) + (nameless ? 9 : 0);
      for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "r%06d.bin", i);
        pack += (char)11;
        pack += name;
        le32(pack, data);
        le32(pack, 4);
      }
      if (nameless) {
        pack += (char)0;
        le32(pack, data);
        le32(pack, 4);
      }
      return pack + "DATA";
    };
    const std::string path = folder + "/refused.qop";
    const std::string whole = build(100000, false);
    TBenchFiles::Write(path, whole.data(), whole.size());
    MountFolder(folder.c_str(), ".");
    const std::string refused = build(100000, true);
    TBenchFiles::Write(path, refused.data(), refused.size());
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
    return FileOpen("r000001.bin", 0) == nullptr;
  }();
  if (!ready) state.SkipWithError("the pack could not be written");
  for (auto _ : state) {
    TFile* f = FileOpen("r000001.bin", 0);
    if (f) {
      FileClose(f);
      state.SkipWithError("an entry of the refused version opened");
    }
  }
}
BENCHMARK(BM_OpenOfARefusedPacksName)->Unit(benchmark::kMicrosecond);

// 1,000 assets, each made of a loose file it opened as it loaded, none changed since: the
// check ForgetChanged makes of each (a look-up of its name and a status of its file). Found
// by a name without its extension, as a registry finds "x" for "x.png", an asset also noted
// the names it missed first: each is looked up again.
constexpr int kCheckedAssets = 1000;
const char* const kMissedExtensions[] = {"", ".xml", ".anm", ".jpg", ".jp2"};

struct TCheckedAssets {
  TAssetManager manager;
  std::vector<std::shared_ptr<TAsset>> assets;
  std::vector<std::string> paths;

  explicit TCheckedAssets(bool byBareName) {
    const std::string folder = Files().mFolder + (byBareName ? "/bare" : "/assets");
    const TStr prefix = byBareName ? "bare/" : "checked/";
    mkdir(folder.c_str(), 0777);
    for (int i = 0; i < kCheckedAssets; ++i) {
      const std::string name = "asset" + std::to_string(i) + ".bin";
      paths.push_back(folder + "/" + name);
      TBenchFiles::Write(paths.back(), name.data(), name.size());
    }
    MountFolder(folder.c_str(), prefix);
    for (int i = 0; i < kCheckedAssets; ++i) {
      auto asset = std::make_shared<TAsset>();
      const TAssetLoading loading(&asset->GetOrigin());
      if (byBareName)
        for (const char* extension : kMissedExtensions)
          if (FileExists(prefix + TStr::Format("asset%d", i) + extension)) abort();
      TFile file;
      if (!file.Open(prefix + TStr::Format("asset%d.bin", i), 0)) abort();
      manager.Add(TStr::Format("asset%d", i), asset);
      assets.push_back(asset);
    }
  }
  ~TCheckedAssets() {
    for (const std::string& path : paths) remove(path.c_str());
    remove(paths.front().substr(0, paths.front().rfind('/')).c_str());
  }
};

TCheckedAssets& CheckedAssets() {
  static TCheckedAssets checked(false);
  return checked;
}

TCheckedAssets& AssetsCheckedByBareName() {
  static TCheckedAssets checked(true);
  return checked;
}

void CheckUnchanged(benchmark::State& state, TCheckedAssets& checked, size_t names) {
  for (auto _ : state) {
    if (checked.manager.ForgetChanged() != 0) state.SkipWithError("an unchanged asset was dropped");
  }
  // Each asset noted its file (and the names it missed), so each was asked of the disk.
  for (const auto& asset : checked.assets)
    if (asset->GetOrigin().Count() != names) state.SkipWithError("an asset noted other names than it looked for");
}

void BM_ForgetChangedOf1000UnchangedAssets(benchmark::State& state) { CheckUnchanged(state, CheckedAssets(), 1); }
BENCHMARK(BM_ForgetChangedOf1000UnchangedAssets)->Unit(benchmark::kMicrosecond);

void BM_ForgetChangedOf1000UnchangedAssetsFoundByBareNames(benchmark::State& state) {
  CheckUnchanged(state, AssetsCheckedByBareName(), 1 + std::size(kMissedExtensions));
}
BENCHMARK(BM_ForgetChangedOf1000UnchangedAssetsFoundByBareNames)->Unit(benchmark::kMicrosecond);

// The peer: a status of each of the same files.
void BM_StatOf1000Files(benchmark::State& state) {
  const std::vector<std::string>& paths = CheckedAssets().paths;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      struct stat st;
      benchmark::DoNotOptimize(stat(path.c_str(), &st));
    }
  }
}
BENCHMARK(BM_StatOf1000Files)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<char>& bytes = Files().mBytes;
  std::vector<u8> out(kFileSize);
  for (auto _ : state) {
    memcpy(out.data(), bytes.data(), kFileSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
