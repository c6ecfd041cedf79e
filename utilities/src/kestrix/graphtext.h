// Writes edited graph curves back as the texts of a GUI_Graph call: the values table,
// the keys table and the record's keysText.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphcurve.h"
#include "graphrecord.h"

// One point of one curve, for merging the curves into rows by time.
struct GraphSample {
  float time;
  float value;
  int channel;
};

struct GraphTexts {
  std::string values;     // "{" ... "}"
  std::string keysTable;  // "{" ... "},"
  std::string keysText;
};

// False, with the texts untouched, when there is nothing sound to write: no curve, a
// curve without points, or curves that do not match the kind.
bool BuildGraphTexts(const std::vector<std::unique_ptr<GraphCurve>>& curves, const GraphKind& kind, GraphTexts* out);

// The value of one channel at `time`, linear between its samples; from (0, 0) before its
// first sample and holding its last value after the last.
float InterpolateChannel(int channel, float time, const std::vector<GraphSample>& samples);
