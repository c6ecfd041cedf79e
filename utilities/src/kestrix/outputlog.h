// The Output pane's lines: at most a bound of them, and of their bytes. Past either the
// oldest go and a line at the top says how many went. A long line is kept cut, saying so,
// so each new line costs the pane the same whatever its length or what the pane holds
// (the whole text goes to standard output); the cut falls in its message, never in the
// place a report starts with (the layer's path and line).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class TOutputLog {
 public:
  // A day of a layer reporting once a second fits.
  static constexpr size_t kMostLines = 10000;
  static constexpr size_t kMostBytes = 4 << 20;  // of the kept lines' texts
  static constexpr size_t kMostLineBytes = 400;  // of one kept line, before its cut note
  // A report's place, kept whole past kMostLineBytes: two paths named whole (at most 507
  // bytes each, as the scripts' messages name them), the words between and a line number.
  static constexpr size_t kMostPlaceBytes = 1088;
  // Of the message after a place kept whole, at least this much is kept.
  static constexpr size_t kLeastMessageBytes = kMostLineBytes / 2;

  explicit TOutputLog(size_t most = kMostLines, size_t mostBytes = kMostBytes) : mMost(most), mMostBytes(mostBytes) {}

  // Adds the line as the pane shows it (Shown); returns how many of the oldest went to
  // make room for it.
  size_t Add(std::string line);
  void Clear();

  // A line as the pane keeps it: one past kMostLineBytes cut between characters, ending
  // "… (N bytes, cut)", in its message: the place it starts with (the head through its first
  // "file:line: ", or naming no line its first ": ", where that ends within kMostPlaceBytes)
  // is kept whole, with kLeastMessageBytes of the message at least.
  static std::string Shown(const std::string& line);

  // The kept lines, oldest first, not counting the top line.
  const std::deque<std::string>& GetLines() const { return mLines; }
  size_t GetBytes() const { return mBytes; }
  size_t GetGone() const { return mGone; }
  // The line above the kept ones: "" while none went.
  std::string GetTopLine() const;

 private:
  size_t mMost;
  size_t mMostBytes;
  std::deque<std::string> mLines;
  size_t mBytes = 0;
  size_t mGone = 0;
};
