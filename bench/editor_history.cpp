// What the editor holds for a long session of edits on large effects, through the
// editor's own roads (the effect loaded as File > Open loads it, slider changes recorded
// as letting go of the thumb records them, pastes through the Script page's change hook):
// - 1,024 slider changes on a 1 MB effect, 128 on a 16 MB one, each change keeping its
//   script twice in the History (counters: the peak resident size over the start's, the
//   rows kept, what they hold and how many went for the bound);
// - four pastes of 64 MB into one layer's Script page;
// - keys typed into the Script page (20,000 into a 16 MB effect, 1,000,000 into a 1 KB
//   one), then a click on the History's first row (undo all) and on its last (redo all).
// - keys typed in turn at the start and at the end of a 16 MB effect (20,000), then the
//   same two clicks;
// - 66 slider changes on a 4 MB effect, then the same two clicks.
// Peers in the same run: 1,024 slider changes on an effect of 1 KB; one copy of the
// 16 MB script per row crossed, over 1,000 rows (what a jump cost when every row copied
// its script); the keys typed at one place.
// Each runs once: a shape costs seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "actions.h"
#include "core/files/memoryfile.h"
#include "editor.h"
#include "propertyedit.h"
#include "residentpeak.h"
#include "scripthook.h"

namespace {

// A slider call, a comment that fills the effect to `bytes`, and the effect itself.
std::string EffectOf(size_t bytes) {
  const std::string call = "gSpeed = GUI_Slider(\n\t2.50,\n\t\"Speed\",\n\t0,10);\n";
  const std::string tail = "SetNumParticles(5)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
  return call + "--" + std::string(bytes - call.size() - tail.size() - 4, 'x') + " \n" + tail;
}

struct TEditorUnderTest {
  TAnimWindow preview{800, 600};
  TTextPage page;
  TEditor editor{&preview, &page};
  std::string text;

