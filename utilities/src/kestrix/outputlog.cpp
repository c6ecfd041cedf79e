#include "outputlog.h"

#include <algorithm>

namespace {

// "8,192": a count as the pane's notes write it.
std::string Grouped(size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the place a line starts with ends (0 for none within `within` bytes): past its
// first ":<line>: ", as the scripts' messages name a file's line, else past its first
// ": " (a report of its layer's path alone).
size_t PlaceEnd(const std::string& line, size_t within) {
  const size_t end = std::min(line.size(), within);
  for (size_t i = 0; i + 1 < end; ++i) {
    if (line[i] != ':' || !IsDigit(line[i + 1])) continue;
    size_t j = i + 1;
    while (j < end && IsDigit(line[j])) ++j;
    if (j + 2 <= end && line.compare(j, 2, ": ") == 0) return j + 2;
  }
  const size_t colon = line.find(": ");
  return colon != std::string::npos && colon + 2 <= end ? colon + 2 : 0;
}

}  // namespace

std::string TOutputLog::Shown(const std::string& line) {
  if (line.size() <= kMostLineBytes) return line;
  const size_t place = PlaceEnd(line, kMostPlaceBytes);
  size_t cut = place > 0 ? std::max(kMostLineBytes, place + kLeastMessageBytes) : kMostLineBytes;
  if (cut >= line.size()) return line;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "\u2026 (" + Grouped(line.size()) + " bytes, cut)";
}

size_t TOutputLog::Add(std::string line) {
  if (line.size() > kMostLineBytes) line = Shown(line);
  mLines.push_back(std::move(line));
  mBytes += mLines.back().size();
  size_t went = 0;
  while (mLines.size() > 1 && (mLines.size() > mMost || mBytes > mMostBytes)) {
    mBytes -= mLines.front().size();
    mLines.pop_front();
    ++went;
  }
  mGone += went;
  return went;
}

void TOutputLog::Clear() {
  mLines.clear();
  mBytes = 0;
  mGone = 0;
}

std::string TOutputLog::GetTopLine() const {
  if (mGone == 0) return "";
  std::string top = "(";
  top += std::to_string(mGone);
  top += mGone == 1 ? " earlier line" : " earlier lines";
  top += " went: the pane keeps the last " + Grouped(mMost) + " lines and ";
  top += mMostBytes % (1 << 20) == 0 ? std::to_string(mMostBytes >> 20) + " MB)" : Grouped(mMostBytes) + " bytes)";
  return top;
}
