// What the Output pane says about a layer's runs and steps, on every road: each report
// names the layer's whole path and the line of its own script (not an engine wrapper's),
// a run the command's time cut short says so rather than that it ran too long, every
// stop is said once, one line per layer, and an effect placed by another names its own
// file and the layer that placed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/script/script.h"
#include "countedclock.h"
#include "editor.h"
#include "modelfixture.h"
#include "ticklogic.h"

namespace {

const char* const kReportsPlays = "SetNumParticles(10)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
const char* const kReportsSpins = "SetNumParticles(10)\nwhile true do end\n";
const char* const kReportsFails = "SetNumParticles(10)\nerror('boom')\n";
const char* const kReportsStopped = ": script ran too long; the effect stops until it runs again";
// An Update that asks for a new texture on every round: each load that ends past the
// limit stops the run at the wrapper's next instruction.
const char* const kReportsTextureLoop =
    "SetNumParticles(10)\nfunction Update(s)\n  for i = 1, 1e9 do SetTexture('none' .. i .. '.png') end\nend\n";

// A script whose top level does `ms` of work as the clock counts it; its work is on line 4.
std::string FiniteWork(const TCountedClock& clock, double ms) {
  return std::string("SetNumParticles(10)\n") + kWorkFunction + "Work(" + std::to_string(clock.WorkRoundsFor(ms)) + ")\n";
}

int TimesSaid(const Lines& lines, const std::string& part) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

class RunReportsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    Spill(mFolder.Dir() / name, text);
    return mFolder.Path(name);
  }
  // A layer placing the folder's child.lua: a file naming CreateFx is a container, so
  // the effect builds the name.
  std::string Placing() const {
    return "SetNumParticles(10)\n_G['Create' .. 'Fx']{spec = '" + mFolder.Path("child.lua") + "'}\n";
  }
  void Open(const std::string& path) {
    ASSERT_NE(mEditor.GetLayers().LoadLayer(path, false), TLayerList::kLoadFailed) << path;
  }
  // The only layer: `script` as layer.lua, or as child.lua placed by a layer when
  // `placed`. Returns how a report of the script begins, up to the file's path.
  std::string OpenAlone(const std::string& script, bool placed) {
    mEditor.GetLayers().DeleteAll();
    Tick();
    if (!placed) {
      Open(Write("layer.lua", script));
      return mFolder.Path("layer.lua");
    }
    Write("child.lua", script);
    Open(Write("parent.lua", Placing()));
    return "In an effect placed by " + mFolder.Path("parent.lua") + ": " + mFolder.Path("child.lua");
  }
  // The Output pane's lines of a timer tick: the reports and the last run's error.
  Lines Tick() { return mTickLogic.ReportErrors(mPreview.TakeReports(), mPreview.GetErrorText(), mPreview.GetErrorPlace()); }
  // Steps the layers' sprites, and what they placed, in a task of the test's own.
  void StepAll(int ticks) {
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    for (const TSpriteRef& layer : mPreview.GetRoot()->GetChildren()) {
      task.Add(std::static_pointer_cast<TFxSprite>(layer));
      for (const TSpriteRef& placed : layer->GetChildren()) task.Add(std::static_pointer_cast<TFxSprite>(placed));
    }
    for (int tick = 1; tick <= ticks; ++tick) {
      clock.SetTime(1000 + 12 * u32(tick));
      task.Animate();
    }
  }

  TTestFolder mFolder{"kestrix_runreports_"};
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  TTickLogic mTickLogic;
};

