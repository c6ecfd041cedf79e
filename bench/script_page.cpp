// The Script page's styled-text control taking a whole script, as the editor sets it on
// every road that shows a layer (open, select, a control edit, undo, redo, a History jump,
// Move Layer, New System, a file read again): a 16 MB effect (a template and comment
// lines) beside its peer in the same run, a 1 KB one. Each set replaces the page's whole
// text. The control needs a display: run it under a virtual one,
//   xvfb-run -a build/bench/bench/bench_script_page
// Counters: the characters the page's change notices carried per set (none, for the
// editor's own sets) and the page's length after the sets (the real path: the control holds
// the bytes).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stc/stc.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "enginefile.h"
#include "scripteditor.h"

namespace {

ScriptEditor* gPage = nullptr;
size_t gCarried = 0;

// A template and comment lines that fill it to at most `bytes`; `tag` tells two apart.
std::string EffectOf(size_t bytes, char tag) {
  std::string text =
      "gSpeed = GUI_Slider(2.5, \"Speed\", 0, 10)\nSetNumParticles(5)\npPosition:Init(dLocus)\n"
      "function Update(s) CreateParticles(1) end\n";
  const std::string line = "-- " + std::string(61, tag) + "\n";
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

// Two texts turn about, so each set replaces a page that holds as much.
void BM_SetWholePage(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const std::string texts[2] = {EffectOf(bytes, 'x'), EffectOf(bytes, 'y')};
  gPage->SetBytes(texts[1]);
  gCarried = 0;
  int turn = 0;
  for (auto _ : state) {
    gPage->SetBytes(texts[turn]);
    turn = 1 - turn;
  }
  if (size_t(gPage->GetLength()) != texts[1 - turn].size()) state.SkipWithError("the page does not hold the text");
  state.counters["notice_chars"] = benchmark::Counter(double(gCarried), benchmark::Counter::kAvgIterations);
  state.counters["page_bytes"] = double(gPage->GetLength());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texts[0].size()));
  gPage->SetBytes("");
}
BENCHMARK(BM_SetWholePage)->Arg(1024)->Arg(kMaxScriptFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(wxArgc, wxArgv)) {
    std::fprintf(stderr, "bench_script_page: the control needs a display (run it under xvfb-run -a)\n");
    return 1;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
  gPage = new ScriptEditor(frame, nullptr);
  gPage->Bind(wxEVT_STC_MODIFIED, [](wxStyledTextEvent& event) { gCarried += event.GetText().length(); });
  frame->Show();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  frame->Destroy();
  wxEntryCleanup();
  return 0;
}
