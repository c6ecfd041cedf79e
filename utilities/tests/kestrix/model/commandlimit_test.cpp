// One command's time for the layers' scripts: whatever the layers do, a command that runs
// them (opening, appending, re-running, moving, closing, undoing and redoing) starts no run
// once its time is spent, and names the layers it left in one report; each run keeps a
// limit of its own inside it. Every run that fails or is stopped is reported, whichever
// layer is selected. Runs are counted by the random draws they take (seeded), never timed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actions.h"
#include "commandlimit.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlerandom.h"
#include "core/script/script.h"
#include "countedclock.h"
#include "editor.h"
#include "enginefile.h"
#include "fxsprite.h"
#include "modelfixture.h"
#include "propertyedit.h"

namespace {

const char* const kGood = "SetNumParticles(10)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
// One draw, then a loop: how many runs a command started shows in the draws they took.
const char* const kDrawThenLoop = "SetNumParticles(10)\ngDraw = RandomFloat()\nwhile true do end\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class CommandLimitTest : public ::testing::Test {
 protected:
  // A container naming `names` in order, each written with `text`.
  std::string WriteContainer(const std::string& name, const std::vector<std::string>& names, const std::string& text) {
    std::string lines;
    for (const std::string& effect : names) {
      Spill(mFolder.Dir() / effect, text);
      lines += "CreateFx{spec=\"" + effect + "\",x=0,y=0,layer=0};\n";
    }
    Spill(mFolder.Dir() / name, lines);
    return mFolder.Path(name);
  }
  static std::vector<std::string> Names(const char* prefix, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i) + ".lua");
    return names;
  }
  void Open(const std::string& path) {
    ASSERT_NE(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadFailed) << path;
  }

  static std::vector<double> Draws(int count) { return SeededDraws(count); }
  // How many of `draws` were taken since Draws: the next draw's place among them.
  static int DrawsTaken(const std::vector<double>& draws) {
    const double next = RandomFloat();
    for (size_t i = 0; i < draws.size(); ++i)
      if (draws[i] == next) return int(i);
    return -1;
  }

  // The random generator lives while any system does: this one keeps it (and its seed)
  // when a command removes every layer's.
  TLuaParticleSystem mKeepsTheGenerator;
  TTestFolder mFolder{"kestrix_command_"};
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// Six layers that loop: two runs are stopped by their own limits, the third by the
// command's, and the other three do not start: one report names them. Each road that runs
// the layers keeps to it.
TEST_F(CommandLimitTest, ACommandOfLoopingLayersStartsNoRunOnceItsTimeIsSpent) {
  const std::vector<std::string> names = Names("spin", 6);
  struct Road {
    const char* name;
    std::function<void()> prepare;  // not counted
    std::function<void()> run;
  };
  TLayerList& layers = mEditor.GetLayers();
  const auto openGood = [&] {
    Open(WriteContainer("box.lua", names, kGood));
    ASSERT_EQ(layers.GetCount(), 6);
  };
  const auto filesLoop = [&] {
    for (const std::string& name : names) Spill(mFolder.Dir() / name, kDrawThenLoop);
  };
  const Road kRoads[] = {
      {"open", [] {}, [&] { Open(WriteContainer("box.lua", names, kDrawThenLoop)); }},
      {"append", [&] { Open(WriteContainer("first.lua", {"good.lua"}, kGood)); },
       [&] { Open(WriteContainer("box.lua", names, kDrawThenLoop)); }},
      {"re-run all",
       [&] {
         openGood();
         for (int i = 0; i < layers.GetCount(); ++i) layers.Get(i).text = kDrawThenLoop;
       },
       [&] { layers.RerunAll(); }},
      {"move layer",
       [&] {
         openGood();
         filesLoop();
         layers.SelectLayer(5);
       },
       [&] { layers.MoveSelectedUp(); }},
      {"undo a move",
       [&] {
         openGood();
         layers.SelectLayer(5);
         layers.MoveSelectedUp();
         filesLoop();
       },
       [&] { mEditor.GetHistory().Undo(); }},
      {"redo every load",
       [&] {
         Open(WriteContainer("box.lua", names, kGood));
         mEditor.GetHistory().JumpTo(-1);
         ASSERT_EQ(layers.GetCount(), 0);
         filesLoop();
       },
       [&] { mEditor.GetHistory().JumpTo(mEditor.GetHistory().GetCount() - 1); }},
  };
  for (const Road& road : kRoads) {
    layers.DeleteAll();
    mEditor.GetHistory().Clear();
    road.prepare();
    mPreview.TakeReports();
    const std::vector<double> draws = Draws(12);
    road.run();
    const int runs = DrawsTaken(draws);
    // 2 s, 2 s, and what is left of 5 s: the third run starts unless the work between the
    // runs took a second.
    EXPECT_GE(runs, 2) << road.name;
    EXPECT_LE(runs, 3) << road.name;
    const Lines reports = TakeReportTexts(mPreview);
    int stops = 0, notRunLines = 0;
    std::string notRun;
    for (const std::string& report : reports) {
      // A run the command's end cut short says so, not that it ran too long.
      stops += Contains(report, ".lua:3: script ran too long; the effect stops until it runs again") ||
               Contains(report, ".lua:3: not finished: the command's 5 s for scripts ran out; the effect stops");
      if (Contains(report, "Not run")) ++notRunLines, notRun = report;
    }
    EXPECT_EQ(stops, runs) << road.name << ": each stopped run reported once\n" << Joined(reports);
    EXPECT_EQ(reports.size(), size_t(runs) + 1) << road.name << "\n" << Joined(reports);
    EXPECT_EQ(notRunLines, 1) << road.name << "\n" << Joined(reports);
    int named = 0;
    for (const std::string& name : names) named += Contains(notRun, name);
    EXPECT_EQ(named, 6 - runs) << road.name << ": " << notRun;
    EXPECT_TRUE(Contains(notRun, "5 s")) << notRun;
  }
}

