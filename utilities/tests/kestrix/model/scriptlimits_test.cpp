// Scripts the editor runs: a script that loops is stopped on every road the editor runs
// it (loading, selecting, re-running, the timer's re-run, a slider's preview, a
// container, each tick's Update) and reported with the layer's file and line; the editor
// goes on working and a mended script plays again. Errors of a layer's script name its
// file, never its text or a binary file's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "builtineffect.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/files/memoryfile.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/graphics/texture.h"
#include "core/graphics/texturedecoder.h"
#include "core/particles/particlerandom.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "modelfixture.h"
#include "propertyedit.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kGood = "SetNumParticles(10)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
const char* const kLoop = "SetNumParticles(10)\nwhile true do end\n";
// kGood, and on line 4 a proxy whose finaliser never ends, dropped at once.
const std::string kHeld =
    std::string(kGood) + "p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil\n";
const char* const kStopped = "fountain.lua:4: script ran too long; the effect stops until it runs again";
const char* const kSkipped = "fountain.lua:4: script ran too long; the rest of its finalisers were skipped";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Bytes that must not reach a message: control bytes other than newline and tab, and
// bytes that are not part of a UTF-8 sequence (any byte of 0x80 and above, for these
// tests' texts, which are plain ASCII otherwise).
bool IsPrintable(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c >= 0x80) return false;
  return true;
}

class ScriptLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = MakeTestFolder();
    sOutput = &mOutput;
    SetOutputWriter([](const std::string& text) { sOutput->push_back(text); });
  }
  void TearDown() override {
    SetOutputWriter(nullptr);
    fs::remove_all(mDir);
  }
  std::string AddEffect(const std::string& name, const std::string& text) {
    const std::string path = (mDir / name).string();
    Spill(path, text);
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect) << path;
    return path;
  }
  // A drag of the first layer's "Speed" slider: the preview runs the rewritten copy.
  void DragSpeedSlider() {
    mPage.SetText(mEditor.GetLayers().Get(0).text);
    float value = 0;
    int snap = -1;
    EXPECT_TRUE(TPropertyEdit(mEditor).TrackSlider("Speed", 700, &value, &snap));
  }
  // The user's text for the selected layer, run the way F5 runs it.
  void EditAndRerun(const std::string& text) {
    TLayerList& layers = mEditor.GetLayers();
    layers.Get(layers.GetSelected()).text = text;
    layers.RerunAll();
  }

  // A task of its own, stepped until the layer leaves it (a collection comes after a
  // few steps' allocations).
  void StepUntilStopped() {
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    task.Add(std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[0]));
    for (int run = 1; run <= 2000 && task.GetSpriteCount() > 0; ++run) {
      clock.SetTime(1000 + 48 * u32(run));
      task.Animate();
    }
  }
  // The layer mended: it runs without error and plays.
  void ExpectPlaysAgain(const char* road) {
    if (mEditor.GetLayers().GetCount() == 0) AddEffect("fountain.lua", kGood);
    EditAndRerun(kGood);
    EditAndRerun(kGood);  // the state the first run threw away may have held a dropped proxy
    EXPECT_EQ(mPreview.GetErrorText(), "No Error") << road;
    TFxSprite* system = mPreview.GetSystem(0);
    ASSERT_NE(system, nullptr) << road;
    system->GetSystem().Update(12);
    EXPECT_EQ(system->GetSystem().GetParticleCount(), 1u) << road;
  }

  // Closes a layer, then selects the layer at `selected' (named so) and runs every layer
  // again.
  void CloseAndRunAgain(int closed, int selected, const char* name) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteLayer(closed);
    layers.SelectLayer(selected);
    ASSERT_EQ(layers.Get(selected).name, name);
    layers.RerunAll();
  }

  // The next draws of the particle random generator, which is then seeded again to give
  // them once more.
  static std::vector<double> Draws(int count) { return SeededDraws(count); }
  // A layer's file in the test's folder: what its reports name.
  std::string At(const std::string& name) const { return (mDir / name).string(); }

  // Each step's layer added in turn; `before': what the shared account held first.
  template <typename TStep>
  void AddTextureLayers(const std::vector<TStep>& steps, size_t before) {
    constexpr size_t kMiB = size_t(1) << 20;
    for (const TStep& step : steps) {
      const u64 decodes = QoImageDecodeCount();
      AddEffect(step.layer, std::string(kGood) + "SetTexture('" + step.image + "?slow')\n");
      if (*step.error)
        EXPECT_TRUE(Contains(mPreview.GetErrorText(), step.error)) << step.layer << ": " << mPreview.GetErrorText();
      else
        EXPECT_EQ(mPreview.GetErrorText(), "No Error") << step.layer;
      // Decoded beside the editor's thread, and handed over as the next tick does.
      WaitForTextureDecodes();
      FinishTextureDecodes();
      EXPECT_EQ(QoImageDecodeCount() > decodes, step.decoded) << step.layer;
      const size_t counted = lua_getsharedmemcount() - before;
      EXPECT_GE(counted, step.countedMB * kMiB) << step.layer;
      EXPECT_LT(counted, (step.countedMB + 4) * kMiB) << step.layer;
    }
  }

  static Lines* sOutput;
  fs::path mDir;
  Lines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};
