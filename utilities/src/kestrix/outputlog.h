// The Output pane's lines: at most a bound of them. Past it the oldest go, a line at the
// top says how many went, and each new line costs the same whatever the pane holds.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class TOutputLog {
 public:
  // A day of a layer reporting once a second fits; the pane holds a few megabytes.
  static constexpr size_t kMostLines = 10000;

  explicit TOutputLog(size_t most = kMostLines) : mMost(most) {}

  // Adds the line; returns how many of the oldest went to make room for it (0 or 1).
  size_t Add(std::string line);
  void Clear();

  // The kept lines, oldest first, not counting the top line.
  const std::deque<std::string>& GetLines() const { return mLines; }
  size_t GetGone() const { return mGone; }
  // The line above the kept ones: "" while none went.
  std::string GetTopLine() const;

 private:
  size_t mMost;
  std::deque<std::string> mLines;
  size_t mGone = 0;
};
