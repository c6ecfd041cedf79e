// The Image Selector's page of 200 small images: what the window's thread does for each
// finished thumbnail (its cell on the page updated and read back for the view), beside
// making one such thumbnail picture on the worker's thread; the page a click on a
// folder of 10,000 and of 100,000 small images places on the window's thread, beside a
// folder of 10 and beside a look-up and a cell per name (as placing did before); and leaving a page of 30,000 thumbnails on the window's thread, beside
// removing its pictures there as it was done before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/files/filesource.h"
#include "core/graphics/codecs/pngcodec.h"
#include "imageselection.h"
#include "pagecleaner.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 200;

// A folder of count small PNGs, written through the codec (it writes to engine names only,
// and keeps each "user:" name it resolved: every folder's names are its own).
void WriteSprites(const std::string& folder, const std::string& name, int count) {
  fs::create_directories(folder);
  std::vector<u8> pixels(48 * 48 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 7);
  const TStr savedUser = gUserDataDir;
  gUserDataDir = TStr(folder.c_str());
  for (int i = 0; i < count; ++i)
    if (!WritePngImage(("user:" + name + std::to_string(i) + ".png").c_str(), 0, 48, 48, 48 * 4, pixels.data()))
      abort();
  gUserDataDir = savedUser;
}

struct TBenchFolder {
  std::string root;
  TBenchFolder() {
    char pattern[] = "/tmp/qo-bench-thumbs-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    root = pattern;
    WriteSprites(root + "/sprites", "sprite", kImages);
    WriteSprites(root + "/ten", "ten", 10);
    WriteSprites(root + "/many", "many", 10000);
    // The large folder holds copies of one sprite: writing each through the codec is slow.
    WriteSprites(root + "/huge", "huge", 1);
    for (int i = 1; i < 100000; ++i)
      fs::copy_file(root + "/huge/huge0.png", root + "/huge/huge" + std::to_string(i) + ".png");
    MountFolder(TStr(root.c_str()), TStr("."));
  }
  ~TBenchFolder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

TBenchFolder& Folder() {
  static TBenchFolder folder;
  return folder;
}

// Every thumbnail of the page handed to it, as the window's thread takes them.
void BM_ShowEachThumbnailOfAPage(benchmark::State& state) {
  TThumbnailPage page;
  size_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!page.Build(Folder().root, "sprites", false, 100) || page.JobCount() != size_t(kImages)) {
      state.SkipWithError("the page of 200 images was not built");
      return;
    }
    state.ResumeTiming();
    for (size_t job = 0; job < page.JobCount(); ++job) {
      size_t cell = 0;
      if (!page.ShowThumbnail(job, true, &cell)) state.SkipWithError("a thumbnail was not shown");
      benchmark::DoNotOptimize(page.CellAt(cell));
    }
    shown += page.ThumbnailsShown();
  }
  state.SetItemsProcessed(int64_t(shown));
  state.SetLabel("per thumbnail shown");
}
// A fixed count: the page's untimed build would otherwise be run for every few
// microseconds timed.
BENCHMARK(BM_ShowEachThumbnailOfAPage)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The peer: one of those thumbnails made, read from its PNG and written as a picture.
void BM_MakeOneThumbnailPicture(benchmark::State& state) {
  TThumbnailPage page;
  if (!page.Build(Folder().root, "sprites", false, 100) || page.JobCount() == 0) {
    state.SkipWithError("the page of 200 images was not built");
    return;
  }
  for (auto _ : state)
    if (!MakeThumbnailPicture(page.JobAt(0))) state.SkipWithError("the thumbnail was not made");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("per thumbnail made");
}
BENCHMARK(BM_MakeOneThumbnailPicture)->Unit(benchmark::kMicrosecond);

