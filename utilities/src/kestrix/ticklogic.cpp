#include "ticklogic.h"

#include <algorithm>

std::vector<std::string> TTickLogic::ReportErrors(const std::vector<TReport>& reports, const std::string& current,
                                                  const TReportPlace& where) {
  const char* const separator = "-------------------";
  std::vector<TReport> texts = reports;
  // The last run's text is said when it changed ("No Error" once mended), unless it is one
  // of the reports; paced as a report of its place.
  const auto isCurrent = [&](const TReport& report) { return report.kind == TReport::TKind::kText && report.text == current; };
  if (current != mLastErrorText && std::none_of(reports.begin(), reports.end(), isCurrent))
    texts.push_back(TReport{TReport::TKind::kText, current, where, 0});
  mLastErrorText = current;
  std::vector<std::string> lines;
  for (std::string& text : mPace.Tick(texts)) lines.insert(lines.end(), {separator, std::move(text)});
  return lines;
}

bool TTickLogic::CountDown() {
  if (mRerunCountdown < 0) return false;
  return --mRerunCountdown == 0;
}
