#include "outputlog.h"

size_t TOutputLog::Add(std::string line) {
  mLines.push_back(std::move(line));
  if (mLines.size() <= mMost) return 0;
  mLines.pop_front();
  ++mGone;
  return 1;
}

void TOutputLog::Clear() {
  mLines.clear();
  mGone = 0;
}

std::string TOutputLog::GetTopLine() const {
  if (mGone == 0) return "";
  return "(" + std::to_string(mGone) + (mGone == 1 ? " earlier line" : " earlier lines") + " went: the pane keeps the last " +
         std::to_string(mMost) + ")";
}
