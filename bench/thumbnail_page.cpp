// The Image Selector's page of 200 small images: what the window's thread does for each
// finished thumbnail (its cell on the page updated and read back for the view), beside
// making one such thumbnail picture on the worker's thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/graphics/codecs/pngcodec.h"
#include "imageselection.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 200;

struct TBenchFolder {
  std::string root;
  TBenchFolder() {
    char pattern[] = "/tmp/qo-bench-thumbs-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    root = pattern;
    fs::create_directories(root + "/sprites");
    std::vector<u8> pixels(48 * 48 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 7);
    // The codec writes to engine names only.
    const TStr savedUser = gUserDataDir;
    gUserDataDir = TStr((root + "/sprites").c_str());
    for (int i = 0; i < kImages; ++i)
      if (!WritePngImage(("user:sprite" + std::to_string(i) + ".png").c_str(), 0, 48, 48, 48 * 4, pixels.data()))
        abort();
    gUserDataDir = savedUser;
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
    if (!page.Build(Folder().root, "sprites", false, 100) || page.GetJobs().size() != size_t(kImages)) {
      state.SkipWithError("the page of 200 images was not built");
      return;
    }
    state.ResumeTiming();
    for (size_t job = 0; job < page.GetJobs().size(); ++job) {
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
  if (!page.Build(Folder().root, "sprites", false, 100) || page.GetJobs().empty()) {
    state.SkipWithError("the page of 200 images was not built");
    return;
  }
  for (auto _ : state)
    if (!MakeThumbnailPicture(page.GetJobs()[0])) state.SkipWithError("the thumbnail was not made");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("per thumbnail made");
}
BENCHMARK(BM_MakeOneThumbnailPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
