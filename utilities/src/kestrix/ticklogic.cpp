#include "ticklogic.h"

std::vector<std::string> TTickLogic::ReportErrors(const std::vector<std::string>& reports, const std::string& current) {
  const char* const separator = "-------------------";
  std::vector<std::string> lines;
  for (const std::string& report : reports) lines.insert(lines.end(), {separator, report});
  // The last run's text is one of the reports when it is an error.
  if (reports.empty() && current != mLastErrorText) lines.insert(lines.end(), {separator, current});
  mLastErrorText = current;
  return lines;
}

bool TTickLogic::CountDown() {
  if (mRerunCountdown < 0) return false;
  return --mRerunCountdown == 0;
}
