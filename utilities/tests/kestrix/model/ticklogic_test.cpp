// The timer tick's decisions: visible extent, error reporting and the re-run countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ticklogic.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TickLogic, TheVisibleExtentIsTheClientExtentCappedByTheGame) {
  EXPECT_EQ(TTickLogic::VisibleExtent(500, 800), 500);
  EXPECT_EQ(TTickLogic::VisibleExtent(900, 800), 800);
  EXPECT_EQ(TTickLogic::VisibleExtent(-1, 800), 800) << "compared unsigned";
}

// A report of the layer `layer` raised at its line `line`.
TReport At(const std::string& layer, int line, const std::string& text) {
  return TReport{TReport::TKind::kText, text, TReportPlace{layer, layer, line}, 0};
}
TReport RunBegins(const std::string& layer) { return TReport{TReport::TKind::kRunBegins, "", TReportPlace{layer, "", 0}, 0}; }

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
    std::vector<TReport> reports;
    const char* current;
    Lines lines;
  };
  const TReport boom = At("a.lua", 2, "a.lua:2: boom");
  const TReport skipped = At("b.lua", 4, "b.lua:4: script ran too long; the rest of its finalisers were skipped");
  const Case kCases[] = {
      {{boom, At("b.lua", 3, "b.lua:3: script ran too long")}, "No Error",
       {"-------------------", "a.lua:2: boom", "-------------------", "b.lua:3: script ran too long"}},
      {{}, "No Error", {}},
      {{boom}, "a.lua:2: boom", {"-------------------", "a.lua:2: boom"}},
      {{}, "a.lua:2: boom", {}},
      {{boom}, "a.lua:2: boom", {"-------------------", "a.lua:2: boom"}},
      {{}, "No Error", {"-------------------", "No Error"}},
      {{skipped}, "a.lua:2: boom", {"-------------------", skipped.text, "-------------------", "a.lua:2: boom"}},
      {{skipped}, "No Error", {"-------------------", skipped.text, "-------------------", "No Error"}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(tick.ReportErrors(c.reports, c.current), c.lines) << c.reports.size() << " reports, " << c.current;
}

// A step failing on every tick with a new text: its place says kBurst reports at once,
// then about one each kTicksPerReport ticks, with a line of its own counting what the
// layer left out; another layer is heard at once meanwhile. Once the layer runs again
// and is mended, nothing held of its last run comes after "No Error".
TEST(TickLogic, AChangingErrorSaysAFewReportsThenOneASecondAndNothingHeldAfterNoError) {
  constexpr u64 kPeriod = TReportPace::kTicksPerReport;
  constexpr u64 kBurst = TReportPace::kBurst;
  const u64 failing = 2 * kPeriod + kBurst + 7;  // ticks the step fails on
  TTickLogic tick;
  u64 booms = 0, counts = 0, bangs = 0;
  u64 noErrorAt = 0;
  Lines afterNoError;
  for (u64 t = 1; t <= 4 * kPeriod; ++t) {
    const std::string boom = "a.lua:2: boom " + std::to_string(t);
    std::vector<TReport> reports;
    if (t <= failing) reports.push_back(At("a.lua", 2, boom));
    if (t == failing + 1) reports.push_back(RunBegins("a.lua"));  // mended and run again
    if (t == kPeriod / 2) reports.push_back(At("b.lua", 7, "b.lua:7: bang"));
    const Lines lines = tick.ReportErrors(reports, t <= failing ? boom : "No Error");
    for (size_t i = 1; i < lines.size(); i += 2) {
      const std::string& line = lines[i];
      if (line.rfind("a.lua:2: boom ", 0) == 0) {
        ++booms;
        if (t <= kBurst) {
          EXPECT_EQ(line, boom) << "the burst is said at once";
        }
      } else if (line.rfind("a.lua: ", 0) == 0) {
        ++counts;
        EXPECT_NE(line.find(" more reports of this layer left out"), std::string::npos) << line;
      } else if (line == "b.lua:7: bang") {
        ++bangs;
        EXPECT_EQ(t, kPeriod / 2) << "another layer is heard at once";
      } else if (line == "No Error") {
        noErrorAt = t;
        continue;
      } else {
        ADD_FAILURE() << t << ": " << line;
      }
      if (noErrorAt > 0) afterNoError.push_back(line);
    }
  }
  EXPECT_EQ(noErrorAt, failing + 1);
  EXPECT_EQ(afterNoError, Lines{}) << "what the mended run's last run held is not said after it";
  EXPECT_GE(booms, kBurst + 2) << "heard each period";
  EXPECT_LE(booms, kBurst + failing / kPeriod + 1);
  EXPECT_GE(counts, 2u);
  EXPECT_LE(counts, booms + 1) << "one count with the layer's reports, not one per place and report";
  EXPECT_EQ(bangs, 1u);
}

// The place is the engine's: a text naming a new "file:line:" each step is one place,
// and a new chunk each step is bounded by its layer's pace.
TEST(ReportPace, APlaceIsWhereTheEngineRaisedTheErrorNotWhatItsTextSays) {
  constexpr u64 kTicks = 10 * TReportPace::kTicksPerReport;
  struct Case {
    const char* name;
    bool newChunk;  // else the text names a new place
    u64 most;
  };
  const Case kCases[] = {
      {"a text naming a new place each step", false, TReportPace::kBurst + kTicks / TReportPace::kTicksPerReport + 1},
      {"a new chunk each step", true, TReportPace::kLayerBurst + kTicks / TReportPace::kTicksPerLayerReport + 1},
  };
  for (const Case& c : kCases) {
    TReportPace pace;
    u64 reports = 0, counts = 0;
    for (u64 t = 1; t <= kTicks; ++t) {
      const std::string fake = "x" + std::to_string(t) + ".lua:" + std::to_string(t) + ": boom";
      const TReportPlace place{"a.lua", c.newChunk ? "chunk" + std::to_string(t) : "a.lua", 2};
      for (const std::string& line : pace.Tick({TReport{TReport::TKind::kText, fake, place, 0}})) {
        if (line.rfind("a.lua: ", 0) == 0) ++counts;
        else ++reports;
      }
    }
    EXPECT_LE(reports, c.most) << c.name;
    EXPECT_GE(reports, kTicks / TReportPace::kTicksPerReport) << c.name << ": heard all along";
    EXPECT_GE(counts, 1u) << c.name << ": what was left out is counted";
  }
}

// Eight layers failing on every tick: each is named every few periods, and what any
// left out, also before the reports were kept, is counted under its own name.
TEST(ReportPace, EveryFailingLayerIsNamedAndCountsItsOwnLeftOutReports) {
  constexpr u64 kPeriod = TReportPace::kTicksPerReport;
  constexpr int kLayers = 8;
  TReportPace pace;
  std::vector<u64> lastNamed(kLayers, 0);
  for (u64 t = 1; t <= 10 * kPeriod; ++t) {
    std::vector<TReport> reports;
    for (int l = 0; l < kLayers; ++l) {
      const std::string layer = "l" + std::to_string(l) + ".lua";
      reports.push_back(At(layer, 3, layer + ":3: boom " + std::to_string(t)));
      if (t % 7 == 0) reports.push_back(TReport{TReport::TKind::kLeftOut, "", TReportPlace{layer, "", 0}, 58});
    }
    for (const std::string& line : pace.Tick(reports)) {
      EXPECT_EQ(line.find("more from here"), std::string::npos) << line;
      bool named = false;
      for (int l = 0; l < kLayers; ++l)
        if (line.rfind("l" + std::to_string(l) + ".lua", 0) == 0) named = true, lastNamed[size_t(l)] = t;
      EXPECT_TRUE(named) << "a line without its layer: " << line;
    }
    for (int l = 0; l < kLayers; ++l) EXPECT_LE(t - lastNamed[size_t(l)], 2 * kPeriod) << "layer " << l << " at tick " << t;
  }
  EXPECT_EQ(TReportPace::LeftOutLine("l1.lua", 58), "l1.lua: 58 more reports of this layer left out");
  EXPECT_EQ(TReportPace::LeftOutLine("", 1), "1 more report that names no layer left out");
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
