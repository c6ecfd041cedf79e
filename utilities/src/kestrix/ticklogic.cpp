#include "ticklogic.h"

#include <algorithm>

std::vector<std::string> TTickLogic::ReportErrors(const std::vector<std::string>& reports, const std::string& current) {
  const char* const separator = "-------------------";
  std::vector<std::string> lines;
  for (const std::string& report : reports) lines.insert(lines.end(), {separator, report});
  // The last run's text is said when it changed ("No Error" once mended), unless it is one
  // of the reports just written.
  if (current != mLastErrorText && std::find(reports.begin(), reports.end(), current) == reports.end())
    lines.insert(lines.end(), {separator, current});
  mLastErrorText = current;
  return lines;
}

bool TTickLogic::CountDown() {
  if (mRerunCountdown < 0) return false;
  return --mRerunCountdown == 0;
}