Lines* ScriptLimitsTest::sOutput = nullptr;

TEST_F(ScriptLimitsTest, ALoopingScriptIsStoppedOnEveryRoadTheEditorRunsItAndAMendedOnePlaysAgain) {
  const std::string kSliderLoop = "gSpeed = GUI_Slider(\n   0.50,\n   \"Speed\",\n   0,1);\nwhile true do end\n";
  struct Road {
    const char* name;
    std::string text;                        // the layer's text before the road runs it
    std::function<void()> run;
    const char* where;                       // the place the stop names
  };
  const Road kRoads[] = {
      {"load", "", [this] { AddEffect("fountain.lua", kLoop); }, "fountain.lua:2: script ran too long"},
      {"select", kLoop, [this] { mEditor.GetLayers().SelectLayer(0); }, "fountain.lua:2: script ran too long"},
      {"re-run", kLoop, [this] { mEditor.GetLayers().RerunAll(); }, "fountain.lua:2: script ran too long"},
      {"timer re-run", kLoop, [this] { mEditor.GetLayers().RerunSelected(false); },
       "fountain.lua:2: script ran too long"},
      {"slider preview", kSliderLoop,
       [this] { DragSpeedSlider(); },
       "fountain.lua:5: script ran too long"},
  };
  for (const Road& road : kRoads) {
    mEditor.GetLayers().DeleteAll();
    if (std::string(road.name) != "load") {
      AddEffect("fountain.lua", kGood);
      mEditor.GetLayers().Get(0).text = road.text;
    }
    road.run();
    EXPECT_TRUE(Contains(mPreview.GetErrorText(), road.where)) << road.name << ": " << mPreview.GetErrorText();
    EXPECT_TRUE(Contains(mPreview.GetErrorText(), "the effect stops until it runs again")) << road.name;

    // Mended and run again, it plays.
    ASSERT_EQ(mEditor.GetLayers().GetCount(), 1) << road.name;
    EditAndRerun(kGood);
    EXPECT_EQ(mPreview.GetErrorText(), "No Error") << road.name;
    TFxSprite* system = mPreview.GetSystem(0);
    ASSERT_NE(system, nullptr) << road.name;
    system->GetSystem().Update(12);
    EXPECT_EQ(system->GetSystem().GetParticleCount(), 1u) << road.name;
  }
}

TEST_F(ScriptLimitsTest, ALoopingContainerIsStoppedAfterTheLayersItAdded) {
  Spill(mDir / "a.lua", kGood);
  const std::string container = (mDir / "both.lua").string();
  Spill(container, "CreateFx{spec=\"a.lua\",x=1,y=2,layer=0};\nwhile true do end\n");
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(container, false), TLayerList::kLoadedOther);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  bool reported = false;
  for (const std::string& line : mOutput) reported = reported || Contains(line, ":2: script ran too long");
  EXPECT_TRUE(reported);
}

// A tick's steps of an effect whose Update loops: stopped once, reported, then left alone
// until the layer runs again.
TEST_F(ScriptLimitsTest, AnUpdateThatLoopsStopsItsLayerUntilItRunsAgain) {
  AddEffect("spin.lua", "SetNumParticles(10)\nfunction Update(s)\n  while true do end\nend\n");
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  TFxSpriteRef sprite = std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[0]);
  task.Add(sprite);
  // The preview's failure handler reports what the task says.
  clock.SetTime(1048);
  task.Animate();
  EXPECT_EQ(mPreview.GetErrorText(), At("spin.lua") + ":3: script ran too long; the effect stops until it runs again");
  EXPECT_EQ(task.GetSpriteCount(), 0u) << "not stepped again";

  // Mended and re-run: it is stepped again.
  EditAndRerun(kGood);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  TFxSprite* system = mPreview.GetSystem(0);
  ASSERT_NE(system, nullptr);
  system->GetSystem().Update(12);
  EXPECT_EQ(system->GetSystem().GetParticleCount(), 1u);
}

TEST_F(ScriptLimitsTest, AnUpdateStuckInOnePatternMatchStopsAtTheLineThatCalledIt) {
  AddEffect("match.lua", "SetNumParticles(10)\nfunction Update(s)\n  string.find(string.rep('*', 80) .. 'a', "
                         "string.rep('**', 30) .. 'b')\nend\n");
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  task.Add(std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[0]));
  clock.SetTime(1048);
  task.Animate();
  EXPECT_EQ(mPreview.GetErrorText(), At("match.lua") + ":3: script ran too long; the effect stops until it runs again");
  EXPECT_EQ(task.GetSpriteCount(), 0u) << "not stepped again";
}

