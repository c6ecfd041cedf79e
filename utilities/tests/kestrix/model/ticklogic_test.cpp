// The timer tick's decisions: visible extent, error reporting and the re-run countdown.
#include <gtest/gtest.h>

#include <algorithm>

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

TEST(ReportPace, APlaceIsTheScriptAndLineATextNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.lua:2: boom", "a.lua:2"},
      {"/home/me/My Effects/fog.lua:144: attempt to index a nil value", "/home/me/My Effects/fog.lua:144"},
      {"[string \"x = 1\"]:3: boom 12", "[string \"x = 1\"]:3"},
      {"No Error", ""},
      {"boom 12", ""},
      {"a.lua:x: boom", ""},
      {"a.lua:2", ""},
  };
  for (const auto& [text, place] : cases) EXPECT_EQ(TReportPace::PlaceOf(text), place) << text;
}

// A step failing on every tick with a new text: the place says kBurst reports at once,
// then one each kTicksPerReport ticks, the newest with how many it left out; another
// place is heard at once meanwhile, and what is held when the failures stop is said.
TEST(TickLogic, AChangingErrorSaysAFewReportsThenOneASecondWithHowManyItLeftOut) {
  constexpr u64 kPeriod = TReportPace::kTicksPerReport;
  constexpr u64 kBurst = TReportPace::kBurst;
  const u64 failing = 2 * kPeriod + kBurst;  // ticks the step fails on
  TTickLogic tick;
  std::vector<std::pair<u64, std::string>> said;  // tick, text
  for (u64 t = 1; t <= 4 * kPeriod; ++t) {
    const std::string boom = "a.lua:2: boom " + std::to_string(t);
    Lines reports;
    if (t <= failing) reports.push_back(boom);
    if (t == kPeriod / 2) reports.push_back("b.lua:7: bang");
    const Lines lines = tick.ReportErrors(reports, t <= failing ? boom : "No Error");
    for (size_t i = 1; i < lines.size(); i += 2) said.emplace_back(t, lines[i]);
  }
  std::vector<std::pair<u64, std::string>> expected;
  for (u64 t = 1; t <= kBurst; ++t) expected.emplace_back(t, "a.lua:2: boom " + std::to_string(t));
  expected.emplace_back(kPeriod / 2, "b.lua:7: bang");
  expected.emplace_back(failing + 1, "No Error");
  // The burst is paid off one report a period after it.
  const u64 first = kPeriod + 1, second = 2 * kPeriod + 1, third = 3 * kPeriod + 1;
  expected.emplace_back(first, "a.lua:2: boom " + std::to_string(first) + " (" + std::to_string(first - kBurst - 1) +
                                   " more from here left out)");
  expected.emplace_back(second, "a.lua:2: boom " + std::to_string(second) + " (" +
                                    std::to_string(second - first - 1) + " more from here left out)");
  expected.emplace_back(third, "a.lua:2: boom " + std::to_string(failing) + " (" +
                                   std::to_string(failing - second - 1) + " more from here left out)");
  std::sort(expected.begin(), expected.end());
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, expected);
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