// A layer that was not run plays once a later command runs it.
TEST_F(CommandLimitTest, ALayerLeftWithoutRunningPlaysWhenItRunsAgain) {
  std::vector<std::string> names = Names("spin", 3);
  Spill(mFolder.Dir() / "last.lua", kGood);
  std::string lines;
  for (const std::string& name : names) {
    Spill(mFolder.Dir() / name, kDrawThenLoop);
    lines += "CreateFx{spec=\"" + name + "\",x=0,y=0,layer=0};\n";
  }
  lines += "CreateFx{spec=\"last.lua\",x=0,y=0,layer=0};\n";
  Spill(mFolder.Dir() / "box.lua", lines);
  Open(mFolder.Path("box.lua"));
  TLayerList& layers = mEditor.GetLayers();
  ASSERT_EQ(layers.GetCount(), 4);
  EXPECT_EQ(mPreview.GetSystem(3)->GetSystem().GetScript()->GetNumber("gDraw"), 0);
  mPreview.GetSystem(3)->GetSystem().Update(12);
  EXPECT_EQ(mPreview.GetSystem(3)->GetSystem().GetParticleCount(), 0u) << "left without running";
  const Lines reports = TakeReportTexts(mPreview);
  EXPECT_TRUE(Contains(Joined(reports), "last.lua")) << Joined(reports);

  layers.SelectLayer(3);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  mPreview.GetSystem(3)->GetSystem().Update(12);
  EXPECT_EQ(mPreview.GetSystem(3)->GetSystem().GetParticleCount(), 1u);
}

// Each run has a limit of its own: an effect whose runs each spend 1.2 s of their limit
// (its slider's control is slow to make) opens and plays on every road that runs it and
// builds its page. The control works until the run's own clock has gone 1.2 s on: the
// limits' counted clock, which each look moves, so no machine's speed or load changes a
// step.
class TSlowControls : public TPropertyControls {
 public:
  float AddSlider(float value, const char*, float, float) override {
    ++calls;
    const TScriptBudget run(nullptr, kLoadBudgetMs);  // ends with the run's own limit
    const u32 start = run.GetMsLeft();
    for (u32 left = start; left > 0 && start - left < kSpentMs; left = run.GetMsLeft()) spins = spins + 1;
    return value;
  }
  static constexpr u32 kSpentMs = 1200;
  int calls = 0;
  volatile unsigned long spins = 0;
};

