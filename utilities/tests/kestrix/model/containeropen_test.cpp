// What opening a container of many layers costs, counted rather than timed: each layer's
// script runs once for its load, the first layer is selected once at the end (one more
// run, one Properties page), and the panes are told once, however many layers there
// are. The roads that then touch every layer (Move Layer, re-running all, Close All)
// each cost one run per layer at most and one page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "editor.h"
#include "modelfixture.h"
#include "previewenv.h"

namespace {

namespace fs = std::filesystem;

// The effect of layer `name`: it prints its name on every run and has one slider.
std::string EffectNamed(const std::string& name) {
  return "print('" + name + "')\ngSpeed = GUI_Slider(1, \"Speed " + name +
         "\", 0, 2)\nSetNumParticles(1)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
}

std::string PlacingLine(const std::string& file) { return "CreateFx{spec=\"" + file + "\",x=1,y=2,layer=0};\n"; }

std::string EffectName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "e%03d", i);
  return name;
}

// What the windows were told.
class TCountingView : public TEditorView {
 public:
  void LayersChanged() override { ++layersChanged; }
  void RebuildProperties() override { ++pagesBuilt; }
  void LayerSelected(int) override { ++layersSelected; }
  int layersChanged = 0, pagesBuilt = 0, layersSelected = 0;
};

// The sliders the Properties page was given: one per page built for the test effect.
class TCountingControls : public TPropertyControls {
 public:
  TCountingControls() { SetPropertyControls(this); }
  ~TCountingControls() override { SetPropertyControls(nullptr); }
  float AddSlider(float value, const char* label, float, float) override {
    sliders.push_back(label);
    return value;
  }
  Lines sliders;
};

// Lines of the form "<name> ..." that end with `what`, in order.
Lines LinesEndingWith(const Lines& lines, const std::string& what) {
  Lines found;
  for (const std::string& line : lines)
    if (line.size() > what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0)
      found.push_back(line.substr(0, line.size() - what.size()));
  return found;
}

template <class Command>
Lines PrintedLines(Command command) {
  testing::internal::CaptureStdout();
  command();
  const std::string printed = testing::internal::GetCapturedStdout();
  Lines lines;
  size_t from = 0;
  for (size_t end; (end = printed.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(printed.substr(from, end - from));
  return lines;
}

class ContainerOpenTest : public ::testing::Test {
 protected:
  static constexpr int kLayers = 200;

  void SetUp() override {
    mEditor.SetView(&mView);
    for (int i = 0; i < kLayers; ++i) Spill(mDir / (EffectName(i) + ".lua"), EffectNamed(EffectName(i)));
  }
  // The layer names from `first`, `count` of them.
  static Lines Names(int first, int count) {
    Lines names;
    for (int i = first; i < first + count; ++i) names.push_back(EffectName(i));
    return names;
  }
  void ResetCounts() {
    mView = TCountingView();
    mControls.sliders.clear();
    mOutput.Take();
  }

  TTestFolder mFolder;
  const fs::path& mDir = mFolder.Dir();
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TCountingView mView;
  TCountingControls mControls;
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(ContainerOpenTest, EachLayerRunsOnceForTheLoadAndTheFirstIsSelectedOnceAtTheEnd) {
  // One container of all the layers, and one naming two containers of half of them.
  std::string flat, firstHalf, secondHalf;
  for (int i = 0; i < kLayers; ++i) (i < kLayers / 2 ? firstHalf : secondHalf) += PlacingLine(EffectName(i) + ".lua");
  flat = firstHalf + secondHalf;
  Spill(mDir / "flat.lua", flat);
  Spill(mDir / "half1.lua", firstHalf);
  Spill(mDir / "half2.lua", secondHalf);
  Spill(mDir / "nested.lua", PlacingLine("half1.lua") + PlacingLine("half2.lua"));
  struct Case {
    const char* file;
    int containerRows;  // the "Add Layer" rows of the containers it names
  };
  for (const Case& c : {Case{"flat.lua", 0}, Case{"nested.lua", 2}}) {
    SCOPED_TRACE(c.file);
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    mEditor.GetHistory().Clear();
    ResetCounts();
    Lines printed = PrintedLines([&] { ASSERT_EQ(layers.LoadLayer(mFolder.Path(c.file), false), TLayerList::kLoadedOther); });
    ASSERT_EQ(layers.GetCount(), kLayers);
    Lines expected = Names(0, kLayers);
    expected.push_back(EffectName(0));  // its selection
    EXPECT_EQ(printed, expected) << "each layer's load run, then the first layer's selection";
    EXPECT_EQ(mControls.sliders, Lines{"Speed e000"}) << "one page, the first layer's";
    EXPECT_EQ(mView.pagesBuilt, 1);
    EXPECT_LE(mView.layersChanged, 2) << "the panes follow the layers once, not once per layer";
    EXPECT_EQ(layers.GetSelected(), 0);
    EXPECT_EQ(mPreview.GetSelected(), 0);
    EXPECT_EQ(mPage.GetText(), EffectNamed(EffectName(0)));
    EXPECT_EQ(mPreview.GetSystemCount(), kLayers);
    EXPECT_EQ(TakeReportTexts(mPreview), Lines{}) << "every layer ran: none was left without running";

    // What the selections on the way left: one "Add Layer" row per layer, and the Output's
    // line for each layer in turn, then the first again.
    EXPECT_EQ(mEditor.GetHistory().GetCount(), kLayers + c.containerRows);
    for (int row = 0; row < mEditor.GetHistory().GetCount(); ++row)
      EXPECT_EQ(mEditor.GetHistory().GetLabel(row), "Add Layer") << row;
    Lines selected = LinesEndingWith(mOutput.Take(), " particle system selected");
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), EffectName(0));
    selected.erase(std::remove(selected.begin(), selected.end(), EffectName(0)), selected.end());
    EXPECT_EQ(selected, Names(1, kLayers - 1)) << "one line per layer, in order";
  }
}

// After the open, a road over every layer costs one run of each at most, and builds the
// page once.
TEST_F(ContainerOpenTest, RoadsOverEveryLayerRunEachOnceAndBuildOnePage) {
  std::string flat;
  for (int i = 0; i < kLayers; ++i) flat += PlacingLine(EffectName(i) + ".lua");
  Spill(mDir / "flat.lua", flat);
  TLayerList& layers = mEditor.GetLayers();
  struct Road {
    const char* name;
    std::function<void()> prepare, run;
    Lines runs;  // what the layers' runs printed, in order
    Lines sliders;
  };
  Lines moved = Names(1, kLayers - 1);
  moved.insert(moved.begin(), EffectName(0));
  std::swap(moved[0], moved[1]);
  Lines movedRuns = moved;
  movedRuns.push_back(EffectName(0));  // the moved layer runs its text at its new row
  Lines rerun = Names(0, kLayers);
  rerun.push_back(EffectName(1));  // the selected layer again, building its page
  const Road kRoads[] = {
      {"Move Layer", [] {}, [&] { layers.MoveSelectedDown(); }, movedRuns, {"Speed e000"}},
      {"re-run all", [&] { layers.SelectLayer(1); }, [&] { layers.RerunAll(); }, rerun, {"Speed e001"}},
      {"Close All", [] {}, [&] { layers.CloseAll(); }, {}, {}},
  };
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    PrintedLines([&] {
      layers.LoadLayer(mFolder.Path("flat.lua"), false);
      road.prepare();
    });
    ASSERT_EQ(layers.GetCount(), kLayers);
    ResetCounts();
    const Lines printed = PrintedLines(road.run);
    EXPECT_EQ(printed, road.runs);
    EXPECT_EQ(mControls.sliders, road.sliders);
    EXPECT_LE(mView.pagesBuilt, 1);
    EXPECT_LE(mView.layersChanged, 2);
    EXPECT_EQ(TakeReportTexts(mPreview), Lines{});
    layers.DeleteAll();
  }
}