TEST_F(RunReportsTest, EachReportNamesTheLayersPathAndItsOwnLineOnEveryRoad) {
  // The finite layer's limits count work, not the machine's time: its 1.8 s of work is cut
  // short by the command's last second on any machine and load.
  std::optional<TCountedClock> counted;
  TLayerList& layers = mEditor.GetLayers();
  struct Road {
    const char* name;
    std::function<void()> prepare;  // its lines not looked at
    std::function<void()> run;
    std::function<Lines()> expected;  // lines the run's Output must hold
    bool once;                        // each exactly once (a stop), or at least once (an error each run has)
  };
  const Road kRoads[] = {
      {"F5, the looping layer selected",
       [&] {
         Open(Write("good.lua", kReportsPlays));
         Open(Write("spin.lua", kReportsPlays));
         layers.Get(1).text = kReportsSpins;
       },
       [&] { layers.RerunAll(); }, [&] { return Lines{mFolder.Path("spin.lua") + ":2" + kReportsStopped}; }, true},
      {"F5, an error", [&] { Open(Write("boom.lua", kReportsPlays)); layers.Get(0).text = kReportsFails; },
       [&] { layers.RerunAll(); }, [&] { return Lines{mFolder.Path("boom.lua") + ":2: boom"}; }, false},
      {"Move Layer, an error",
       [&] {
         Open(Write("good.lua", kReportsPlays));
         Open(Write("boom.lua", kReportsFails));
       },
       [&] { layers.MoveSelectedUp(); }, [&] { return Lines{mFolder.Path("boom.lua") + ":2: boom"}; }, false},
      {"a finite layer the command's last second cuts short",
       [&] {
         Write("spin1.lua", kReportsSpins);
         Write("spin2.lua", kReportsSpins);
         counted.emplace(1);
         Write("slow.lua", FiniteWork(*counted, 1800));
         Write("box.lua", "CreateFx{spec=\"spin1.lua\"}\nCreateFx{spec=\"spin2.lua\"}\nCreateFx{spec=\"slow.lua\"}\n");
       },
       [&] {
         Open(mFolder.Path("box.lua"));
         counted.reset();
       },
       [&] {
         return Lines{mFolder.Path("spin1.lua") + ":2" + kReportsStopped, mFolder.Path("spin2.lua") + ":2" + kReportsStopped,
                      mFolder.Path("slow.lua") +
                          ":4: not finished: the command's 5 s for scripts ran out; the effect stops until it runs again"};
       },
       true},
      {"four layers stopped inside an engine wrapper",
       [&] {
         for (const char* name : {"t1.lua", "t2.lua", "t3.lua", "t4.lua"}) Open(Write(name, kReportsTextureLoop));
       },
       [&] { StepAll(4); },
       [&] {
         Lines lines;
         for (const char* name : {"t1.lua", "t2.lua", "t3.lua", "t4.lua"})
           lines.push_back(mFolder.Path(name) + ":3" + kReportsStopped);
         return lines;
       },
       true},
      {"an effect placed by a layer fails", [&] { Write("child.lua", kReportsFails); },
       [&] { Open(Write("parent.lua", Placing())); },
       [&] { return Lines{"In an effect placed by " + mFolder.Path("parent.lua") + ": " + mFolder.Path("child.lua") + ":2: boom"}; }, false},
      {"an effect placed by a layer overruns in its Update",
       [&] {
         Write("child.lua", "SetNumParticles(10)\nfunction Update(s)\n  while true do end\nend\n");
         Open(Write("parent.lua", Placing()));
       },
       [&] { StepAll(1); },
       [&] { return Lines{"In an effect placed by " + mFolder.Path("parent.lua") + ": " + mFolder.Path("child.lua") + ":3" +
                             kReportsStopped}; },
       true},
  };
  for (const Road& road : kRoads) {
    layers.DeleteAll();
    road.prepare();
    Tick();
    road.run();
    const Lines lines = Tick();
    for (const std::string& expected : road.expected()) {
      const int times = TimesSaid(lines, expected);
      EXPECT_TRUE(road.once ? times == 1 : times >= 1)
          << road.name << ": " << expected << " said " << times << " times\n" << ::testing::PrintToString(lines);
    }
    // Nothing names a file without its folder, or a line of the engine's own scripts.
    EXPECT_EQ(TimesSaid(lines, "[string"), 0) << road.name << "\n" << ::testing::PrintToString(lines);
    for (const std::string& line : lines) {
      if (line.rfind("--", 0) == 0 || line == "No Error") continue;
      EXPECT_NE(line.find(mFolder.Dir().string()), std::string::npos) << road.name << ": " << line;
    }
  }
}