TEST_F(CommandLimitTest, AnEffectWhoseRunsTakeMostOfTheirLimitOpensAndPlays) {
  const std::string kSlow = std::string(kGood) + "gSpeed = GUI_Slider(0.5, \"Speed\", 0, 1)\ngDone = 1\n";
  const TCountedClock counted;
  TSlowControls controls;
  SetPropertyControls(&controls);
  TLayerList& layers = mEditor.GetLayers();
  struct Road {
    const char* name;
    std::function<void()> run;
    int runs;
    int layer;  // the slow layer afterwards
  };
  const Road kRoads[] = {
      // A load builds no controls: only the selection that follows it does.
      {"open", [&] { Open(mFolder.Path("slow.lua")); }, 1, 0},
      {"open a container", [&] { Open(WriteContainer("box.lua", {"slow.lua"}, kSlow)); }, 1, 0},
      {"move layer",
       [&] {
         SetPropertyControls(nullptr);
         Open(mFolder.Path("good.lua"));
         Open(mFolder.Path("slow.lua"));
         SetPropertyControls(&controls);
         controls.calls = 0;
         layers.MoveSelectedUp();
       },
       1, 0},
  };
  Spill(mFolder.Dir() / "slow.lua", kSlow);
  Spill(mFolder.Dir() / "good.lua", kGood);
  for (const Road& road : kRoads) {
    layers.DeleteAll();
    controls.calls = 0;
    road.run();
    EXPECT_EQ(controls.calls, road.runs) << road.name;
    EXPECT_EQ(mPreview.GetErrorText(), "No Error") << road.name;
    TFxSprite* system = mPreview.GetSystem(road.layer);
    ASSERT_NE(system, nullptr) << road.name;
    EXPECT_EQ(system->GetSystem().GetScript()->GetNumber("gDone"), 1) << road.name;
    system->GetSystem().Update(12);
    EXPECT_EQ(system->GetSystem().GetParticleCount(), 1u) << road.name;
    for (const std::string& report : TakeReportTexts(mPreview)) ADD_FAILURE() << road.name << ": " << report;
  }
  SetPropertyControls(nullptr);
}

// Finalisers of the states a command throws away count within its time: closing thirty
// layers whose finaliser loops lets at most 5 s of them run (250 ms each), not 7.5 s. A
// finaliser draws after a few thousand instructions, so one that found no time left
// draws nothing.
TEST_F(CommandLimitTest, ClosingLayersRunsTheirFinalisersWithinOneCommandsTime) {
  const std::string kHeld = std::string(kGood) +
                            "p = newproxy(true) getmetatable(p).__gc = function() for i = 1, 5000 do end "
                            "RandomFloat() while true do end end\n";
  // Three appends of ten, each a command of its own.
  for (int part = 0; part < 3; ++part) {
    Open(WriteContainer("box" + std::to_string(part) + ".lua", Names(("held" + std::to_string(part) + "_").c_str(), 10),
                        kHeld));
  }
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 30);
  for (const std::string& report : TakeReportTexts(mPreview))
    ASSERT_FALSE(Contains(report, "Not run")) << "each append keeps to its time: " << report;
  const std::vector<double> draws = Draws(40);
  mEditor.GetLayers().DeleteAll();
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 0);
  const int ran = DrawsTaken(draws);
  EXPECT_GE(ran, 1);
  EXPECT_LE(ran, 22) << "5 s of 250 ms finalisers, and one begun at its end";
}

// Every run that fails or is stopped says so, whichever layer is selected and however
// many layers the command runs.
TEST_F(CommandLimitTest, EveryLayersErrorIsReportedWhicheverLayerIsSelected) {
  Spill(mFolder.Dir() / "boom.lua", "SetNumParticles(10)\nerror('boom')\n");
  Spill(mFolder.Dir() / "good.lua", kGood);
  Spill(mFolder.Dir() / "spin.lua", kDrawThenLoop);
  Spill(mFolder.Dir() / "pair.lua",
        "CreateFx{spec=\"good.lua\",x=0,y=0,layer=0};\nCreateFx{spec=\"boom.lua\",x=0,y=0,layer=0};\n");
  TLayerList& layers = mEditor.GetLayers();
  struct Road {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> run;
    Lines expected;  // parts of reports, each in a report of its own
  };
  const Road kRoads[] = {
      {"a container whose second layer fails", [] {}, [&] { Open(mFolder.Path("pair.lua")); }, {"boom.lua:2: boom"}},
      {"re-run all, another layer selected",
       [&] {
         Open(mFolder.Path("boom.lua"));
         Open(mFolder.Path("spin.lua"));
         Open(mFolder.Path("good.lua"));
         ASSERT_EQ(layers.GetSelected(), 2);
       },
       [&] { layers.RerunAll(); },
       {"boom.lua:2: boom", "spin.lua:3: script ran too long"}},
      {"move layer",
       [&] {
         Open(mFolder.Path("boom.lua"));
         Open(mFolder.Path("good.lua"));
       },
       [&] { layers.MoveSelectedUp(); },
       {"boom.lua:2: boom"}},
  };
  for (const Road& road : kRoads) {
    layers.DeleteAll();
    road.prepare();
    mPreview.TakeReports();
    road.run();
    const Lines reports = TakeReportTexts(mPreview);
    for (const std::string& part : road.expected) {
      int found = 0;
      for (const std::string& report : reports) found += Contains(report, part);
      EXPECT_GE(found, 1) << road.name << ": " << part << "\n" << Joined(reports);
    }
  }
}

