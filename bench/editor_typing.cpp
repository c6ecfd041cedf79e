// The Script page of the largest effect the editor accepts, through the editor's own
// roads (the effect loaded as File > Open loads it, keys through the page's change hook):
// - a key typed into the middle and at the end of a 16 MB script, with the fold change
//   the page's lexer sends after it (time per key);
// - opening a 16 MB effect (a template and 16 MB of comment lines): the load, the page
//   taking its text, and its runs.
// Peers in the same run: the same key in a 1 KB script, and the open of a 1 KB effect.
// Time per key is the mean over 2,000 keys, the first included.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/files/memoryfile.h"
#include "editor.h"
#include "enginefile.h"
#include "scripthook.h"

namespace {

// A template and comment lines that fill it to at most `bytes`.
std::string EffectOf(size_t bytes) {
  std::string text =
      "gSpeed = GUI_Slider(2.5, \"Speed\", 0, 10)\nSetNumParticles(5)\npPosition:Init(dLocus)\n"
      "function Update(s) CreateParticles(1) end\n";
  const std::string line = "-- " + std::string(61, 'x') + "\n";
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

// The file lives in memory: the file map keeps only its address.
const char* FileOf(size_t bytes) {
  static std::string texts[2];
  std::string& text = texts[bytes > 4096 ? 1 : 0];
  text = EffectOf(bytes);
  const char* name = bytes > 4096 ? "typing_large.lua" : "typing_small.lua";
  RegisterMemoryFile(name, text.data(), u32(text.size()));
  return name;
}

struct TOpenEffect {
  TAnimWindow preview{800, 600};
  TTextPage page;
  TEditor editor{&preview, &page};
};

void BM_KeyInScript(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const bool atEnd = state.range(1) != 0;
  TOpenEffect open;
  if (open.editor.GetLayers().LoadLayer(FileOf(bytes), false) != TLayerList::kLoadedEffect) {
    state.SkipWithError("the effect did not open");
    return;
  }
  TEditor& editor = open.editor;
  int position = atEnd ? int(open.page.GetLength()) : int(open.page.GetLength() / 2);
  const auto key = [&] {
    open.page.InsertText(position, "a");
    HandleScriptChange(editor, kModInsertText | kPerformedUser, position, 1, "a");
    HandleScriptChange(editor, kModChangeMarker | kModChangeFold, position, 0, "");
    position += atEnd ? 1 : 0;
  };
  // The page held in memory makes room for typing at its first key; the window's page is
  // the styled-text control, whose own cost this is not.
  open.page.InsertText(position, "a");
  open.page.DeleteRange(position, 1);
  for (auto _ : state) key();
  if (editor.GetLayers().Get(0).text.size() != open.page.GetLength()) state.SkipWithError("the layer lost the keys");
  state.counters["script_MB"] = double(open.page.GetLength()) / (1 << 20);
}

void BM_OpenEffect(benchmark::State& state) {
  const char* file = FileOf(size_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto open = std::make_unique<TOpenEffect>();
    state.ResumeTiming();
    const TLayerList::TLoadResult result = open->editor.GetLayers().LoadLayer(file, false);
    state.PauseTiming();
    if (result != TLayerList::kLoadedEffect || !open->preview.GetSystem(0)) state.SkipWithError("the effect did not open");
    for (const TReport& report : open->preview.TakeReports())
      if (report.kind == TReport::TKind::kText) state.SkipWithError(report.text.c_str());
    open.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_KeyInScript)->Args({kMaxScriptFileBytes, 0})->Args({kMaxScriptFileBytes, 1})->Args({1 << 10, 0})
    ->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenEffect)->Arg(kMaxScriptFileBytes)->Arg(1 << 10)->Iterations(3)->Unit(benchmark::kMillisecond);