// A layer whose Update fails on every tick with a text that changes: a few reports, then
// about one each second's ticks, not one or two a tick for as long as it runs; also when
// the text names a new "file:line:" each time (the place is where the engine raised it).
TEST_F(RunReportsTest, AnUpdateFailingWithAChangingTextIsHeardAboutOnceASecond) {
  const std::pair<const char*, const char*> kSteps[] = {
      {"counts up", "n = n + 1\n  error('boom ' .. n)"},
      {"two texts in turn", "n = 1 - n\n  error('boom ' .. n)"},
      {"names a new place each step", "n = n + 1\n  error('x' .. n .. '.lua:' .. n .. ': boom', 0)"},
  };
  constexpr u64 kTicks = 10 * TReportPace::kTicksPerReport;
  for (const auto& [what, step] : kSteps) {
    SCOPED_TRACE(what);
    mEditor.GetLayers().DeleteAll();
    Open(Write("counts.lua", std::string("SetNumParticles(10)\nn = 0\nfunction Update(s)\n  ") + step + "\nend\n"));
    Tick();
    u64 reports = 0;
    int countsSaid = 0;
    for (u64 tick = 0; tick < kTicks; ++tick) {
      StepAll(1);
      const Lines lines = Tick();
      const int counts = TimesSaid(lines, mFolder.Path("counts.lua") + ": ");
      reports += lines.size() / 2 - size_t(counts);
      countsSaid += counts;
    }
    EXPECT_LE(reports, TReportPace::kBurst + kTicks / TReportPace::kTicksPerReport + 1);
    EXPECT_GE(reports, kTicks / TReportPace::kTicksPerReport) << "heard all along";
    EXPECT_GE(countsSaid, 1) << "what was left out is counted";
  }
}

// One and eight layers failing on every tick with a new text, for longer than the
// preview keeps texts: every layer is named every few seconds of ticks, and no line
// (a count of what was left out among them) goes without its layer's name.
TEST_F(RunReportsTest, EveryFailingLayerIsNamedEveryFewSecondsOfTicks) {
  constexpr u64 kPeriod = TReportPace::kTicksPerReport;
  constexpr u64 kTicks = 20 * kPeriod;
  for (const int layerCount : {1, 8}) {
    SCOPED_TRACE(layerCount);
    mEditor.GetLayers().DeleteAll();
    std::vector<std::string> paths;
    for (int l = 0; l < layerCount; ++l) {
      paths.push_back(Write("fails" + std::to_string(l) + ".lua",
                            "SetNumParticles(10)\nn = 0\nfunction Update(s)\n  n = n + 1\n  error('boom ' .. n)\nend\n"));
      Open(paths.back());
    }
    Tick();
    std::vector<u64> lastNamed(paths.size(), 0);
    for (u64 tick = 1; tick <= kTicks; ++tick) {
      StepAll(1);
      for (const std::string& line : Tick()) {
        if (line.rfind("--", 0) == 0 || line == "No Error") continue;
        bool named = false;
        for (size_t l = 0; l < paths.size(); ++l)
          if (line.rfind(paths[l] + ":", 0) == 0) named = true, lastNamed[l] = tick;
        ASSERT_TRUE(named) << "tick " << tick << ": a line without its layer: " << line;
      }
      for (size_t l = 0; l < paths.size(); ++l)
        ASSERT_LE(tick - lastNamed[l], 3 * kPeriod) << paths[l] << " not named since tick " << lastNamed[l];
    }
  }
}

// A layer failing on every tick is mended and runs again: "No Error" is the pane's last
// word about it, with nothing its last run held said after it.
TEST_F(RunReportsTest, NothingHeldOfAMendedLayersLastRunComesAfterNoError) {
  TLayerList& layers = mEditor.GetLayers();
  Open(Write("mended.lua", "SetNumParticles(10)\nn = 0\nfunction Update(s)\n  n = n + 1\n  error('boom ' .. n)\nend\n"));
  Tick();
  for (u64 tick = 0; tick < 2 * TReportPace::kTicksPerReport + 10; ++tick) {
    StepAll(1);
    Tick();
  }
  layers.Get(0).text = kReportsPlays;
  layers.RerunAll();
  Lines after;
  for (u64 tick = 0; tick < 3 * TReportPace::kTicksPerReport; ++tick) {
    StepAll(1);
    const Lines lines = Tick();
    after.insert(after.end(), lines.begin(), lines.end());
  }
  const auto noError = std::find(after.begin(), after.end(), "No Error");
  ASSERT_NE(noError, after.end()) << ::testing::PrintToString(after);
  EXPECT_EQ(TimesSaid(Lines(noError, after.end()), "boom"), 0) << ::testing::PrintToString(after);
}