// The time a question is up in the middle of a command (whether to save a layer before it
// closes) is the user's, not the scripts': the command's time left stays as it was. A
// question inside a run leaves the run's limit alone.
TEST(CommandQuestion, TheTimeAQuestionIsUpIsNotTheCommands) {
  // The limits' clock moves by the time the question is said to be up, not by a pause.
  const TCountedClock counted(0);
  const TCommandLimit command;
  {
    const TCommandLimit::TPause asking;
    TCountedClock::Advance(kCommandBudgetMs + 300);
  }
  EXPECT_FALSE(TCommandLimit::IsSpent());
  {
    const TScriptBudget run(nullptr, 1);
    const TCommandLimit::TPause asking;
    TCountedClock::Advance(5);
    EXPECT_TRUE(run.IsOver());
  }
  EXPECT_FALSE(TCommandLimit::IsSpent());
}

// Opening the largest effect the editor accepts leaves the command's time to the effect's
// run: putting its 16 MB on the Script page, and the panes showing it, are no script's
// work. Here the page takes the scripts' clock forward as a slow control would, in
// proportion to the bytes it is given (0.4 s a MB), and the panes as slow windows would.
class TSlowPage : public TTextPage {
 public:
  static void Spent(size_t bytes) { TCountedClock::Advance(double(bytes) * 400 / (1 << 20)); }
  std::string GetText() const override {
    Spent(GetLength());
    return TTextPage::GetText();
  }
  void SetText(const std::string& text) override {
    Spent(text.size());
    TTextPage::SetText(text);
  }
};

// Panes that take 2 s to follow each change.
class TSlowPanes : public TEditorView {
 public:
  void RebuildProperties() override { TCountedClock::Advance(2000); }
  void LayersChanged() override { TCountedClock::Advance(2000); }
  void LayerSelected(int) override { TCountedClock::Advance(2000); }
};

// Every pane update and question the model gives the windows through the editor reaches
// them, and takes none of the command's time however long the windows take (2 s each
// here). A save under a chosen name is left out: the layers it shows again run within the
// command's time.
class TSlowWindows : public TEditorView {
 public:
  void LayersChanged() override { Took("layers"); }
  void RebuildProperties() override { Took("rebuild"); }
  void LayerSelected(int) override { Took("selected"); }
  void SetSliderControl(int, int, float) override { Took("slider"); }
  void SetAlphaControl(int, int) override { Took("alpha"); }
  void SetTextureControl(int, const std::string&) override { Took("texture"); }
  void SetColorControl(int, int, int, int, int) override { Took("color"); }
  void SetChoiceControl(int, int) override { Took("choice"); }
  void ReportError(const std::string&) override { Took("error"); }
  void ReportWarning(const std::string&) override { Took("warning"); }
  bool ConfirmOverwriteChanged(const std::string&) override { return Took("overwrite"); }
  TSaveAnswer AskSaveChanges(const std::string&, const std::string&) override {
    Took("save?");
    return TSaveAnswer::kDiscard;
  }
  int ChooseTextToKeep(const std::string&, const std::vector<std::string>&) override { return Took("keep") ? 0 : -1; }
  bool ConfirmReplaceFiles(const std::string&, const std::string&) override { return Took("replace"); }
  TReplaceAnswer AskReplaceForNewEffect(const std::string&) override {
    Took("new effect");
    return TReplaceAnswer::kReplace;
  }
  bool ConfirmSaveOverLayers(const std::string&) override { return Took("save over"); }
  std::string log;

 private:
  bool Took(const char* call) {
    TCountedClock::Advance(2000);
    log += std::string(call) + ";";
    return true;
  }
};