// A library call that would run for many seconds is stopped part way and reported at the
// line that made it, when the layer loads and when a tick runs its Update. Each line runs
// long on the libraries' own work (copying, searching, comparing), a million calls of
// megabytes each, with few instructions between them: work that no build finishes in
// minutes, so whatever the build's speed, only the limit ends it.
TEST_F(ScriptLimitsTest, ALongLibraryCallIsStoppedAtItsLineOnLoadAndInUpdate) {
  struct Call {
    const char* name;
    const char* prepare;  // quick, on the line before the call
    const char* call;
  };
  // Strings are prepared by doubling, which takes a few copies.
  const Call kCalls[] = {
      {"rep", "", "for i = 1, 1e6 do local r = string.rep('x', 16777216) end"},
      {"plain find", "local s, p = 'a', string.rep('a', 4096) .. 'b' for i = 1, 22 do s = s .. s end",
       "for i = 1, 1e6 do string.find(s, p, 1, true) string.find(s, string.rep('a', 30) .. 'b', 1, true) end"},
      {"gsub", "local s = string.rep('y', 4096)",
       "for i = 1, 1e6 do local r = string.gsub(string.rep('x', 8192), 'x', s) end"},
      {"format", "local s = 'x\\0' for i = 1, 22 do s = s .. s end",
       "for i = 1, 1e6 do local r = string.format('%q%q', s, s) end"},
      {"table.concat", "local t, x = {}, string.rep('x', 1000) for i = 1, 1000 do t[i] = x end",
       "for i = 1, 1e6 do local r = table.concat(t, string.rep('-', 16384)) end"},
      {"table.sort", "local t = {} for i = 1, 131072 do t[i] = math.mod(i * 7919, 131072) end",
       "for i = 1, 1e6 do table.sort(t) end"},
      {"..", "local s = 'x' for i = 1, 22 do s = s .. s end", "for i = 1, 1e6 do local r = s .. s .. s .. s end"},
  };
  for (const Call& c : kCalls) {
    mEditor.GetLayers().DeleteAll();
    AddEffect("calls.lua", std::string("SetNumParticles(10)\n") + c.prepare + "\n" + c.call + "\n");
    // The load's own report: the run that builds the controls found no time left.
    EXPECT_TRUE(EndsWith(mPreview.GetErrorText(), "calls.lua:3: script ran too long; the effect stops until it runs again"))
        << c.name << " on load: " << mPreview.GetErrorText();

    mEditor.GetLayers().DeleteAll();
    AddEffect("calls.lua", std::string("SetNumParticles(10)\n") + c.prepare + "\nfunction Update(dt)\n  " + c.call +
                               "\nend\n");
    ASSERT_EQ(mPreview.GetErrorText(), "No Error") << c.name;
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    task.Add(std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[0]));
    clock.SetTime(1048);
    task.Animate();
    EXPECT_EQ(mPreview.GetErrorText(), At("calls.lua") + ":4: script ran too long; the effect stops until it runs again")
        << c.name << " in Update";
    EXPECT_EQ(task.GetSpriteCount(), 0u) << c.name;
  }
}

TEST_F(ScriptLimitsTest, ErrorsNameTheLayersFileOnEveryRun) {
  const char* const kFails = "SetNumParticles(10)\nerror('boom')\n";
  AddEffect("fountain.lua", kFails);
  EXPECT_TRUE(Contains(mPreview.GetErrorText(), "fountain.lua:2: boom")) << "load: " << mPreview.GetErrorText();
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), At("fountain.lua") + ":2: boom");

  // Renamed by Save As, the next run names the new file.
  ASSERT_TRUE(mEditor.GetLayers().SaveLayerAs(0, (mDir / "sprinkler").string()));
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), At("sprinkler.lua") + ":2: boom");

  // A new layer has its name before it has a file; reordering keeps each its own.
  ASSERT_EQ(mEditor.GetLayers().LoadLayer((mDir / "fresh").string(), true), TLayerList::kLoadedEffect);
  EditAndRerun("x = nil + 1\n");
  EXPECT_TRUE(Contains(mPreview.GetErrorText(), "fresh.lua:1:")) << mPreview.GetErrorText();
  mEditor.GetLayers().MoveLayer(1, 0);
  mEditor.GetLayers().SelectLayer(1);
  mEditor.GetLayers().RerunSelected(false);
  EXPECT_EQ(mPreview.GetErrorText(), At("sprinkler.lua") + ":2: boom");
}

TEST_F(ScriptLimitsTest, TheBuiltInEffectsErrorsNameIt) {
  const std::string& text = TestEffectScript();
  RegisterMemoryFile(kTestEffectName, text.data(), u32(text.size()));
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(kTestEffectName, false), TLayerList::kLoadedEffect);
  EditAndRerun(text + "\nerror('mended wrongly')\n");
  EXPECT_TRUE(Contains(mPreview.GetErrorText(), "TestParticle.lua:")) << mPreview.GetErrorText();
  EXPECT_FALSE(Contains(mPreview.GetErrorText(), "[string")) << mPreview.GetErrorText();
  RegisterMemoryFile(kTestEffectName, nullptr, 0);
}

