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

// A report's line cut in the pane keeps the place it starts with whole, a layer's path of
// the longest the scripts' messages name whole (504 bytes) and its line, and a part of the
// message after it: the cut falls in the message.
TEST(OutputLog, ACutLineKeepsTheLayersPathWholeAndCutsItsMessage) {
  const std::string longest = "/" + std::string(499, 'p') + ".lua";
  ASSERT_EQ(longest.size(), 504u);
  const std::string message(8192, 'm');
  struct TCase {
    const char* what;
    std::string place;  // kept whole
  };
  const TCase cases[] = {
      {"a short path and its line", "/work/fx/fire.lua:12: "},
      {"the longest path and its line", longest + ":12: "},
      {"an effect placed by a layer", "In an effect placed by " + longest + ": " + longest + ":7: "},
      {"a layer in a row", "In the layer in row 2: " + longest + ":3: "},
      {"the engine's place after the path", longest + ": [string \"particles.lua\"]:85: "},
      {"a path and no line", longest + ": "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = c.place + message;
    const std::string shown = TOutputLog::Shown(line);
    ASSERT_EQ(shown.rfind(c.place, 0), 0u) << shown.substr(0, 600);
    const size_t kept = std::max(TOutputLog::kMostLineBytes, c.place.size() + TOutputLog::kLeastMessageBytes);
    const std::string bytes = std::to_string(line.size() / 1000) + "," + std::to_string(line.size() % 1000 + 1000).substr(1);
    EXPECT_EQ(shown, line.substr(0, kept) + "\u2026 (" + bytes + " bytes, cut)");
    TOutputLog log;
    log.Add(line);
    EXPECT_EQ(log.GetLines().back(), shown);
  }
  // A head of no place, or a place past its bound, is cut as any text.
  const std::string noPlace(5000, 'q');
  EXPECT_EQ(TOutputLog::Shown(noPlace).size(), TOutputLog::kMostLineBytes + std::string("\u2026 (5,000 bytes, cut)").size());
  const std::string pastBound = std::string(TOutputLog::kMostPlaceBytes, 'r') + ":4: " + message;
  EXPECT_EQ(TOutputLog::Shown(pastBound).rfind(std::string(TOutputLog::kMostLineBytes, 'r') + "\u2026 (", 0), 0u);
}

}  // namespace
