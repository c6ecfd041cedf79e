// Timer and sleep stand-in (timeapi.h): monotonic u32 milliseconds, the 2^32 wrap through
// the test offset, manual time and the sleep hook.
#include "platform/win32/timeapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/win32/timeapi_test_config.h"

namespace {

// Checks a 32-bit millisecond clock that can run on real time, on real time plus an offset, or by
// hand. These settings and the sleep hook are shared by the whole process, so each test starts and
// ends with a reset. Times are compared by signed difference, since the counter wraps.
class TimeApiTest : public ::testing::Test {
 protected:
  void SetUp() override { QoTimeReset(); }
  void TearDown() override { QoTimeReset(); }
};

TEST_F(TimeApiTest, IsMonotonic) {
  DWORD last = timeGetTime();
  for (int i = 0; i < 1000; ++i) {
    const DWORD now = timeGetTime();
    // The unsigned subtraction wraps with the clock: from 0xFFFFFFFF to 1 the difference is 2,
    // where comparing the two values directly would see time run backwards.
    EXPECT_GE(static_cast<int32_t>(now - last), 0);
    last = now;
  }
}

TEST_F(TimeApiTest, OffsetReachesTheWrap) {
  const DWORD real = timeGetTime();
  // With a real time of 1000 the sum is 0xFFFFFFFA, whatever the start; adding 10 more below wraps
  // it to 4.
  QoTimeSetOffset(0xFFFFFFFFu - real - 5);  // 5 ms before the wrap
  const DWORD before = timeGetTime();
  EXPECT_GE(before, 0xFFFFFFFFu - 1000);
  QoTimeSetOffset(QoTimeGetOffset() + 10);  // now past it
  const DWORD after = timeGetTime();
  EXPECT_LT(after, 1000u);
  EXPECT_GT(static_cast<int32_t>(after - before), 0);  // signed difference still positive
}

TEST_F(TimeApiTest, ManualTimeAndSleepAdvanceWithoutSleeping) {
  QoTimeSetManual(true, 0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  // Measured with the standard clock, which manual time does not affect, so a real ten-second
  // sleep would be noticed.
  const auto start = std::chrono::steady_clock::now();
  Sleep(10000);  // advances the manual clock instead
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The unsigned sum wraps: 0xFFFFFFF0 is 16 short of the wrap, so the clock now reads 9984.
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u + 10000u);
  QoTimeAdvance(5);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u + 10005u);
  QoTimeSetManualValue(42);
  EXPECT_EQ(timeGetTime(), 42u);
  QoTimeSetManual(false);
  EXPECT_FALSE(QoTimeIsManual());
}

// The hook is a plain function and cannot capture a test's locals, so the sleeps are recorded
// here; the test clears the list before use.
std::vector<DWORD> gSlept;
void RecordSleep(DWORD ms) { gSlept.push_back(ms); }

TEST_F(TimeApiTest, SleepHookReplacesSleep) {
  gSlept.clear();
  QoTimeSetSleepHook(&RecordSleep);
  Sleep(250);
  Sleep(16);
  EXPECT_EQ(gSlept, (std::vector<DWORD>{250, 16}));
  QoTimeSetSleepHook(nullptr);
}

TEST_F(TimeApiTest, RealSleepWaitsAtLeastTheTime) {
  const DWORD before = timeGetTime();
  Sleep(3);
  EXPECT_GE(timeGetTime() - before, 2u);  // ms clock granularity
  Sleep(0);
}

TEST_F(TimeApiTest, PeriodRequestsMustMatch) {
  struct Step {
    bool begin;
    UINT period;
    MMRESULT result;
    int depth;
  };
  // The steps share one running depth, so their order matters. Ending period 5, which was never
  // begun, fails and leaves the depth at 2; ending 1 once more than it was begun fails at 0.
  const Step steps[] = {
      {true, 1, TIMERR_NOERROR, 1},  {true, 1, TIMERR_NOERROR, 2},   {false, 5, TIMERR_NOCANDO, 2},
      {false, 1, TIMERR_NOERROR, 1}, {false, 1, TIMERR_NOERROR, 0},  {false, 1, TIMERR_NOCANDO, 0},
      {true, 0, TIMERR_NOCANDO, 0},  {true, 1001, TIMERR_NOCANDO, 0},
  };
  int index = 0;
  for (const Step& s : steps) {
    const MMRESULT r = s.begin ? timeBeginPeriod(s.period) : timeEndPeriod(s.period);
    EXPECT_EQ(r, s.result) << "step " << index;
    EXPECT_EQ(QoTimeGetPeriodDepth(), s.depth) << "step " << index;
    ++index;
  }
}

}  // namespace