TEST_F(ScriptLimitsTest, NoBinaryBytesReachAnErrorMessage) {
  // A precompiled-looking file, and scripts whose messages carry raw bytes.
  std::string binary = "\x1bLua\x50\x01\x04\x04\x04\x08";
  binary += std::string("\x00\x07\x7f\xff\xfe\t\x01\x02", 8);
  const std::string kTexts[] = {
      binary,
      "error('bell\\7 and \\255\\254 bytes')\n",
      "error('\\27[31mred\\27[0m')\n",
  };
  for (const std::string& text : kTexts) {
    mEditor.GetLayers().DeleteAll();
    AddEffect("odd.lua", "-- fine\n");
    EditAndRerun(text);
    EXPECT_TRUE(IsPrintable(mPreview.GetErrorText())) << mPreview.GetErrorText();
    EXPECT_NE(mPreview.GetErrorText(), "No Error");
    EXPECT_TRUE(Contains(mPreview.GetErrorText(), "odd.lua")) << mPreview.GetErrorText();
  }
  // UTF-8 text stays as it is.
  EditAndRerun("error('caf\xc3\xa9')\n");
  EXPECT_EQ(mPreview.GetErrorText(), At("odd.lua") + ":1: caf\xc3\xa9");
}

// A finaliser that never ends runs under the limit of whatever collected it: a run that
// collects, or the editor throwing the state away. Every road the editor takes returns,
// reports the finaliser's line, and the mended layer plays again.
TEST_F(ScriptLimitsTest, AFinaliserThatNeverEndsIsStoppedOnEveryRoad) {
  const std::string kSliderHeld = "gSpeed = GUI_Slider(\n   0.50,\n   \"Speed\",\n   0,1);\n" + kHeld;
  struct Road {
    const char* name;
    std::string held;  // the text the layer runs first, leaving a dropped proxy behind
    std::function<void()> run;
    std::string report;
  };
  const Road kRoads[] = {
      // Opening runs the file, then runs it again on selecting it: the first state goes.
      {"open", "", [this] { AddEffect("fountain.lua", kHeld); }, kSkipped},
      {"re-run", kHeld, [this] { mEditor.GetLayers().RerunAll(); }, kSkipped},
      {"timer re-run", kHeld, [this] { mEditor.GetLayers().RerunSelected(false); }, kSkipped},
      {"slider preview", kSliderHeld,
       [this] { DragSpeedSlider(); },
       "fountain.lua:8: script ran too long; the rest of its finalisers were skipped"},
      {"collectgarbage() in the text", "", [this] { EditAndRerun(kHeld + "collectgarbage()\n"); }, kStopped},
      {"a tick's Update", "",
       [this] { EditAndRerun(kHeld + "function Update(s) for i = 1, 100 do local t = {} end end\n"); StepUntilStopped(); },
       kStopped},
      {"collectgarbage() in Update", "",
       [this] { EditAndRerun(kHeld + "function Update(s) collectgarbage() end\n"); StepUntilStopped(); }, kStopped},
      {"closing the layer", kHeld, [this] { mEditor.GetLayers().DeleteLayer(0); }, kSkipped},
  };
  for (const Road& road : kRoads) {
    mEditor.GetLayers().DeleteAll();
    if (std::string(road.name) != "open") AddEffect("fountain.lua", kGood);
    if (!road.held.empty()) EditAndRerun(road.held);
    road.run();
    // A state loaded from the file names it by its path.
    EXPECT_TRUE(Contains(mPreview.GetErrorText(), road.report)) << road.name << ": " << mPreview.GetErrorText();
    ExpectPlaysAgain(road.name);
  }
}

TEST_F(ScriptLimitsTest, ClosingTheEditorWithAFinaliserThatNeverEndsReturns) {
  Spill(mDir / "fountain.lua", kHeld);
  TAnimWindow preview(800, 600);
  TTextPage page;
  {
    TEditor editor(&preview, &page);
    ASSERT_EQ(editor.GetLayers().LoadLayer((mDir / "fountain.lua").string(), false), TLayerList::kLoadedEffect);
  }
  // The preview going away closes the layer's state.
}

// A layer that asks for more memory than an editor script state may hold is an ordinary
// script error at its line; the editor goes on, and the mended layer plays.
TEST_F(ScriptLimitsTest, AScriptPastTheMemoryCeilingIsAnErrorAtItsLine) {
  // A table sized for 2^24 values: a block as big as the ceiling, refused before it is made.
  AddEffect("fountain.lua", std::string(kGood) + "big = {&0 &16777216}\n");
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("fountain.lua") + ":4: not enough memory\n\twhen running");
  ExpectPlaysAgain("load");

  EditAndRerun(std::string(kGood) + "function Update(s)\n  big = {&0 &16777216}\nend\n");
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  task.Add(std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[0]));
  clock.SetTime(1012);
  task.Animate();
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("fountain.lua") + ":5: not enough memory\n\twhen running");
  ExpectPlaysAgain("Update");
}

