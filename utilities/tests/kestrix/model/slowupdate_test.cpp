// A slow effect plays slowly: the animation task gives each Update call a limit of its own
// and drops the steps that do not fit in the tick, and the limits count the script
// thread's own time, so an effect whose Update takes well under its limit plays on a
// loaded machine. Only an Update call past its own limit stops its effect. The time is
// counted: what the limits' clock is told a call takes; never measured, never slept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/script/script.h"
#include "countedclock.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

// An effect whose Update takes `ms` as the limits' clock counts it, then does a little
// Work (where a limit passed stops it, on line 4), and counts its calls.
std::string SpendingEffect(int ms) {
  return std::string("SetNumParticles(10)\n") + kWorkFunction + "gCalls = 0\nfunction Update(s)\n  Spend(" +
         std::to_string(ms) + ")\n  Work(2000)\n  gCalls = gCalls + 1\nend\n";
}

class SlowUpdateTest : public ::testing::Test {
 protected:
  TFxSpriteRef AddEffect(const std::string& name, const std::string& text) {
    Spill(mFolder.Dir() / name, text);
    EXPECT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path(name), false), TLayerList::kLoadedEffect) << name;
    mPreview.TakeReports();
    return std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren().back());
  }
  static double Calls(const TFxSpriteRef& sprite) { return sprite->GetSystem().GetScript()->GetNumber("gCalls"); }

  TTestFolder mFolder{"kestrix_slowupdate_"};
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// An Update that takes 25 ms (a tenth of its limit, counted) plays 100 ticks, including
// ticks that owe four steps after a slow one, which a limit over the tick's steps
// stopped; an Update of twice its limit is stopped at its first call and named.
TEST_F(SlowUpdateTest, AnUpdateWellUnderItsLimitPlaysEveryTickAndOnePastItIsStopped) {
  struct Case {
    const char* name;
    int ms;
    int ticks;
    bool plays;
  };
  const Case kCases[] = {
      {"25 ms", 25, 100, true},
      {"500 ms", 500, 1, false},
  };
  for (const Case& c : kCases) {
    const TCountedClock counted;
    mEditor.GetLayers().DeleteAll();
    const TFxSpriteRef sprite = AddEffect("slow.lua", SpendingEffect(c.ms));
    TCountedClock::DefineSpend(sprite->GetSystem().GetScript()->GetState());
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    task.Add(sprite);
    int played = 0, steps = 0;
    for (int tick = 1; tick <= c.ticks && task.GetSpriteCount() == 1; ++tick) {
      // Every 25th tick follows a slow one: four steps are owed.
      const bool owesFour = tick % 25 == 0;
      clock.SetTime(clock.GetTime() + (owesFour ? 60 : 12));
      const double before = Calls(sprite);
      task.Animate();
      played += Calls(sprite) > before;
      if (owesFour) steps += int(Calls(sprite) - before);
    }
    const Lines reports = TakeReportTexts(mPreview);
    if (c.plays) {
      EXPECT_EQ(task.GetSpriteCount(), 1u) << c.name << ": stopped after " << played << " ticks";
      EXPECT_EQ(played, c.ticks) << c.name;
      EXPECT_EQ(steps, 4 * c.ticks / 25) << c.name << ": every step owed after a slow tick ran";
      EXPECT_TRUE(reports.empty()) << c.name << ": " << ::testing::PrintToString(reports);
    } else {
      EXPECT_EQ(Calls(sprite), 0) << c.name << ": its Update never ended";
      EXPECT_EQ(task.GetSpriteCount(), 0u) << c.name;
      ASSERT_EQ(reports.size(), 1u) << c.name << ": " << ::testing::PrintToString(reports);
      EXPECT_EQ(reports[0], mFolder.Path("slow.lua") + ":4: script ran too long; the effect stops until it runs again")
          << c.name;
    }
  }
}

// Four effects whose Update takes 120 ms each (well under its own limit), four steps
// owed on every tick, their time counted rather than measured: a tick holds two calls,
// the rest are dropped, and the effects take turns. A call the tick's end cuts short
// (the next effect's first, before it has a step of its own to go by) is put off, not
// counted as an overrun; once each has one, its turn is put off before it begins.
TEST_F(SlowUpdateTest, SlowEffectsTakeTurnsAndNoneIsStoppedWhenTheTicksEndCutsItShort) {
  const TCountedClock counted;
  const std::string effect = std::string("SetNumParticles(10)\n") + kWorkFunction +
                             "gCalls = 0\nfunction Update(s)\n  Spend(120)\n  Work(2000)\n  gCalls = gCalls + 1\nend\n";
  std::vector<TFxSpriteRef> sprites;
  for (const char* name : {"a.lua", "b.lua", "c.lua", "d.lua"}) {
    sprites.push_back(AddEffect(name, effect));
    TCountedClock::DefineSpend(sprites.back()->GetSystem().GetScript()->GetState());
  }
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  for (const TFxSpriteRef& sprite : sprites) task.Add(sprite);
  for (int tick = 1; tick <= 8; ++tick) {
    std::vector<double> before;
    for (const TFxSpriteRef& sprite : sprites) before.push_back(Calls(sprite));
    clock.SetTime(clock.GetTime() + 60);
    task.Animate();
    EXPECT_EQ(task.GetSpriteCount(), sprites.size()) << "tick " << tick;
    for (size_t i = 0; i < sprites.size(); ++i)
      EXPECT_EQ(Calls(sprites[i]) - before[i], i == size_t(tick - 1) % sprites.size() ? 2 : 0)
          << "tick " << tick << ", layer " << i;
  }
  const Lines reports = TakeReportTexts(mPreview);
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
}

}  // namespace
