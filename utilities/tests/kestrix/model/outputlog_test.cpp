// The Output pane keeps its last lines: past the bound the oldest go, one for each new
// line, and the top line says how many went.
#include <gtest/gtest.h>

#include <string>

#include "outputlog.h"

namespace {

TEST(OutputLog, KeepsTheLastLinesAndSaysHowManyWent) {
  constexpr size_t kMost = 50;
  struct TCase {
    size_t added;
    size_t gone;
    const char* top;
  };
  const TCase cases[] = {
      {0, 0, ""},
      {kMost, 0, ""},
      {kMost + 1, 1, "(1 earlier line went: the pane keeps the last 50)"},
      {kMost * 40 + 7, kMost * 39 + 7, "(1957 earlier lines went: the pane keeps the last 50)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.added);
    TOutputLog log(kMost);
    size_t dropped = 0;
    for (size_t i = 0; i < c.added; ++i) {
      const size_t went = log.Add("line " + std::to_string(i));
      EXPECT_LE(went, 1u) << "a line costs the same whatever the pane holds";
      dropped += went;
    }
    EXPECT_EQ(log.GetLines().size(), c.added - c.gone);
    EXPECT_EQ(dropped, c.gone);
    EXPECT_EQ(log.GetGone(), c.gone);
    EXPECT_EQ(log.GetTopLine(), c.top);
    if (c.added > 0) {
      EXPECT_EQ(log.GetLines().front(), "line " + std::to_string(c.gone)) << "the oldest go";
      EXPECT_EQ(log.GetLines().back(), "line " + std::to_string(c.added - 1));
    }
    log.Clear();
    EXPECT_TRUE(log.GetLines().empty());
    EXPECT_EQ(log.GetTopLine(), "") << "a cleared pane starts over";
  }
  EXPECT_EQ(TOutputLog().GetTopLine(), "");
}

}  // namespace
