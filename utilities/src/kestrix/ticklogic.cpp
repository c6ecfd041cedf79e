#include "ticklogic.h"

#include <algorithm>

std::vector<std::string> TTickLogic::ReportErrors(const std::vector<std::string>& reports, const std::string& current) {
  const char* const separator = "-------------------";
  std::vector<std::string> texts = reports;
  // The last run's text is said when it changed ("No Error" once mended), unless it is one
  // of the reports.
  if (current != mLastErrorText && std::find(reports.begin(), reports.end(), current) == reports.end())
    texts.push_back(current);
  mLastErrorText = current;
  std::vector<std::string> lines;
  for (std::string& text : mPace.Tick(texts)) lines.insert(lines.end(), {separator, std::move(text)});
  return lines;
}

bool TTickLogic::CountDown() {
  if (mRerunCountdown < 0) return false;
  return --mRerunCountdown == 0;
}