// F5 runs every layer in order with the plain bindings, then the selected one again to
// build its controls: four runs for three layers, as the random draws they take show.
TEST_F(ScriptLimitsTest, RerunningRunsEveryLayerThenTheSelectedOneAgain) {
  const std::string drawing = std::string(kGood) + "gDraw = RandomFloat()\n";
  AddEffect("a.lua", drawing);
  AddEffect("fountain.lua", drawing);
  AddEffect("c.lua", drawing);
  mEditor.GetLayers().SelectLayer(1);
  auto draw = [this](int i) { return mPreview.GetSystem(i)->GetSystem().GetScript()->GetNumber("gDraw"); };
  const std::vector<double> draws = Draws(5);
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(draw(0), draws[0]);
  EXPECT_EQ(draw(2), draws[2]);
  EXPECT_EQ(draw(1), draws[3]) << "the selected layer ran last, a second time";
  EXPECT_EQ(RandomFloat(), draws[4]) << "four runs in all";
}

// One draw, then a loop: how many runs a command started shows in the draws they took.
const char* const kDrawThenLoop = "SetNumParticles(10)\ngDraw = RandomFloat()\nwhile true do end\n";

// Opening an effect loads it and runs it again to build its controls, within one limit:
// once the load has spent it, the second run does not start.
TEST_F(ScriptLimitsTest, OpeningALoopingEffectCostsOneLimit) {
  const std::vector<double> draws = Draws(3);
  AddEffect("fountain.lua", kDrawThenLoop);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_TRUE(EndsWith(mPreview.GetErrorText(), "/fountain.lua:3: script ran too long; the effect stops until it runs again"))
      << "the load's report: " << mPreview.GetErrorText();
  EXPECT_EQ(RandomFloat(), draws[1]) << "one run";
  // Selected later, it has a limit of its own.
  mEditor.GetLayers().SelectLayer(0);
  EXPECT_EQ(mPreview.GetErrorText(), At("fountain.lua") + ":3: script ran too long; the effect stops until it runs again");
  EXPECT_EQ(mPreview.GetSystem(0)->GetSystem().GetScript()->GetNumber("gDraw"), draws[2]);
}

// A container's open ends by selecting layer 0 again: that run shares the limit the
// layer's load began with, so a looping first layer costs the open one limit.
TEST_F(ScriptLimitsTest, AContainerWhoseFirstLayerLoopsCostsOneLimitForThatLayer) {
  Spill(mDir / "fountain.lua", kDrawThenLoop);
  Spill(mDir / "b.lua", kGood);
  Spill(mDir / "box.lua", "CreateFx{spec=\"fountain.lua\",x=0,y=0,layer=0};\nCreateFx{spec=\"b.lua\",x=0,y=0,layer=0};\n");
  const std::vector<double> draws = Draws(2);
  ASSERT_EQ(mEditor.GetLayers().LoadLayer((mDir / "box.lua").string(), false), TLayerList::kLoadedOther);
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 2);
  EXPECT_EQ(mEditor.GetLayers().GetSelected(), 0);
  EXPECT_TRUE(EndsWith(mPreview.GetErrorText(), "fountain.lua:3: script ran too long; the effect stops until it runs again"))
      << mPreview.GetErrorText();
  EXPECT_EQ(RandomFloat(), draws[1]) << "the first layer ran once";
  EXPECT_EQ(mPreview.GetSystem(1)->GetSystem().GetScript()->GetNumber("gDraw"), 0) << "the other layer drew nothing";
}

// Move Layer reloads every system from its file and runs the moved layer's text: that
// layer's reload and run share one limit. (The systems all go first, and with them the
// random generator, so the runs show in the globals they set.)
TEST_F(ScriptLimitsTest, MovingALoopingLayerCostsOneLimitForIt) {
  AddEffect("a.lua", kGood);
  AddEffect("fountain.lua", kDrawThenLoop);
  TLayerList& layers = mEditor.GetLayers();
  ASSERT_EQ(layers.GetSelected(), 1);
  layers.Get(1).text = "SetNumParticles(10)\ngEdited = 1\nwhile true do end\n";
  layers.MoveSelectedUp();
  ASSERT_EQ(layers.Get(0).name, "fountain");
  EXPECT_EQ(layers.GetSelected(), 0);
  EXPECT_TRUE(EndsWith(mPreview.GetErrorText(), "fountain.lua:3: script ran too long; the effect stops until it runs again"))
      << mPreview.GetErrorText();
  TScript* script = mPreview.GetSystem(0)->GetSystem().GetScript();
  EXPECT_NE(script->GetNumber("gDraw"), 0) << "the reload ran";
  EXPECT_EQ(script->GetNumber("gEdited"), 0) << "the run of the layer's text did not start";
  // The other layer's reload has a limit of its own: it plays.
  mPreview.GetSystem(1)->GetSystem().Update(12);
  EXPECT_EQ(mPreview.GetSystem(1)->GetSystem().GetParticleCount(), 1u);
}

