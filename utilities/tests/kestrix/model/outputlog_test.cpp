// The Output pane keeps its last lines: past the bounds the oldest go, one for each new
// line, and the top line says how many went.
#include <gtest/gtest.h>

#include <algorithm>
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
      {kMost + 1, 1, "(1 earlier line went: the pane keeps the last 50 lines and 4 MB)"},
      {kMost * 40 + 7, kMost * 39 + 7, "(1957 earlier lines went: the pane keeps the last 50 lines and 4 MB)"},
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

// Reports at the error text's cut (8 KB): the pane holds them cut, so the bytes it holds
// are bounded, and what it hands the widget for a line costs no more than a short line.
TEST(OutputLog, BoundsItsBytesAndCutsALongLine) {
  const std::string longLine(8192 + 30, 'x');
  TOutputLog log;
  size_t largest = 0;
  for (size_t i = 0; i < TOutputLog::kMostLines; ++i) {
    log.Add(i % 2 ? longLine : "short " + std::to_string(i));
    largest = std::max(largest, log.GetLines().back().size());
  }
  EXPECT_LE(largest, TOutputLog::kMostLineBytes + 32) << "bytes handed to the widget for one line";
  EXPECT_LE(log.GetBytes(), TOutputLog::kMostBytes);
  size_t held = 0;
  for (const std::string& line : log.GetLines()) held += line.size();
  EXPECT_EQ(held, log.GetBytes());
  EXPECT_EQ(log.GetLines().back(), std::string(TOutputLog::kMostLineBytes, 'x') + "\u2026 (8,222 bytes, cut)");

  // A bound of bytes reached before the bound of lines: the oldest go, and the top says so.
  TOutputLog small(50, 1000);
  for (int i = 0; i < 20; ++i) small.Add(std::string(100, 'a' + char(i)));
  EXPECT_LE(small.GetBytes(), 1000u);
  EXPECT_EQ(small.GetLines().size(), 10u);
  EXPECT_EQ(small.GetLines().front(), std::string(100, 'k'));
  EXPECT_EQ(small.GetTopLine(), "(10 earlier lines went: the pane keeps the last 50 lines and 1,000 bytes)");

  // A cut falls between characters: "é" is two bytes.
  std::string accents;
  while (accents.size() < 2 * TOutputLog::kMostLineBytes) accents += "x\u00e9";
  const std::string shown = TOutputLog::Shown(accents);
  const size_t cut = shown.find("\u2026");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_NE(static_cast<unsigned char>(shown[cut - 1]), 0xC3) << "no broken character before the note";
  EXPECT_EQ(TOutputLog::Shown("short"), "short");
}

}  // namespace
