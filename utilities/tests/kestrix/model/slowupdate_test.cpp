// A slow effect plays slowly: the animation task gives each Update call a limit of its own
// and drops the steps that do not fit in the tick, and the limits count the script
// thread's own time, so an effect whose Update takes well under its limit plays on a
// loaded machine. Only an Update call past its own limit stops its effect. The work is
// counted (a script loop), sized by this thread's CPU time, never slept.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/script/script.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* const kWork = "function Work(n)\n  local x = 0\n  for i = 1, n do x = x + i end\n  return x\nend\n";

// How many rounds of Work take about `ms` of this thread's CPU time, in this build.
long RoundsFor(double ms) {
  TScript script;
  script.DoLuaString(kWork);
  long rounds = 100000;
  for (;;) {
    const double start = ThreadCpuMs();
    script.DoLuaString("Work(" + std::to_string(rounds) + ")");
    const double took = ThreadCpuMs() - start;
    if (took >= 20) return long(double(rounds) * ms / took);
    rounds *= 4;
  }
}

// An effect whose Update does `rounds` of Work and counts its calls.
std::string SlowEffect(long rounds) {
  return std::string("SetNumParticles(10)\n") + kWork + "gCalls = 0\nfunction Update(s)\n  Work(" +
         std::to_string(rounds) + ")\n  gCalls = gCalls + 1\nend\n";
}

// This thread and a busy one pinned to one CPU while this lives: the script thread gets
// about half the wall-clock time.
class TSharedCore {
 public:
  TSharedCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (pthread_getaffinity_np(pthread_self(), sizeof(allowed), &allowed) != 0) return;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    if (cpu == CPU_SETSIZE) return;
    mOld = allowed;
    CPU_ZERO(&mOne);
    CPU_SET(cpu, &mOne);
    if (pthread_setaffinity_np(pthread_self(), sizeof(mOne), &mOne) != 0) return;
    mPinned = true;
    mBusy = std::thread([this] {
      pthread_setaffinity_np(pthread_self(), sizeof(mOne), &mOne);
      while (!mStop.load(std::memory_order_relaxed)) {
      }
    });
  }
  ~TSharedCore() {
    mStop = true;
    if (mBusy.joinable()) mBusy.join();
    if (mPinned) pthread_setaffinity_np(pthread_self(), sizeof(mOld), &mOld);
  }
  bool IsPinned() const { return mPinned; }

 private:
  cpu_set_t mOld{}, mOne{};
  bool mPinned = false;
  std::atomic<bool> mStop{false};
  std::thread mBusy;
};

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

// An Update of about 100 ms of CPU time plays 100 ticks, on a CPU shared with a busy
// thread (its wall-clock time about twice that), including ticks that owe four steps after
// a slow one; an Update of 300 ms is stopped at its first call and named.
TEST_F(SlowUpdateTest, AnUpdateWellUnderItsLimitPlaysEveryTickAndOnePastItIsStopped) {
  const long tenth = RoundsFor(100);
  struct Case {
    const char* name;
    long rounds;
    int ticks;
    bool plays;
  };
  const Case kCases[] = {
      {"100 ms", tenth, 100, true},
      {"300 ms", tenth * 3, 1, false},
  };
  for (const Case& c : kCases) {
    mEditor.GetLayers().DeleteAll();
    const TFxSpriteRef sprite = AddEffect("slow.lua", SlowEffect(c.rounds));
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    task.Add(sprite);
    const TSharedCore core;
    const double cpuStart = ThreadCpuMs(), wallStart = WallMs();
    int played = 0;
    for (int tick = 1; tick <= c.ticks && task.GetSpriteCount() == 1; ++tick) {
      // Every 25th tick follows a slow one: four steps are owed.
      clock.SetTime(clock.GetTime() + (tick % 25 == 0 ? 60 : 12));
      const double before = Calls(sprite);
      task.Animate();
      played += Calls(sprite) > before;
    }
    const double cpu = ThreadCpuMs() - cpuStart, wall = WallMs() - wallStart;
    const Lines reports = mPreview.TakeReports();
    if (c.plays) {
      EXPECT_EQ(task.GetSpriteCount(), 1u) << c.name << ": stopped after " << played << " ticks";
      EXPECT_EQ(played, c.ticks) << c.name;
      EXPECT_TRUE(reports.empty()) << c.name << ": " << ::testing::PrintToString(reports);
      if (core.IsPinned()) {
        EXPECT_GT(wall, cpu * 1.3) << c.name << ": the CPU was shared";
      }
    } else {
      EXPECT_EQ(task.GetSpriteCount(), 0u) << c.name;
      ASSERT_EQ(reports.size(), 1u) << c.name << ": " << ::testing::PrintToString(reports);
      EXPECT_EQ(reports[0], mFolder.Path("slow.lua") + ":4: script ran too long; the effect stops until it runs again")
          << c.name;
    }
  }
}

// Two effects whose Update takes about 200 ms each, four steps owed on every tick: the
// tick holds one call, the rest are dropped, and the effects take turns; a call the
// tick's end cuts short is put off, not counted as an overrun.
TEST_F(SlowUpdateTest, SlowEffectsTakeTurnsAndNoneIsStoppedWhenTheTicksEndCutsItShort) {
  const long rounds = RoundsFor(200);
  const TFxSpriteRef a = AddEffect("a.lua", SlowEffect(rounds));
  const TFxSpriteRef b = AddEffect("b.lua", SlowEffect(rounds));
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  task.Add(a);
  task.Add(b);
  for (int tick = 1; tick <= 6; ++tick) {
    clock.SetTime(clock.GetTime() + 60);
    task.Animate();
    EXPECT_EQ(task.GetSpriteCount(), 2u) << "tick " << tick;
  }
  EXPECT_GE(Calls(a), 2) << "a played";
  EXPECT_GE(Calls(b), 2) << "b played";
  const Lines reports = mPreview.TakeReports();
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
}

}  // namespace