// F5: the selected layer's two runs share one limit; the layers after it keep their own.
TEST_F(ScriptLimitsTest, RerunningGivesTheSelectedLayerOneLimitForBothItsRuns) {
  AddEffect("a.lua", kGood);
  AddEffect("fountain.lua", kGood);
  AddEffect("c.lua", kGood);
  mEditor.GetLayers().SelectLayer(1);
  mEditor.GetLayers().Get(1).text = kDrawThenLoop;
  mEditor.GetLayers().Get(2).text = std::string(kGood) + "for i = 1, 100000 do end\ngDone = 1\n";
  const std::vector<double> draws = Draws(2);
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), At("fountain.lua") + ":3: script ran too long; the effect stops until it runs again");
  EXPECT_EQ(RandomFloat(), draws[1]) << "the selected layer's second run did not start";
  EXPECT_EQ(mPreview.GetSystem(2)->GetSystem().GetScript()->GetNumber("gDone"), 1) << "the next layer ran whole";
}

}  // namespace

namespace {

// Scripts of all layers hold at most this much more than the states alive before the
// test, while it lives.
class TSharedCeilingAbove {
 public:
  explicit TSharedCeilingAbove(size_t bytes) { TScriptBudget::SetSharedMemoryCeiling(lua_getsharedmemcount() + bytes); }
  ~TSharedCeilingAbove() { TScriptBudget::SetSharedMemoryCeiling(0); }
  TSharedCeilingAbove(const TSharedCeilingAbove&) = delete;
  TSharedCeilingAbove& operator=(const TSharedCeilingAbove&) = delete;
};

constexpr size_t kMB = size_t(1) << 20;

// One tick's Update steps of all layers share one limit: three layers whose Update never
// ends cost one limit a tick, not one each. The layer with the tick to itself is stopped
// and named; the one the tick's end cut short says nothing and goes first in the next.
TEST_F(ScriptLimitsTest, LayersWhoseUpdateNeverEndsAreStoppedOneATickAndEachIsNamed) {
  const std::string looping = std::string(kGood) + "function Update(s)\n  while true do end\nend\n";
  for (const char* name : {"a.lua", "b.lua", "c.lua"}) AddEffect(name, looping);
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  for (const TSpriteRef& layer : mPreview.GetRoot()->GetChildren()) task.Add(std::static_pointer_cast<TFxSprite>(layer));
  for (int tick = 1; tick <= 3; ++tick) {
    clock.SetTime(1000 + 48 * u32(tick));
    task.Animate();
    EXPECT_EQ(task.GetSpriteCount(), size_t(3 - tick)) << "tick " << tick;
    EXPECT_EQ(mPreview.GetErrorText(),
              At(std::string(1, char('a' + tick - 1)) + ".lua") + ":5: script ran too long; the effect stops until it runs again")
        << "tick " << tick;
  }
}

// All layers' scripts and particle blocks together stay under one ceiling: past it an
// allocation fails as "not enough memory" at its line, and a layer closed gives its
// memory back.
TEST_F(ScriptLimitsTest, AllLayersTogetherStayUnderTheEditorsMemoryCeiling) {
  const TSharedCeilingAbove ceiling(40 * kMB);
  // A table sized for a million values: 16 MB.
  const std::string holding = std::string(kGood) + "big = {&0 &1048576}\n";
  AddEffect("a.lua", holding);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  AddEffect("b.lua", holding);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  AddEffect("c.lua", holding);
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("c.lua") + ":4: not enough memory\n\twhen running");
  AddEffect("d.lua", "SetNumParticles(1000000)\n");
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("d.lua") + ":1: not enough memory\n\twhen running") << "a particle block";

  CloseAndRunAgain(0, 1, "c");
  EXPECT_EQ(mPreview.GetErrorText(), "No Error") << "a's memory came back";
}

