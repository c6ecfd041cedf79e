// Opening a container in the editor's frame, as File > Open does (the frame's own load,
// its panes, its Properties page), until the window has handled what the open queued and
// would take the next key: containers of 32 and 256 layers of the built-in test effect
// (six controls), beside their peer in the same run, one such effect opened alone. Each
// open replaces the layers of the one before; closing them is not timed. Three opens
// each: an open of many layers costs seconds. The frame needs
// a display: run it under a virtual one,
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/bench/bench_container_open
// Counters: the layers open after the open (the real path: every layer loaded) and the ms
// per layer. Then the History across the 256-layer open's rows: undo all, redo all. At the end the 256-layer open is set against the 32-layer one: an open that
// grows with its layers stays within 8 times (16 allowed), one that grows with their
// square is near 64.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "builtineffect.h"
#include "historypane.h"
#include "history.h"
#include "kestrixframe.h"
#include "layers.h"
#include "mgcanvas.h"
#include "win/shell/platformdata.h"

namespace fs = std::filesystem;

namespace {

TKestrixFrame* gFrame = nullptr;
wxGUIEventLoop* gLoop = nullptr;
fs::path gDir;
std::map<int, double> gMsPerOpen;  // by layers

// The file to open for `layers` layers of the test effect: the effect itself for one.
std::string FileFor(int layers) {
  const fs::path effect = gDir / "effect.lua";
  if (!fs::exists(effect)) std::ofstream(effect, std::ios::binary) << TestEffectScript();
  if (layers == 1) return effect.string();
  const fs::path container = gDir / ("box" + std::to_string(layers) + ".lua");
  std::string text;
  for (int i = 0; i < layers; ++i) {
    // A file of its own per layer, as a container of distinct effects names them.
    const std::string name = "e" + std::to_string(i) + ".lua";
    if (!fs::exists(gDir / name)) fs::copy_file(effect, gDir / name);
    text += "CreateFx{spec=\"" + name + "\",x=" + std::to_string(i % 16 * 10) + ",y=0,layer=0};\n";
  }
  std::ofstream(container, std::ios::binary) << text;
  return container.string();
}

// Handles what the toolkit has queued until an event posted now comes back: the window
// would take a key typed now.
void UntilAnswering() {
  bool answered = false;
  gFrame->CallAfter([&] { answered = true; });
  while (!answered) {
    gLoop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
  }
}

void BM_OpenInWindow(benchmark::State& state) {
  const int layers = int(state.range(0));
  const std::string path = FileFor(layers);
  TLayerList& open = *gFrame->GetLayers();
  double totalMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    open.CloseAll();
    UntilAnswering();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    gFrame->LoadEffectFile(path);
    UntilAnswering();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  if (open.GetCount() != layers) state.SkipWithError("the open did not load every layer");
  gMsPerOpen[layers] = totalMs / double(state.iterations());
  state.counters["layers"] = double(open.GetCount());
  state.counters["ms_per_layer"] = gMsPerOpen[layers] / layers;
}
BENCHMARK(BM_OpenInWindow)->Arg(1)->Arg(32)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double MsOf(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  UntilAnswering();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The History's rows of an open (one "Add Layer" per layer): a click on the History's
// first row (undo all), then on its last (redo all), as the History pane jumps; the time
// counted is the jump's until the window answers.
void BM_HistoryAcrossOpen(benchmark::State& state) {
  const int layers = int(state.range(0));
  const std::string path = FileFor(layers);
  TLayerList& open = *gFrame->GetLayers();
  HistoryManager& pane = *gFrame->GetHistory();
  const THistory& history = gFrame->GetEditor()->GetHistory();
  double undoMs = 0, redoMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    open.CloseAll();
    gFrame->LoadEffectFile(path);
    UntilAnswering();
    const int rows = history.GetCount();
    state.ResumeTiming();
    undoMs += MsOf([&] { pane.JumpTo(-1); });
    if (open.GetCount() != 0) state.SkipWithError("undo all left layers open");
    redoMs += MsOf([&] { pane.JumpTo(rows - 1); });
    if (open.GetCount() != layers) state.SkipWithError("redo all did not load every layer");
  }
  state.counters["undo_all_ms"] = undoMs / double(state.iterations());
  state.counters["redo_all_ms"] = redoMs / double(state.iterations());
  state.counters["rows"] = history.GetCount();
}
BENCHMARK(BM_HistoryAcrossOpen)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gDir = fs::temp_directory_path() / ("bench_container_open." + std::to_string(getpid()));
  fs::create_directories(gDir / "config");
  // A game's asset folder is known, so the start asks for none.
  fs::create_directories(gDir / "game" / "assets");
  std::ofstream(gDir / "config" / "kestrix.conf") << "AssetPath=" << (gDir / "game" / "assets").string() << "/\n";
  setenv("QO_LOCK_DIR", gDir.c_str(), 1);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(wxArgc, wxArgv)) {
    std::fprintf(stderr, "bench_container_open: the frame needs a display (run it under xvfb-run -a)\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  wxGUIEventLoop loop;
  gLoop = &loop;
  wxEventLoopBase::SetActive(&loop);
  wxConfigBase::Set(
      new wxFileConfig("kestrix", wxEmptyString, (gDir / "config" / "kestrix.conf").string(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
  wxImage::AddHandler(new wxPNGHandler);
  gPlatformData = CreatePlatformData(nullptr, nullptr, "", 1, true);
  gFrame = new TKestrixFrame(nullptr, 10000, "Kestrix", wxPoint(0, 0), wxSize(1200, 900), wxDEFAULT_FRAME_STYLE);
  gFrame->Show(true);
  UntilAnswering();
  benchmark::RunSpecifiedBenchmarks();
  if (gMsPerOpen.count(32) && gMsPerOpen.count(256))
    std::printf("open of 256 layers / open of 32 layers: %.1f (linear 8, bound 16); one layer alone %.1f ms\n",
                gMsPerOpen[256] / gMsPerOpen[32], gMsPerOpen.count(1) ? gMsPerOpen[1] : 0.0);
  benchmark::Shutdown();
  gFrame->Close(true);
  for (int i = 0; i < 200 && wxTopLevelWindows.GetCount() > 0; ++i) {
    gLoop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    loop.ProcessIdle();
  }
  delete wxConfigBase::Set(nullptr);
  wxEventLoopBase::SetActive(nullptr);
  wxEntryCleanup();
  fs::remove_all(gDir);
  return 0;
}
