#include "outputlog.h"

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

}  // namespace

std::string TOutputLog::Shown(const std::string& line) {
  if (line.size() <= kMostLineBytes) return line;
  size_t cut = kMostLineBytes;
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