// A container's layers load one by one until all scripts together hold the editor's
// memory; the rest are refused with one message, and the layers loaded stay.
TEST_F(ScriptLimitsTest, AContainerLoadsLayersUntilTheEditorsMemoryCeilingAndRefusesTheRest) {
  const TSharedCeilingAbove ceiling(24 * kMB);
  // Tables of 64 KB held for good until the ceiling stops the loop.
  Spill(mDir / "greedy.lua", std::string(kGood) + "t = {}\nfor i = 1, 100000 do t[i] = {&0 &4096} end\n");
  Spill(mDir / "one.lua", kGood);
  Spill(mDir / "two.lua", kGood);
  const std::string group = (mDir / "group.lua").string();
  Spill(group, "CreateFx{spec=\"greedy.lua\"}\nCreateFx{spec=\"one.lua\"}\nCreateFx{spec=\"two.lua\"}\n");
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(group, false), TLayerList::kLoadedOther);
  ASSERT_EQ(mEditor.GetLayers().GetCount(), 1);
  EXPECT_EQ(mEditor.GetLayers().Get(0).name, "greedy");
  const std::string refusal = "ERROR: Couldn't load particle " + group + ": Its layers' scripts hold all the memory";
  EXPECT_EQ(std::count_if(mOutput.begin(), mOutput.end(), [&](const std::string& line) { return line.rfind(refusal, 0) == 0; }), 1)
      << ::testing::PrintToString(mOutput);
}

// A layer opened while the others hold all the memory scripts share is set up all the
// same: its run fails as "not enough memory", the editor goes on, and once the greedy
// layer is closed it runs.
TEST_F(ScriptLimitsTest, ALayerOpenedWhenTheOthersHoldAllTheMemoryFailsItsRunAndTheEditorGoesOn) {
  const TSharedCeilingAbove ceiling(24 * kMB);
  AddEffect("greedy.lua", std::string(kGood) + "t = {}\nfor i = 1, 100000 do t[i] = {&0 &4096} end\n");
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("greedy.lua") + ":5: not enough memory\n\twhen running");
  AddEffect("late.lua", std::string(kGood) + "buffer = {&0 &65536}\n");
  EXPECT_EQ(mPreview.GetErrorText(), "Lua Error: " + At("late.lua") + ":4: not enough memory\n\twhen running");
  TLayerList& layers = mEditor.GetLayers();
  layers.DeleteLayer(0);
  layers.RerunAll();
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
}

// An effect asking in a loop for a texture that cannot be one (too large for a plain
// texture) is refused from the image's header, never decoded, and asks the engine once in
// each of its states (an open runs it twice: to load it and to build its controls): the
// refusal is remembered for the state with its reason. The texture getter is the
// engine's own, counted (the run's time is not: a loaded machine may stretch even one
// lookup past the load's limit).
int gTextureLoads = 0;
std::shared_ptr<TAsset> CountedTextureGetter(const TStr& file) {
  ++gTextureLoads;
  return TTexture::Get(file, 0);
}

TEST_F(ScriptLimitsTest, AnEffectAskingForATextureTooLargeInALoopDecodesItOnce) {
  const fs::path image = mDir / "huge.png";
  std::vector<u8> pixels(1100 * 100 * 4, 0x80);
  std::FILE* create = std::fopen(image.c_str(), "wb");  // the engine writes only to files that exist
  ASSERT_NE(create, nullptr);
  std::fclose(create);
  ASSERT_TRUE(WritePngImage(("::" + image.string()).c_str(), 0, 1100, 100, 1100 * 4, pixels.data()));
  gTextureLoads = 0;
  const u64 decodes = QoImageDecodeCount();
  SetAssetGetter(kAssetTexture, TTexture::ClassId(), &CountedTextureGetter);
  AddEffect("fountain.lua", std::string(kGood) + "for i = 1, 2000 do SetTexture('huge.png') end\n");
  InstallTextureServices();  // the engine's getter again
  EXPECT_GE(gTextureLoads, 1);
  EXPECT_LE(gTextureLoads, 2) << mPreview.GetErrorText();
  EXPECT_EQ(QoImageDecodeCount(), decodes) << "refused from its header";
  EXPECT_EQ(mPreview.GetSystem(0)->GetSystem().GetTextureNotes(),
            std::vector<TStr>{TStr("Texture not loaded: huge.png: too large for a plain texture (1100 x 100 pixels, at most 1024 a side): "
                 "particles are drawn with textures of at most 1024 pixels a side, so use a smaller image")});
  EXPECT_TRUE(std::any_of(mOutput.begin(), mOutput.end(), [](const std::string& line) {
    return Contains(line, "Texture not loaded: huge.png: too large for a plain texture");
  })) << ::testing::PrintToString(mOutput);
}

}  // namespace