// The page a click on a folder places before the view shows it, on the window's thread:
// the folder's names listed, where the engine finds them taken, and what the view lays
// the page out by (each cell's size and bare name) with the cells in view made. Per file,
// beside a folder of 10. The row asserts the road it took: no name looked up one by one
// and no cell made past those in view.
void BM_PlaceThePageOfAFolder(benchmark::State& state) {
  constexpr size_t kCellsInView = 4;
  const size_t files = size_t(state.range(0));
  const std::string folder = files == 10 ? "ten" : files == 10000 ? "many" : "huge";
  const std::string root = Folder().root;  // written before the clock starts
  TThumbnailPage page;
  u64 lookUps = 0;
  for (auto _ : state) {
    const u64 before = NameLookupsOnThisThread();
    if (!page.Build(root, folder, false, 100) || page.CellCount() != files) {
      state.SkipWithError("the page was not placed");
      return;
    }
    size_t captionBytes = 0;
    for (size_t i = 0; i < page.CellCount(); ++i) {
      int width = 0, height = 0;
      page.CellSize(i, &width, &height);
      captionBytes += page.BareCaption(i).size() + size_t(width + height);
    }
    benchmark::DoNotOptimize(captionBytes);
    for (size_t i = 0; i < kCellsInView; ++i) benchmark::DoNotOptimize(page.CellAt(i));
    lookUps += NameLookupsOnThisThread() - before;
    if (page.CellsMade() != kCellsInView) state.SkipWithError("cells were made past those in view");
  }
  if (lookUps != 0) state.SkipWithError("names were looked up one by one");
  state.SetItemsProcessed(int64_t(state.iterations() * files));
  state.SetLabel("per file placed");
}
BENCHMARK(BM_PlaceThePageOfAFolder)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Its peer for the 100,000, in the same run: what placing the page cost per name before,
// each name looked up in the name space and its cell made (the folder listed untimed).
void BM_LookUpAndMakeACellPerName(benchmark::State& state) {
  TThumbnailPage page;
  if (!page.Build(Folder().root, "huge", false, 100) || page.CellCount() != 100000) {
    state.SkipWithError("the page was not placed");
    return;
  }
  for (auto _ : state) {
    size_t found = 0;
    for (size_t i = 0; i < page.CellCount(); ++i) {
      const TThumbnailCell cell = page.CellAt(i);
      TFileSource source;
      found += FindFileSource(TStr(("huge/" + cell.caption).c_str()), &source);
    }
    if (found != page.CellCount()) state.SkipWithError("a name was not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations() * page.CellCount()));
  state.SetLabel("per name, 100,000 names");
}
BENCHMARK(BM_LookUpAndMakeACellPerName)->Unit(benchmark::kMillisecond);

constexpr size_t kLeftPictures = 30000;

// A page of the folder of 100,000 whose first 30,000 thumbnails are made (copies of one
// picture: the files are what leaving removes).
void MakePageOfPictures(TThumbnailPage& page, benchmark::State& state) {
  if (!page.Build(Folder().root, "huge", false, 100) || page.JobCount() < kLeftPictures ||
      !MakeThumbnailPicture(page.JobAt(0))) {
    state.SkipWithError("the page was not built");
    return;
  }
  for (size_t job = 1; job < kLeftPictures; ++job) {
    std::error_code error;
    fs::copy_file(page.JobAt(0).picture, page.JobAt(job).picture, error);
    size_t cell = 0;
    if (error || !page.ShowThumbnail(job, true, &cell)) state.SkipWithError("a picture was not made");
  }
}

// What leaving the page costs the thread that leaves it: the window's.
void BM_LeaveAPageOfThumbnails(benchmark::State& state) {
  u64 removedHere = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TThumbnailPage page;
    MakePageOfPictures(page, state);
    const u64 before = PageEntriesRemovedOnThisThread();
    state.ResumeTiming();
    page.Clear();
    state.PauseTiming();
    removedHere += PageEntriesRemovedOnThisThread() - before;
    FinishCleaning();  // the removal beside it, before the next page is made
    state.ResumeTiming();
  }
  if (removedHere != 0) state.SkipWithError("pictures were removed on the leaving thread");
  state.SetLabel("30,000 pictures left");
}
BENCHMARK(BM_LeaveAPageOfThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the page's folder removed on the calling thread, as leaving did before.
void BM_RemoveThePicturesOfAPageHere(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TThumbnailPage page;
    MakePageOfPictures(page, state);
    const std::string folder = page.GetFolder();
    state.ResumeTiming();
    RemovePageFolder(folder);
    state.PauseTiming();
    page.Clear();
    FinishCleaning();
    state.ResumeTiming();
  }
  state.SetLabel("30,000 pictures removed");
}
BENCHMARK(BM_RemoveThePicturesOfAPageHere)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