// An error the runtime raises inside one of the engine's script wrappers names the
// layer's file and the line of its own that called the wrapper, on load and in Update,
// and in an effect placed by a layer too.
TEST_F(RunReportsTest, AnErrorInsideAnEngineWrapperNamesTheLayersOwnLine) {
  const char* const kNoCreate = ": attempt to call global `Create' (a nil value)";
  const char* const kCompare = ": attempt to compare string with number";
  struct Case {
    const char* name;
    std::string script;  // the layer's, or the placed child's when placed
    bool placed;
    std::string expected;  // after the file's path
  };
  const Case kCases[] = {
      {"Spawn with no Create, on load", "SetNumParticles(10)\nSpawn(1)\n", false, ":2" + std::string(kNoCreate)},
      {"Spawn with no Create, in Update", "SetNumParticles(10)\nfunction Update(s)\n  Spawn(1)\nend\n", false,
       ":3" + std::string(kNoCreate)},
      {"a timeout of a text", "SetNumParticles(10)\nlocal t = NewTimeout('abc')\nfunction Update(s)\n  t(12)\nend\n", false,
       ":4" + std::string(kCompare)},
      {"a generator's rate of a text",
       "SetNumParticles(10)\nlocal g = NewParticleGenerator()\nfunction Update(s)\n  g({}, 12)\nend\n", false,
       ":4: attempt to perform arithmetic on local `PPS' (a table value)"},
      {"a node function once CreateValue is gone", "SetNumParticles(10)\nCreateValue = nil\nlocal v = fAge()\n", false,
       ":3: attempt to call global `CreateValue' (a nil value)"},
      {"a placed effect's Spawn with no Create", "SetNumParticles(10)\nSpawn(1)\n", true, ":2" + std::string(kNoCreate)},
  };
  for (const Case& c : kCases) {
    const std::string expected = OpenAlone(c.script, c.placed) + c.expected;
    StepAll(1);
    const Lines lines = Tick();
    EXPECT_GE(TimesSaid(lines, expected), 1) << c.name << ": " << expected << "\n" << ::testing::PrintToString(lines);
    EXPECT_EQ(TimesSaid(lines, "[string"), 0) << c.name << "\n" << ::testing::PrintToString(lines);
  }
}

// A script that makes an engine wrapper call itself (Create = Spawn) overflows the stack
// inside the engine's own chunk, further down than the levels the report looks at: no line
// of the script is within reach, and the report names the script's file, then the
// engine's place, on load and in Update, and in an effect placed by a layer.
TEST_F(RunReportsTest, AnErrorNoLineOfTheScriptIsWithinReachOfNamesItsFile) {
  const char* const kEngine = ": [string \"particles.lua\"]:";
  struct Case {
    const char* name;
    std::string script;  // the layer's, or the placed child's when placed
    bool placed;
  };
  const Case kCases[] = {
      {"on load", "SetNumParticles(10)\nCreate = Spawn\nSpawn(1)\n", false},
      {"in Update", "SetNumParticles(10)\nCreate = Spawn\nfunction Update(s)\n  Spawn(1)\nend\n", false},
      {"in an effect a layer placed", "SetNumParticles(10)\nCreate = Spawn\nSpawn(1)\n", true},
  };
  for (const Case& c : kCases) {
    const std::string expected = OpenAlone(c.script, c.placed) + kEngine;
    StepAll(1);
    const Lines lines = Tick();
    const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(expected, 0) == 0 && line.find(": stack overflow") != std::string::npos;
    });
    EXPECT_TRUE(said) << c.name << ": " << expected << "\n" << ::testing::PrintToString(lines);
    for (const std::string& line : lines) {
      if (line.rfind("--", 0) == 0 || line == "No Error") continue;
      EXPECT_NE(line.find(mFolder.Dir().string()), std::string::npos) << c.name << ": " << line;
    }
  }
}