namespace {

// A 2048 x 2048 PNG of one colour: a small file whose texture holds 16 MB of pixels
// (loaded only as a slow texture, being past 1024 pixels a side).
void WriteBigImage(const fs::path& image) { WritePng(image, 2048, 2048); }

// The engine's texture cache, which the editor's platform owns, for one test.
struct TTextureCache {
  TAssetManager cache;
  TTextureCache() { SetAssetManager(&cache); }
  ~TTextureCache() { SetAssetManager(nullptr); }
};

// A layer asking for its image as a slow texture: what its run reports, whether the
// decoder was called for it, and what the textures count afterwards.
struct TTextureStep {
  const char* layer;
  const char* image;
  const char* error;  // "" when it runs without one
  bool decoded;
  size_t countedMB;
};

// The textures the layers' scripts load count under the editor's memory ceiling, each
// file once however many layers use it; past the ceiling a load fails as "not enough
// memory for texture" at the line that asked, and a layer closed gives its texture's
// memory back.
TEST_F(ScriptLimitsTest, TheLayersTexturesCountUnderTheEditorsMemoryCeilingOnceAFile) {
  for (const char* name : {"one.png", "two.png", "three.png"}) WriteBigImage(mDir / name);
  const TTextureCache cache;
  const TSharedCeilingAbove ceiling(40 * kMB);
  const size_t before = lua_getsharedmemcount();
  AddTextureLayers<TTextureStep>(
      {
          {"a.lua", "one.png", "", true, 16},
          {"b.lua", "one.png", "", false, 16},  // the same file: held once
          {"c.lua", "two.png", "", true, 32},
          {"d.lua", "three.png", "d.lua:4: not enough memory for texture three.png?slow", false, 32},
      },
      before);

  CloseAndRunAgain(2, 2, "d");  // c: two.png
  EXPECT_EQ(mPreview.GetErrorText(), "No Error") << "room for d's texture now";
  EXPECT_LT(lua_getsharedmemcount() - before, 36 * kMB) << "c's texture went with it, d's came";
}

// Two layers of one file stopped by the animation task at the same line: each layer's
// report reaches the Output pane, naming its row.
TEST_F(ScriptLimitsTest, TwoLayersOfOneFileStoppedAtOneLineEachReportTheirRow) {
  const std::string path = AddEffect("fountain.lua", "SetNumParticles(10)\nfunction Update(s) while true do end end\n");
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedEffect);
  mPreview.TakeReports();
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  for (const TSpriteRef& layer : mPreview.GetRoot()->GetChildren()) task.Add(std::static_pointer_cast<TFxSprite>(layer));
  for (int run = 1; run <= 2000 && task.GetSpriteCount() > 0; ++run) {
    clock.SetTime(1000 + 48 * u32(run));
    task.Animate();
  }
  const Lines reports = TakeReportTexts(mPreview);
  EXPECT_EQ(reports.size(), 2u) << "one line a layer: " << ::testing::PrintToString(reports);
  const std::string stop = At("fountain.lua") + ":2: script ran too long; the effect stops until it runs again";
  for (const char* row : {"1", "2"}) {
    const std::string line = "In the layer in row " + std::string(row) + ": " + stop;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), line), 1) << line << "\n" << ::testing::PrintToString(reports);
  }
}

// Layers past the editor's ceiling, each asking for an image of its own: the memory its
// texture would hold is refused from the image's header, so none of them is decoded (a
// decode is one native call no script limit stops); a decode that fails gives back what
// it counted.
TEST_F(ScriptLimitsTest, TexturesPastTheCeilingAreRefusedBeforeTheyAreDecoded) {
  for (const char* name : {"one.png", "two.png", "three.png", "four.png", "broken.png"}) WriteBigImage(mDir / name);
  // The header says 2048 x 2048; the pixels stop short.
  fs::resize_file(mDir / "broken.png", fs::file_size(mDir / "broken.png") / 2);
  const TTextureCache cache;
  const TSharedCeilingAbove ceiling(40 * kMB);
  AddTextureLayers<TTextureStep>(
      {
          {"a.lua", "broken.png", "", true, 0},
          {"b.lua", "one.png", "", true, 16},
          {"c.lua", "two.png", "", true, 32},
          {"d.lua", "three.png", "d.lua:4: not enough memory for texture three.png?slow", false, 32},
          {"e.lua", "four.png", "e.lua:4: not enough memory for texture four.png?slow", false, 32},
      },
      lua_getsharedmemcount());
}

// Layers that make garbage and drop it, their collectors held back: an allocation at the
// editor's ceiling collects the idle layers' garbage first, and a container's open counts
// only what is live when it decides whether to load its next layer.
TEST_F(ScriptLimitsTest, AContainerOfLayersThatDropTheirGarbageLoadsWhole) {
  // Small sizes on purpose: the open's scripts share one command's time, and this runs
  // under the sanitizers on slow machines.
  const TSharedCeilingAbove ceiling(6 * kMB);
  // 2 MB of strings made and dropped: the third layer meets the ceiling while it runs.
  const std::string dropping = std::string(kGood) +
                               "collectgarbage(4000000)\nlocal t, k = {}, string.rep('x', 1024)\n"
                               "for i = 1, 64 do t[i] = string.rep(k, 32) .. i end\nt, k = nil, nil\n";
  std::string group;
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "drop" + std::to_string(i) + ".lua";
    Spill(mDir / name, dropping);
    group += "CreateFx{spec=\"" + name + "\"}\n";
  }
  const std::string path = (mDir / "group.lua").string();
  Spill(path, group);
  EXPECT_EQ(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadedOther);
  EXPECT_EQ(mEditor.GetLayers().GetCount(), 8) << ::testing::PrintToString(mOutput);
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
}

}  // namespace