// Undo, redo and a jump in the History across the open's "Add Layer" rows (an undo back
// to before the container, a redo forward again, a click half way back) select once, at
// their end, as the open does: the rows only name the layer, and the one the last row
// selects is said in the Output, shown, run with its controls and told to the panes once.
TEST_F(ContainerOpenTest, AJumpAcrossTheOpensRowsShowsItsLastSelectionOnce) {
  std::string flat;
  for (int i = 0; i < kLayers; ++i) flat += PlacingLine(EffectName(i) + ".lua");
  Spill(mDir / "flat.lua", flat);
  TLayerList& layers = mEditor.GetLayers();
  THistory& history = mEditor.GetHistory();
  PrintedLines([&] { layers.LoadLayer(mFolder.Path("flat.lua"), false); });
  ASSERT_EQ(history.GetCount(), kLayers);
  const int half = kLayers / 2;
  const int last = kLayers - 1;
  Lines redoRuns = Names(0, kLayers);
  redoRuns.push_back(EffectName(last));  // the last layer added stays selected
  struct Jump {
    const char* name;
    std::function<void()> command;
    int row;     // the present after it
    Lines runs;  // what the layers' runs printed, in order
    int selected;
    Lines sliders;
  };
  const Jump kJumps[] = {
      {"an undo", [&] { history.Undo(); }, last - 1, {EffectName(0)}, 0, {"Speed e000"}},
      {"a redo", [&] { history.Redo(); }, last, {EffectName(last), EffectName(last)}, last, {"Speed e199"}},
      {"undo to before the container", [&] { history.JumpTo(-1); }, -1, {}, -1, {}},
      {"redo forward again", [&] { history.JumpTo(last); }, last, redoRuns, last, {"Speed e199"}},
      {"a click half way back", [&] { history.JumpTo(half - 1); }, half - 1, {EffectName(0)}, 0, {"Speed e000"}},
  };
  for (const Jump& jump : kJumps) {
    SCOPED_TRACE(jump.name);
    ResetCounts();
    const u64 mountsBefore = FolderMountsOnThisThread();
    const Lines printed = PrintedLines(jump.command);
    EXPECT_LE(FolderMountsOnThisThread() - mountsBefore, 1u) << "the effects' folder is mounted once, not once per row";
    EXPECT_EQ(history.GetCurrent(), jump.row);
    EXPECT_EQ(layers.GetCount(), jump.row + 1);
    EXPECT_EQ(printed, jump.runs) << "each load runs once; only the last selection runs again";
    EXPECT_EQ(layers.GetSelected(), jump.selected);
    EXPECT_EQ(mPreview.GetSelected(), jump.selected);
    EXPECT_EQ(mPage.GetText(), jump.selected < 0 ? "" : EffectNamed(EffectName(jump.selected)));
    EXPECT_EQ(mControls.sliders, jump.sliders);
    EXPECT_EQ(mView.pagesBuilt, 1);
    EXPECT_LE(mView.layersChanged, 2) << "the panes follow the layers once, not once per row";
    const Lines lastSelection = jump.selected < 0 ? Lines{} : Lines{EffectName(jump.selected)};
    EXPECT_EQ(mView.layersSelected, jump.selected < 0 ? 0 : 1) << "one selection made, not one per row";
    EXPECT_EQ(LinesEndingWith(mOutput.Take(), " particle system selected"), lastSelection)
        << "the last selection said once, not once per row";
    EXPECT_EQ(TakeReportTexts(mPreview), Lines{});
  }
}

}  // namespace
