// When the editor's next tick comes: only after the tick's paint and the toolkit's idle
// turn, one period after the last tick began when it was quick, at once when it was slow.
#include <gtest/gtest.h>

#include "tickpacer.h"

namespace {

using namespace std::chrono_literals;

TEST(TickPacer, TheNextTickKeepsThePeriodWhileTicksAreQuickAndComesAtOnceAfterSlowOnes) {
  struct TCase {
    std::chrono::milliseconds tick, paint, expected;
  };
  const TCase cases[] = {
      {2ms, 3ms, 11ms},     // the period from the last tick's start
      {0ms, 0ms, 16ms},     //
      {15ms, 0ms, 1ms},     // never a 0 ms timer: it would run ahead of the idle turn
      {300ms, 0ms, 1ms},    // a slow tick: the next comes as soon as the window had its turn
      {10ms, 250ms, 1ms},   // a slow paint likewise
  };
  for (const TCase& c : cases) {
    TTickPacer pacer;
    const TTickPacer::TSteadyClock::time_point start{1s};
    pacer.TickBegins(start);
    pacer.TickEnds(true);
    EXPECT_TRUE(pacer.Painted());
    std::chrono::milliseconds delay{};
    ASSERT_TRUE(pacer.NextTickDelay(start + c.tick + c.paint, &delay));
    EXPECT_EQ(delay, c.expected) << c.tick.count() << " ms tick, " << c.paint.count() << " ms paint";
  }
}

TEST(TickPacer, ATickWaitsForItsPaintAndGoesOnWithoutOneThatDoesNotCome) {
  TTickPacer pacer;
  const TTickPacer::TSteadyClock::time_point start{1s};
  std::chrono::milliseconds delay{};
  pacer.TickBegins(start);
  EXPECT_FALSE(pacer.NextTickDelay(start, &delay)) << "no tick is set up while one runs";
  pacer.TickEnds(true);
  // The idle turn before the paint: a tick that goes on without it, should it not come.
  ASSERT_TRUE(pacer.NextTickDelay(start + 5ms, &delay));
  EXPECT_EQ(delay, TTickPacer::kPaintWait);
  EXPECT_FALSE(pacer.NextTickDelay(start + 6ms, &delay)) << "set up once";
  // The paint comes: the tick is set up again, on the period.
  EXPECT_TRUE(pacer.Painted());
  EXPECT_FALSE(pacer.Painted()) << "a second paint is no tick's";
  ASSERT_TRUE(pacer.NextTickDelay(start + 7ms, &delay));
  EXPECT_EQ(delay, 9ms);
  EXPECT_FALSE(pacer.NextTickDelay(start + 8ms, &delay));

  // A tick with no paint to come (a hidden canvas, a dialog open) is set up at once.
  pacer.TickBegins(start + 16ms);
  pacer.TickEnds(false);
  EXPECT_FALSE(pacer.Painted());
  ASSERT_TRUE(pacer.NextTickDelay(start + 17ms, &delay));
  EXPECT_EQ(delay, 15ms);
}

}  // namespace