TEST(CommandPageWork, EveryCallOfTheWindowsReachesThemOutsideTheCommandsTime) {
  const TCountedClock clock(0.001);
  TAnimWindow preview{800, 600};
  TTextPage page;
  TSlowWindows windows;
  TEditor editor{&preview, &page};
  editor.SetView(&windows);
  const TCommandLimit command;
  TEditorView& view = editor.GetView();
  view.LayersChanged();
  view.RebuildProperties();
  view.LayerSelected(0);
  view.SetSliderControl(0, 1, 2);
  view.SetAlphaControl(0, 1);
  view.SetTextureControl(0, "spark");
  view.SetColorControl(0, 1, 2, 3, 4);
  view.SetChoiceControl(0, 1);
  view.ReportError("e");
  view.ReportWarning("w");
  EXPECT_TRUE(view.ConfirmOverwriteChanged("p"));
  EXPECT_EQ(view.AskSaveChanges("n", "q"), TSaveAnswer::kDiscard);
  EXPECT_EQ(view.ChooseTextToKeep("q", {"a", "b"}), 0);
  EXPECT_TRUE(view.ConfirmReplaceFiles("c", "q"));
  EXPECT_EQ(view.AskReplaceForNewEffect("q"), TReplaceAnswer::kReplace);
  EXPECT_TRUE(view.ConfirmSaveOverLayers("q"));
  EXPECT_EQ(windows.log,
            "layers;rebuild;selected;slider;alpha;texture;color;choice;error;warning;overwrite;save?;keep;replace;"
            "new effect;save over;");
  EXPECT_FALSE(TCommandLimit::IsSpent()) << "32 s of windows in a 5 s command";
}

// An editor on the slow page and panes, and the largest effect it accepts: `effect`, then
// comment lines up to the file bound less `room`, written as large.lua.
struct TLargestOnSlowPage {
  explicit TLargestOnSlowPage(const std::string& effect, size_t room = 0) : text(effect) {
    editor.SetView(&panes);
    const std::string line = "-- " + std::string(61, 'x') + "\n";
    while (text.size() + line.size() + room <= kMaxScriptFileBytes) text += line;
    Spill(folder.Dir() / "large.lua", text);
  }
  const TCountedClock clock{0.001};
  TTestFolder folder{"kestrix_command_page_"};
  TOutputLines output;
  TAnimWindow preview{800, 600};
  TSlowPage page;
  TSlowPanes panes;
  TEditor editor{&preview, &page};
  std::string text;
};

TEST(CommandPageWork, TheLargestEffectRunsWhenItsTextTakesTheCommandsTimeToShow) {
  TLargestOnSlowPage largest{std::string(kGood) + "gDone = 1\n"};
  TEditor& editor = largest.editor;
  TAnimWindow& preview = largest.preview;
  const std::string& text = largest.text;

  ASSERT_EQ(editor.GetLayers().LoadLayer(largest.folder.Path("large.lua"), false), TLayerList::kLoadedEffect);
  for (const std::string& report : TakeReportTexts(preview)) ADD_FAILURE() << report;
  TFxSprite* system = preview.GetSystem(0);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetSystem().GetScript()->GetNumber("gDone"), 1);
  EXPECT_EQ(editor.GetLayers().Get(0).text.size(), text.size());
}

// The same page and panes on every road that puts the largest effect's text back on the
// page after a control edit: the edit, its undo and redo, and History jumps across two
// edits each cost the page more than the command's whole time, and never stop the layer.
TEST(CommandPageWork, ControlEditsOfTheLargestEffectNeverStopItsLayerOnAnyRoad) {
  // Room for the edits' longer values.
  TLargestOnSlowPage largest{"gSpeed = GUI_Slider(\n   2.50,\n   \"Speed\",\n   0,10);\n" + std::string(kGood), 16};
  TEditor& editor = largest.editor;
  TAnimWindow& preview = largest.preview;
  TSlowPage& page = largest.page;
  ASSERT_EQ(editor.GetLayers().LoadLayer(largest.folder.Path("large.lua"), false), TLayerList::kLoadedEffect);
  editor.GetHistory().Clear();
  TakeReportTexts(preview);

  TPropertyEdit edit{editor};
  THistory& history = editor.GetHistory();
  const struct {
    const char* name;
    std::function<void()> step;
    const char* speed;  // the slider's value the layer's text then holds
  } kRoads[] = {
      {"a control edit", [&] { ASSERT_TRUE(edit.FinishSlider(0, "Speed", 700)); }, "7.00"},
      {"another", [&] { ASSERT_TRUE(edit.FinishSlider(0, "Speed", 800)); }, "8.00"},
      {"undo", [&] { history.Undo(); }, "7.00"},
      {"redo", [&] { history.Redo(); }, "8.00"},
      {"a jump to the start", [&] { history.JumpTo(-1); }, "2.50"},
      {"a jump to the end", [&] { history.JumpTo(history.GetCount() - 1); }, "8.00"},
  };
  for (const auto& road : kRoads) {
    road.step();
    const std::string& now = editor.GetLayers().Get(0).text;
    EXPECT_NE(now.substr(0, 30).find(road.speed), std::string::npos) << road.name;
    EXPECT_EQ(page.TTextPage::GetText(), now) << road.name;
    for (const std::string& report : TakeReportTexts(preview)) ADD_FAILURE() << road.name << ": " << report;
  }
}

}  // namespace