// A message that starts with no place of the layer's own script (error's level 0, a text a
// pcall or a coroutine hands on, an error in a chunk the script loaded) is said after the layer's path and the line of it that
// raised the error, so two layers of one script say which one failed; an effect placed by
// a layer says which layer placed it. A message that starts with the layer's place keeps
// it once.
TEST_F(RunReportsTest, AReportWithNoPlaceOfTheLayersOwnStartsWithItsPathAndLine) {
  const std::string kEngine = "[string \"particles.lua\"]:";
  struct Case {
    const char* name;
    std::string script;
    std::string after;  // what follows the script's path
    std::string end;    // after the engine's own line number, when `after` names the engine's place
  };
  const Case kCases[] = {
      {"error at level 0, on load", "SetNumParticles(10)\nerror('boom', 0)\n", ":2: boom", ""},
      {"error at level 0, in Update", "SetNumParticles(10)\nfunction Update(s)\n  error('boom', 0)\nend\n", ":3: boom", ""},
      {"a recursion re-raised through pcall",
       "SetNumParticles(10)\nCreate = Spawn\nlocal ok, err = pcall(Spawn, 1)\nerror(err, 0)\n", ":4: " + kEngine,
       ": stack overflow"},
      {"a recursion inside coroutine.resume, handed on",
       "SetNumParticles(10)\nCreate = Spawn\nlocal ok, err = coroutine.resume(coroutine.create(Spawn), 1)\nerror(err, 0)\n",
       ":4: " + kEngine, ": stack overflow"},
      {"a text naming another file's place", "SetNumParticles(10)\nerror('x.lua:1: boom', 0)\n", ":2: x.lua:1: boom", ""},
      {"an error in a chunk the script loaded, on load",
       "SetNumParticles(10)\nlocal f = loadstring('local a = 1\\nlocal b = 2\\nerror(\"boom\")\\n', 'foo')\nf()\n",
       ":3: [string \"foo\"]:3: boom", ""},
      {"an error in a chunk the script loaded, in Update",
       "SetNumParticles(10)\nlocal f = loadstring('\\n\\nerror(\"boom\")', 'foo')\nfunction Update(s)\n  f()\nend\n",
       ":4: [string \"foo\"]:3: boom", ""},
      {"the layer's own place, said once", "SetNumParticles(10)\nerror('boom')\n", ":2: boom", ""},
  };
  // The line is `head`, the engine's line number and `end` (or `head` alone).
  const auto said = [](const Lines& lines, const std::string& head, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      if (line.rfind(head, 0) != 0 || line.size() < head.size() + end.size()) return false;
      if (line.compare(line.size() - end.size(), end.size(), end) != 0) return false;
      const std::string number = line.substr(head.size(), line.size() - head.size() - end.size());
      return end.empty() ? number.empty() : !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    });
  };
  int file = 0;
  for (const Case& c : kCases) {
    for (const bool placed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (placed ? ", placed by a layer" : ", a layer"));
      mEditor.GetLayers().DeleteAll();
      Tick();
      // Two layers of the script, or two layers placing it, each of its own file.
      std::vector<std::string> heads;
      for (const char* which : {"a", "b"}) {
        const std::string name = std::string(which) + std::to_string(++file) + ".lua";
        if (!placed) {
          Open(Write(name, c.script));
          heads.push_back(mFolder.Path(name) + c.after);
          continue;
        }
        const std::string child = Write("child" + name, c.script);
        Open(Write(name, "SetNumParticles(10)\n_G['Create' .. 'Fx']{spec = '" + child + "'}\n"));
        heads.push_back("In an effect placed by " + mFolder.Path(name) + ": " + child + c.after);
      }
      StepAll(1);
      const Lines lines = Tick();
      for (const std::string& head : heads)
        EXPECT_TRUE(said(lines, head, c.end)) << head << "..." << c.end << "\n" << ::testing::PrintToString(lines);
      for (const std::string& line : lines) {
        if (line.rfind("--", 0) == 0 || line == "No Error") continue;
        EXPECT_NE(line.find(mFolder.Dir().string()), std::string::npos) << line;
      }
    }
  }
}

// A run stopped inside a chunk the script loaded, by its own limit or by the command's
// end: the stop is one report, naming the layer's path and the line that ran the chunk,
// then the chunk's place, and what it means for the layer.
TEST_F(RunReportsTest, AStopInAChunkTheScriptLoadedIsOneReportNamingTheLayer) {
  const TCountedClock counted(1);  // as above: counted work, whatever the machine's speed
  const std::string kSpin = "local f = loadstring('while true do end', 'spin')\n";
  struct Case {
    const char* name;
    std::function<std::string()> open;  // opens the layers; how the report begins, up to the file's path
    int ticks;                          // steps after the open
    std::string stop;                   // the stop's text, in the one report
    std::string after;                  // what follows the path, up to the chunk's line
  };
  const std::string kTooLong = "script ran too long";
  const Case kCases[] = {
      {"on load", [&] { return OpenAlone("SetNumParticles(10)\n" + kSpin + "f()\n", false); }, 0, kTooLong,
       ":3: [string \"spin\"]:"},
      {"in Update",
       [&] { return OpenAlone("SetNumParticles(10)\n" + kSpin + "function Update(s)\n  f()\nend\n", false); }, 1,
       kTooLong, ":4: [string \"spin\"]:"},
      {"in the Update of an effect a layer placed",
       [&] { return OpenAlone("SetNumParticles(10)\n" + kSpin + "function Update(s)\n  f()\nend\n", true); }, 1,
       kTooLong, ":4: [string \"spin\"]:"},
      {"cut short by the command's end",
       [&] {
         mEditor.GetLayers().DeleteAll();
         Tick();
         Write("spin1.lua", kReportsSpins);
         Write("spin2.lua", kReportsSpins);
         Write("slow.lua", std::string("SetNumParticles(10)\nlocal f = loadstring([[\n") + kWorkFunction + "Work(" +
                               std::to_string(counted.WorkRoundsFor(1800)) + ")\n]], 'work')\nf()\n");
         Open(Write("box.lua",
                    "CreateFx{spec=\"spin1.lua\"}\nCreateFx{spec=\"spin2.lua\"}\nCreateFx{spec=\"slow.lua\"}\n"));
         return mFolder.Path("slow.lua");
       },
       0, "not finished: the command's 5 s for scripts ran out", ":9: [string \"work\"]:"},
  };
  const std::string kEnd = "; the effect stops until it runs again";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string head = c.open() + c.after;
    if (c.ticks > 0) StepAll(c.ticks);
    const Lines lines = Tick();
    ASSERT_EQ(TimesSaid(lines, c.stop), 1) << ::testing::PrintToString(lines);
    const std::string line =
        *std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(c.stop) != std::string::npos; });
    const std::string tail = ": " + c.stop + kEnd;
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(0, head.size()), head) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << "the chunk's line: " << line;
  }
}

