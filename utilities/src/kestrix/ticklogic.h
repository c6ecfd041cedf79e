// What one timer tick decides, apart from the widgets: the visible part of the game
// screen, the script reports to write and the delayed re-run's countdown.
#pragma once

#include <string>
#include <vector>

#include "reportpace.h"

class TTickLogic {
 public:
  // The visible extent: the client extent, at most the game extent (compared unsigned).
  static int VisibleExtent(int client, int game) { return unsigned(client) > unsigned(game) ? game : client; }

  // The lines to write to the output pane: a separator and the report for each of the
  // preview's new reports (every layer's errors and stops) the pacing lets through
  // (TReportPace: each layer and each place in its scripts says a few at once and then
  // about one a second), then a separator and the last run's error text (`current`, "No
  // Error" once mended) when it changed since the last tick and is none of those
  // reports. Called once a tick.
  // `where` is the current text's place: paced with its layer's reports.
  std::vector<std::string> ReportErrors(const std::vector<TReport>& reports, const std::string& current,
                                        const TReportPlace& where = {});
  // Moves the countdown; true when it just reached 0 (time to re-run the selected layer).
  bool CountDown();

  void RequestRerun() { mRerunCountdown = 5; }
  void ForgetLastError() { mLastErrorText.clear(); }
  int GetRerunCountdown() const { return mRerunCountdown; }
  const std::string& GetLastErrorText() const { return mLastErrorText; }

 private:
  std::string mLastErrorText;
  TReportPace mPace;
  int mRerunCountdown = 0;
};