  // The file lives in memory: the file map keeps only its address.
  explicit TEditorUnderTest(size_t bytes) : text(EffectOf(bytes)) {
    RegisterMemoryFile("history.lua", text.data(), u32(text.size()));
    editor.GetLayers().LoadLayer("history.lua", false);
    editor.GetHistory().Clear();
  }
};

void BM_SliderChanges(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const int changes = int(state.range(1));
  for (auto _ : state) {
    TEditorUnderTest under(bytes);
    TPropertyEdit edit(under.editor);
    const double start = StatusKb("VmRSS:");
    ResetPeak();
    for (int i = 0; i < changes; ++i) edit.RecordSlider(0, "Speed", float(i % 1000) / 100, i % 1000);
    const THistory& history = under.editor.GetHistory();
    state.counters["peak_MB"] = (StatusKb("VmHWM:") - start) / 1024;
    state.counters["rows"] = history.GetCount();
    state.counters["held_MB"] = double(history.GetHeldBytes()) / (1 << 20);
    state.counters["dropped"] = double(history.GetDroppedCount());
  }
}

void BM_PastesOf64Mb(benchmark::State& state) {
  for (auto _ : state) {
    TEditorUnderTest under(1 << 10);
    TLayer& layer = under.editor.GetLayers().Get(0);
    const double start = StatusKb("VmRSS:");
    ResetPeak();
    for (int i = 0; i < 4; ++i) {
      const std::string pasted(size_t(64) << 20, '-');
      const TInsertCheck check = CheckScriptInsert(under.editor, 0, pasted.size());
      const std::string& inserted = check.refused ? check.instead : pasted;
      under.page.InsertText(0, inserted);
      HandleScriptChange(under.editor, kModInsertText | kPerformedUser, 0, int(inserted.size()), inserted);
      EndScriptCommand(under.editor);
    }
    state.counters["peak_MB"] = (StatusKb("VmHWM:") - start) / 1024;
    state.counters["layer_MB"] = double(layer.text.size()) / (1 << 20);
  }
}

// Keys typed at the end of the effect's last comment: the rows the page's change hook
// records for them. The layer takes the page's text once at the end (the hook copies it
// at every key, which for 20,000 keys into 16 MB would make the setup the benchmark).
void TypeKeys(TEditorUnderTest& under, int keys) {
  const int end = int(under.page.GetLength()) - 1;  // before the script's last line end
  for (int i = 0; i < keys; ++i) {
    const std::string key(1, char('a' + i % 26));
    under.page.InsertText(end + i, key);
    under.editor.RecordDone<AddScriptTextAction>(0, end + i, key);
  }
  under.editor.GetLayers().Get(0).text = under.page.GetText();
}

double SecondsOf(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_JumpAcrossTypedKeys(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const int keys = int(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TEditorUnderTest under(bytes);
    TypeKeys(under, keys);
    state.ResumeTiming();
    THistory& history = under.editor.GetHistory();
    state.counters["undo_all_s"] = SecondsOf([&] { history.JumpTo(-1); });
    state.counters["redo_all_s"] = SecondsOf([&] { history.JumpTo(history.GetCount() - 1); });
    state.counters["rows"] = history.GetCount();
    state.counters["dropped"] = double(history.GetDroppedCount());
  }
}

// Keys typed in turn at the start of the effect's comment and before its last line end.
void BM_JumpAcrossDistantKeys(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const int keys = int(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TEditorUnderTest under(bytes);
    const std::string typed = under.text;
    const int start = int(typed.find("--")) + 2;
    for (int i = 0; i < keys; ++i) {
      const std::string key(1, char('a' + i % 26));
      const int at = i % 2 == 0 ? start + i / 2 : int(under.page.GetLength()) - 1;
      under.page.InsertText(at, key);
      under.editor.RecordDone<AddScriptTextAction>(0, at, key);
    }
    under.editor.GetLayers().Get(0).text = under.page.GetText();
    state.ResumeTiming();
    THistory& history = under.editor.GetHistory();
    state.counters["undo_all_s"] = SecondsOf([&] { history.JumpTo(-1); });
    if (under.editor.GetLayers().Get(0).text != typed) state.SkipWithError("undo all did not give the effect back");
    state.counters["redo_all_s"] = SecondsOf([&] { history.JumpTo(history.GetCount() - 1); });
    if (under.editor.GetLayers().Get(0).text.size() != typed.size() + size_t(keys))
      state.SkipWithError("redo all did not give the keys back");
    state.counters["rows"] = history.GetCount();
  }
}

// Slider changes recorded as letting go of the thumb records them, then the two clicks.
void BM_JumpAcrossControlEdits(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const int changes = int(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TEditorUnderTest under(bytes);
    TPropertyEdit edit(under.editor);
    for (int i = 0; i < changes; ++i) edit.RecordSlider(0, "Speed", float(i % 10) + 0.25f, i % 1000);
    state.ResumeTiming();
    THistory& history = under.editor.GetHistory();
    // The rows' bound keeps the newest changes that fit in it.
    if (history.GetCount() < 2) state.SkipWithError("the slider changes were not recorded");
    const std::string last = under.editor.GetLayers().Get(0).text;
    state.counters["undo_all_s"] = SecondsOf([&] { history.JumpTo(-1); });
    if (under.editor.GetLayers().Get(0).text == last) state.SkipWithError("undo all left the last change");
    state.counters["redo_all_s"] = SecondsOf([&] { history.JumpTo(history.GetCount() - 1); });
    if (under.editor.GetLayers().Get(0).text != last) state.SkipWithError("redo all did not give the last change back");
    state.counters["rows"] = history.GetCount();
  }
}

void BM_CopyScriptPerRow(benchmark::State& state) {
  const std::string script = EffectOf(size_t(state.range(0)));
  std::string copy(script.size(), '\0');
  const int rows = int(state.range(1));
  for (auto _ : state) {
    for (int i = 0; i < rows; ++i) {
      std::memcpy(copy.data(), script.data(), script.size());
      benchmark::ClobberMemory();
    }
  }
  state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK(BM_JumpAcrossTypedKeys)->Args({16 << 20, 20000})->Args({1 << 10, 1000000})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpAcrossDistantKeys)->Args({16 << 20, 20000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpAcrossControlEdits)->Args({4 << 20, 66})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyScriptPerRow)->Args({16 << 20, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliderChanges)->Args({1 << 10, 1024})->Args({1 << 20, 1024})->Args({16 << 20, 128})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastesOf64Mb)->Iterations(1)->Unit(benchmark::kMillisecond);