// An error value that is no text (a table, even one with a __tostring, nil, a boolean, a
// wide text) is said by its kind, after the layer's path and the line that raised it, on
// load, in Update, in a chunk the layer loaded and in an effect a layer placed: never an
// empty line, and a __tostring that would never end is not run. error() with no value is
// the runtime's own text, placed the same way.
TEST_F(RunReportsTest, AnErrorValueThatIsNoTextIsSaidByItsKindAtTheLayersLine) {
  struct Value {
    const char* raised;  // error's arguments, in the script's text (no single quote)
    std::string said;    // what the report says of it, after the place
  };
  const Value kValues[] = {
      {"{code = 7}", "(error object is a table value)"},
      {"setmetatable({}, {__tostring = function() while true do end end})", "(error object is a table value)"},
      {"nil", "(error object is a nil value)"},
      {"true", "(error object is a boolean value)"},
      {"L\"wide\", 0", "(error object is a wstring value)"},
      {"", "bad argument #1 to `error' (value expected)"},
  };
  struct Place {
    const char* name;
    std::string script;  // "@" stands for error's arguments
    std::string after;   // what follows the script's path, up to the value
  };
  const Place kPlaces[] = {
      {"on load", "SetNumParticles(10)\nerror(@)\n", ":2: "},
      {"in Update", "SetNumParticles(10)\nfunction Update(s)\n  error(@)\nend\n", ":3: "},
      {"in a chunk the layer loaded, on load", "SetNumParticles(10)\nlocal f = loadstring('\\n\\nerror(@)', 'foo')\nf()\n",
       ":3: [string \"foo\"]:3: "},
      {"in a chunk the layer loaded, in Update",
       "SetNumParticles(10)\nlocal f = loadstring('\\nerror(@)', 'foo')\nfunction Update(s)\n  f()\nend\n",
       ":4: [string \"foo\"]:2: "},
  };
  int file = 0;
  for (const Place& p : kPlaces) {
    for (const Value& v : kValues) {
      std::string script = p.script;
      script.replace(script.find('@'), 1, v.raised);
      for (const bool placed : {false, true}) {
        SCOPED_TRACE(std::string(p.name) + ", error(" + v.raised + ")" + (placed ? ", placed by a layer" : ""));
        mEditor.GetLayers().DeleteAll();
        Tick();
        // Each case a file of its own: one place said again and again is paced.
        const std::string name = "v" + std::to_string(++file) + ".lua";
        std::string expected;
        if (!placed) {
          Open(Write(name, script));
          expected = mFolder.Path(name);
        } else {
          const std::string child = Write("child" + name, script);
          Open(Write(name, "SetNumParticles(10)\n_G['Create' .. 'Fx']{spec = '" + child + "'}\n"));
          expected = "In an effect placed by " + mFolder.Path(name) + ": " + child;
        }
        expected += p.after + v.said;
        StepAll(1);
        const Lines lines = Tick();
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << expected << "\n" << ::testing::PrintToString(lines);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), ""), lines.end()) << ::testing::PrintToString(lines);
        EXPECT_EQ(TimesSaid(lines, "too long"), 0) << ::testing::PrintToString(lines);
      }
    }
  }
}

}  // namespace

