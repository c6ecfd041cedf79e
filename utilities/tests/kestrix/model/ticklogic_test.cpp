// The timer tick's decisions: visible extent, error reporting and the re-run countdown.
#include <gtest/gtest.h>

#include "ticklogic.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TickLogic, TheVisibleExtentIsTheClientExtentCappedByTheGame) {
  EXPECT_EQ(TTickLogic::VisibleExtent(500, 800), 500);
  EXPECT_EQ(TTickLogic::VisibleExtent(900, 800), 800);
  EXPECT_EQ(TTickLogic::VisibleExtent(-1, 800), 800) << "compared unsigned";
}

TEST(TickLogic, WithoutReportsTheLastRunsTextIsWrittenEachTimeItChanges) {
  TTickLogic tick;
  EXPECT_EQ(tick.ReportErrors({}, "No Error"), (Lines{"-------------------", "No Error"})) << "the first text always";
  EXPECT_EQ(tick.ReportErrors({}, "No Error"), Lines{});
  EXPECT_EQ(tick.ReportErrors({}, "Line 3: boom"), (Lines{"-------------------", "Line 3: boom"}));
  EXPECT_EQ(tick.ReportErrors({}, "Line 3: bang"), (Lines{"-------------------", "Line 3: bang"})) << "same length, other text";
  EXPECT_EQ(tick.ReportErrors({}, "Line 3: bang"), Lines{});
  tick.ForgetLastError();
  EXPECT_EQ(tick.ReportErrors({}, "Line 3: bang").size(), 2u);
}

// Every report gets its line, whatever the last run said; the last run's own text is
// not written twice, and "No Error" follows once the last run is clean again.
TEST(TickLogic, EveryReportIsWrittenAndTheLastRunsTextIsNotRepeated) {
  TTickLogic tick;
  tick.ReportErrors({}, "No Error");
  struct Case {
    Lines reports;
    const char* current;
    Lines lines;
  };
  const Case kCases[] = {
      {{"a.lua:2: boom", "b.lua:3: script ran too long"}, "No Error",
       {"-------------------", "a.lua:2: boom", "-------------------", "b.lua:3: script ran too long"}},
      {{}, "No Error", {}},
      {{"a.lua:2: boom"}, "a.lua:2: boom", {"-------------------", "a.lua:2: boom"}},
      {{}, "a.lua:2: boom", {}},
      {{"a.lua:2: boom"}, "a.lua:2: boom", {"-------------------", "a.lua:2: boom"}},
      {{}, "No Error", {"-------------------", "No Error"}},
      {{"b.lua:4: script ran too long; the rest of its finalisers were skipped"}, "a.lua:2: boom",
       {"-------------------", "b.lua:4: script ran too long; the rest of its finalisers were skipped",
        "-------------------", "a.lua:2: boom"}},
      {{"b.lua:4: script ran too long; the rest of its finalisers were skipped"}, "No Error",
       {"-------------------", "b.lua:4: script ran too long; the rest of its finalisers were skipped",
        "-------------------", "No Error"}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(tick.ReportErrors(c.reports, c.current), c.lines) << c.reports.size() << " reports, " << c.current;
}

TEST(TickLogic, TheCountdownStartsAtZeroGoesIdleAndReRunsOnTheFifthTickAfterARequest) {
  TTickLogic tick;
  EXPECT_FALSE(tick.CountDown()) << "0 becomes -1: no re-run";
  EXPECT_EQ(tick.GetRerunCountdown(), -1);
  EXPECT_FALSE(tick.CountDown());
  EXPECT_EQ(tick.GetRerunCountdown(), -1) << "idle stays idle";
  tick.RequestRerun();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tick.CountDown()) << i;
  tick.RequestRerun();  // a new edit pushes the re-run back
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tick.CountDown()) << i;
  EXPECT_TRUE(tick.CountDown());
  EXPECT_FALSE(tick.CountDown());
  EXPECT_EQ(tick.GetRerunCountdown(), -1);
}

}  // namespace
